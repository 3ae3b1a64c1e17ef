#pragma once

#include "dffmodel.h"
#include "recordlist.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class CIMGArchive;
class CTXDCache;

// One light of an IDE file's "2dfx" section.
struct TIDELight
{
    qint32 id = 0;
    float x = 0, y = 0, z = 0; // relative to the object
    quint8 red = 0, green = 0, blue = 0, alpha = 0;
    float coronaSize = 0; // half the side of the corona square
    quint8 flashType = 0;
};

// One object definition of an "objs" or "tobj" line.
struct TIDEObject
{
    TIDEObject() = default;
    // The model is made in place for the game folder, the cache and the archive list.
    TIDEObject(const QString &folder, CTXDCache *cache, QVector<CIMGArchive *> *archives)
        : cache(cache), dff(folder, cache, archives)
    {
    }

    CTXDCache *cache = nullptr;
    CDFFModel dff;
    QVector<TIDELight> *lights = nullptr; // the owning file's lights
    quint8 objectCount = 1;
    qint32 flags = 0;
    quint32 id = 0;
    quint8 timeOn = 0;
    quint8 timeOff = 0;
    QString model;
    QString txd;
    qint16 drawDistance = 0;
    bool loaded = false;
    bool hasLod = false;
    bool isLod = false;
    bool showTextures = true;
    bool showAlpha = true;

    // GTA III and Vice City lines with an object count of 2 or 3 carry that many draw
    // distances: the ones after the first, as written, so a save puts them back in place.
    QStringList extraDrawDistances;
    // The text line this definition was read from, its line number in the file and whether it
    // stood in "tobj", so a save writes it back as it was and rewrites only the fields that
    // changed. A null line for a definition the file did not have.
    QString sourceLine;
    int sourceIndex = -1;
    bool sourceTimed = false;
    // The ID that line gives: two definitions whose file came with one ID may keep it, while
    // both hold it unchanged. One that gave it up (`leftSourceId`, until its file is saved
    // again) holds it against no other and may not take it back from one that holds it.
    quint32 sourceId = 0;
    bool leftSourceId = false;
    // While an editor's ID field is being typed into: the ID the definition held when the
    // typing began, which refused text gives back, for all the editors on the definition. The
    // numbers typed on the way are held as they come; no other can take the one from before
    // meanwhile, as the typing ends when the field is left with text it accepts.
    std::optional<quint32> typingFrom;

    bool cameWith(quint32 v) const
    {
        return !sourceLine.isNull() && sourceId == v && !leftSourceId;
    }
    // Gives it an ID for good, or on the way of a typing, which gives up only what it ends with.
    void setId(quint32 v)
    {
        id = v;
        if (!typingFrom) leftSourceId = leftSourceId || v != sourceId;
    }
    // The ID typing stored: given up only once the typing ends.
    void endTyping()
    {
        typingFrom.reset();
        setId(id);
    }

    // The light level the model's lists were last compiled for; -1 when it has none.
    int builtLight = -1;
    // What else they were compiled from, so that the map's refresh can keep them.
    int builtGeometry = -1;
    QString builtModel;
    // The dictionary its load asked the cache for, as asked, until it is unloaded: the editor
    // may rename `txd` in between, and the old one must still go.
    QString requestedTxd;
    QVector<quint64> builtTextures; // CDFFModel::textureBindings when compiled
    // Loaded, and set aside by the map's refresh until it is drawn again or the refresh ends.
    bool held = false;
    // The model was found in no archive during the refresh under way: said once, not again.
    bool missingReported = false;
    // This definition's entries in `lights`, found once rather than per placement drawn.
    mutable QVector<int> lightIndexes;
    mutable int lightIndexesOf = -1; // the size of `lights` they were found in
    mutable quint32 lightIndexesId = 0;
};

// An ID that a line of an IDE file gives to a model, and the model's name.
struct TIDEHeldId
{
    quint32 id = 0;
    QString model;
};

