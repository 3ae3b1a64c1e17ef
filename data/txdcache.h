#pragma once

#include <QString>
#include <QVector>

class CIMGArchive;

// The texture cache of one OpenGL context: its textures and the dictionaries already asked for.
class CTXDCache
{
public:
    CTXDCache(const QString &folder, QVector<CIMGArchive *> *archives)
        : folder(folder), archives(archives)
    {
    }

    QString folder;
    QVector<CIMGArchive *> *archives = nullptr;
};
