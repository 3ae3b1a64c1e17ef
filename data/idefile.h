#pragma once

#include <QString>
#include <QVector>

class CIMGArchive;
class CTXDCache;

class CIDEFile
{
public:
    CIDEFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives, int game,
             CTXDCache *cache);

    bool read();

    quint8 game = 0;
    QString name;
    QString folder;
    QVector<CIMGArchive *> *archives = nullptr;
    CTXDCache *cache = nullptr;
    bool modified = false;
    bool deleted = false;
};
