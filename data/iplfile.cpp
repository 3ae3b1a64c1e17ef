#include "iplfile.h"

CIPLFile::CIPLFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives,
                   int game)
    : name(name), game(quint8(game)), archives(archives), folder(folder)
{
}

bool CIPLFile::read()
{
    // The text reader arrives with the placement records; until then no uid is used.
    nextUid = uidBase;
    return false;
}
