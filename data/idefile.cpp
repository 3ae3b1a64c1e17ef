#include "idefile.h"

CIDEFile::CIDEFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives,
                   int game, CTXDCache *cache)
    : game(quint8(game)), name(name), folder(folder), archives(archives), cache(cache)
{
}

bool CIDEFile::read()
{
    // The text reader arrives with the definition records.
    return false;
}
