#pragma once

#include "quaternion.h"
#include "recordlist.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class CIMGArchive;
struct TIDEObject;

// One placement of an IPL file's "inst" section or of a binary placement stream.
struct TIPLInstance
{
    qint32 uid = 0;
    quint32 id = 0;
    QString model;
    quint8 interior = 0;
    double x = 0, y = 0, z = 0;
    TQuaternion rotation;
    qint16 lod = -1; // index of the LOD placement in the same file, -1 for none
    quint8 drawn = 0;
    qint16 binary = 0; // read from a binary stream: never written back
    TIDEObject *definition = nullptr;
    // GTA III and Vice City lines carry a scale; kept so a save does not resize the object.
    double scaleX = 1, scaleY = 1, scaleZ = 1;
};

class CIPLFile
{
public:
    CIPLFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives,
             int game);
    CIPLFile(const CIPLFile &) = delete;
    CIPLFile &operator=(const CIPLFile &) = delete;

    bool read();
    // The placements of a file's text (LF line ends), numbered from `nextUid` on.
    void readText(const QString &text);
    // The placements of one binary stream entry: the records that lie wholly inside it.
    void readStream(const QByteArray &entry, const QString &entryName);
    // What the file's streams are called in the archives: "lae" for DATA\MAPS\LA\LAe.IPL.
    QString streamKey() const;
    bool save();
    QByteArray saveText(const QByteArray &current) const;
    bool writeEmpty();
    static QString instanceText(const TIPLInstance &placement, int game);
    QString lineText(int index) const;
    int indexOfUid(int uid) const;
    int addInstance();
    void removeInstance(int index);
    // A placement of this file was moved or turned: its text line changes at the next save.
    // Placements from binary streams are never written, so they leave the file as it is.
    void markMoved(const TIPLInstance &placement)
    {
        if (placement.binary == 0) modified = true;
    }

    // Which placements the map draws at a distance mode and an hour, and their models.
    void computeVisibility(int distanceMode, int hour);
    void unloadModels();
    void loadVisible(int light);

    // The file on disk, found without regard to case.
    QString path() const;

    TRecordList<TIPLInstance> instances;
    QString name;
    quint8 game = 0;
    QVector<CIMGArchive *> *archives = nullptr;
    qint32 uidBase = 0;
    qint32 nextUid = 0;
    bool modified = false;
    bool visible = false;
    bool deleted = false;
    QString folder;

private:
    void readStreams();
};
