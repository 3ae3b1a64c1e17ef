#pragma once

#include "quaternion.h"
#include "recordlist.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <limits>

class CIMGArchive;
namespace GameText {
struct TPutLine;
}
struct TIDEObject;

// One placement of an IPL file's "inst" section or of a binary placement stream.
struct TIPLInstance
{
    qint32 uid = 0;
    quint32 id = 0;
    QString model;
    qint32 interior = 0; // as read: San Andreas flag values such as 1024 and Vice City's -1
    double x = 0, y = 0, z = 0;
    TQuaternion rotation;
    qint32 lod = -1; // index of the LOD placement in the same file, -1 for none
    quint8 drawn = 0;
    qint16 binary = 0; // read from a binary stream: never written back
    TIDEObject *definition = nullptr;
    // GTA III and Vice City lines carry a scale; kept so a save does not resize the object.
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    // The text line this placement was read from, and its line number in the file, so a save
    // writes it back as it was and rewrites only the fields that changed. A null line for a
    // placement the file did not have.
    QString sourceLine;
    int sourceIndex = -1;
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
    // What a save writes over `current`; the placements then stand for their lines in it, as
    // after a save.
    QByteArray writeText(const QByteArray &current);
    bool writeEmpty();
    // The line of a placement written anew, every field from its values.
    static QString instanceText(const TIPLInstance &placement, int game);
    // The line a save writes for placement `index`: its line as read, with only the fields
    // that changed written anew.
    QString lineText(int index) const;
    QString recordText(const TIPLInstance &placement) const;
    int indexOfUid(int uid) const;
    int addInstance();
    // Appends a copy of `source` (a duplicate, a paste) with a uid of its own, as a text
    // placement, and returns its index. The copy is a new line of the file: the source's line
    // only lends it its spelling.
    int addCopy(const TIPLInstance &source);
    void removeInstance(int index);
    // Why placement `index` must not be deleted, or an empty text when it may be: the binary
    // streams name LOD placements by their position, and they are never written, so removing
    // a text placement that a stream placement refers to, or one before such a placement,
    // would leave the streams on disk pointing at other placements. Every deletion asks first.
    QString removalRefusal(int index) const;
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
    // The first uid that belongs to another file's numbers; on reaching it the file asks
    // `onUidsUsedUp` (the registry) for a fresh range, so no uid is given twice.
    qint32 uidLimit = std::numeric_limits<qint32>::max();
    std::function<void(CIPLFile &)> onUidsUsedUp;
    bool modified = false;
    bool visible = false;
    // The distance mode and hour `drawn` was last worked out for; -1 before.
    int drawnMode = -1;
    int drawnHour = -1;
    bool deleted = false;
    QString folder;

private:
    void readStreams();
    // The file's new bytes, and where each placement's line went.
    QByteArray rewrite(const QByteArray &current, QVector<GameText::TPutLine> *placed) const;
    void adopt(const QByteArray &bytes, const QVector<GameText::TPutLine> &placed);
};
