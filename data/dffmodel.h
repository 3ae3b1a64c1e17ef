#pragma once

#include <QString>
#include <QVector>

class CIMGArchive;
class CTXDCache;

// A RenderWare model read from a ".dff" entry.
class CDFFModel
{
public:
    CDFFModel() = default;
    CDFFModel(const QString &folder, CTXDCache *cache, QVector<CIMGArchive *> *archives)
        : cache(cache), archives(archives), folder(folder)
    {
    }

    CTXDCache *cache = nullptr;
    QVector<CIMGArchive *> *archives = nullptr;
    QString folder;
    bool loaded = false;
    bool showTextures = true;
    bool showAlpha = true;
};
