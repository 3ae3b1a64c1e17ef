#pragma once

#include <QString>
#include <QVector>

class CIMGArchive;

class CIPLFile
{
public:
    CIPLFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives, int game);

    bool read();

    QString name;
    quint8 game = 0;
    QVector<CIMGArchive *> *archives = nullptr;
    qint32 uidBase = 0;
    qint32 nextUid = 0;
    bool modified = false;
    bool visible = false;
    bool deleted = false;
    QString folder;
};