class CIDEFile
{
public:
    CIDEFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives, int game,
             CTXDCache *cache);
    CIDEFile(const CIDEFile &) = delete;
    CIDEFile &operator=(const CIDEFile &) = delete;

    bool read();
    // Reads the definitions and lights out of a file's text (LF line ends).
    void readText(const QString &text);
    bool save();
    // The file's new contents, given what is on disk now.
    QByteArray saveText(const QByteArray &current) const;
    // What a save writes over `current`; the definitions then stand for their lines in it, as
    // after a save.
    QByteArray writeText(const QByteArray &current);
    bool writeEmpty();
    // The line a save writes for definition `index`: its line as read, with only the fields
    // that changed written anew.
    QString lineText(int index) const;
    void addObject(int id);
    void removeObject(int id);
    void removeLast();
    int indexOf(int id) const;
    static int indexOfName(const QStringList &list, const QString &text);
    // The IDs that the lines of a file's text give to models, in every section that gives
    // them ("cars", "peds", "weap", "hier", "anim", "tanm", and with `definitions` also
    // "objs" and "tobj"), read as the game reads them: any case, blanks or commas between the
    // fields, "#" starting a comment.
    static QVector<TIDEHeldId> heldIds(QStringView text, bool definitions);

    // A definition's model and lights on the map, with the map view's context current.
    static bool unloadModel(TIDEObject &def);
    static bool loadModel(TIDEObject &def, int light);
    // The light level the map's models are compiled for at an hour: day from 06:00 to 18:00.
    static int lightAt(int hour) { return (hour >= 6 && hour <= 18) ? 200 : 30; }
    // The map's refresh: a loaded model is set aside, its dictionary named in `dictionaries`
    // for the cache to unload; loadModel takes it back, and releaseHeldModel frees it if not.
    static void holdModel(TIDEObject &def, QVector<QString> &dictionaries);
    static void releaseHeldModel(TIDEObject &def);
    static bool drawLights(const TIDEObject &def, GLuint coronaTexture, int hour);
    static bool drawLight(TIDELight light, GLuint coronaTexture, int hour);

    // The file on disk, found without regard to case.
    QString path() const;

    // Told of a definition once it has left `objects` and before it is destroyed, so whatever
    // points at it can let go (the registry re-links the placements).
    std::function<void(TIDEObject *)> onRemoved;
    // Told of a definition that addObject made, once it is in `objects` (the registry gives it
    // the map's display flags).
    std::function<void(TIDEObject &)> onAdded;

    TRecordList<TIDEObject> objects;
    QVector<TIDELight> lights;
    // The IDs the file's other sections give (vehicles, pedestrians, weapons, ...): neither
    // shown nor written, but the game gives them to those models and not to a definition.
    QVector<TIDEHeldId> otherIds;
    quint8 game = 0;
    QString name;
    QString folder;
    QVector<CIMGArchive *> *archives = nullptr;
    CTXDCache *cache = nullptr;
    bool modified = false;
    bool deleted = false;

private:
    struct TPlaced;
    // The file's new bytes, and where each definition's line went.
    QByteArray rewrite(const QByteArray &current, QVector<TPlaced> *placed) const;
    void adopt(const QByteArray &bytes, const QVector<TPlaced> &placed);
    // Whether a definition's line goes in "tobj": one read there stays there, others once they
    // have hours.
    static bool timed(const TIDEObject &o)
    {
        return (!o.sourceLine.isNull() && o.sourceTimed) || o.timeOn != 0 || o.timeOff != 0;
    }
    QString recordText(const TIDEObject &o, bool timed) const;
    // Its line as read with the changed fields written anew (`keepLine`), or the plain layout.
    QString definitionText(const TIDEObject &o, bool timed, bool keepLine) const;
    std::unique_ptr<TIDEObject> newObject();
    void remove(int index);
    void pairLods();
};
