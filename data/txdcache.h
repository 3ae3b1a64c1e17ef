#pragma once

#include <QByteArray>
#include <QHash>
#include <QOpenGLContext>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>
#include <QtGui/qopengl.h>
#include <cstdio>
#include <unordered_map>

class CIMGArchive;
class CByteReader;

// One RenderWare chunk header as stored.
struct TChunkHeader
{
    quint32 type = 0;
    quint32 size = 0;
    quint32 version = 0;
};

// The texture cache of one OpenGL context: its textures, in parallel lists indexed by texture
// number, and the dictionaries already asked for. Every call that makes or deletes textures
// needs that context current. Destroying a cache leaves its textures alive: owners call
// `clear` first.
//
// The lists are read by the display-list builder and the viewers; only the cache changes them,
// so that its name indexes stay right.
class CTXDCache
{
public:
    CTXDCache(const QString &folder, QVector<CIMGArchive *> *archives);

    // Loads a dictionary once per name; true when it is held or was read whole.
    bool requestTXD(const QString &name);
    bool loadFromIMG(const QString &name);
    bool loadFromFile(const QString &path);
    // Reads the dictionary of `entryBytes` bytes (-1: to the end of the file) at the stream's
    // position and closes the stream. False when it was cut short or damaged; the textures read
    // before the damage stay.
    bool loadTXD(FILE *stream, const QString &owner, qint64 entryBytes = -1);
    bool loadTXDData(const QByteArray &bytes, const QString &owner);
    bool addBlankTexture();
    // True once addBlankTexture has run and the texture is still held.
    bool hasBlankTexture() const;
    void clear();
    void unloadTXD(const QString &name);
    // The same as unloadTXD for each name in turn, done at once: a few dictionaries are cut out
    // where they lie, many in one pass over the lists.
    void unloadTXDs(const QVector<QString> &names);
    // Gives up a request whose textures models compiled before may still bind: it is unloaded
    // with the next refresh's dictionaries, by holdUnloaded, and its textures stay until that
    // refresh has compiled those models again.
    void abandonRequest(const QString &name);
    // From holdUnloaded to releaseHeld, the textures of unloaded dictionaries are only set
    // aside, and a request that would read one of them again takes them back, appended as the
    // read would append them; releaseHeld deletes what was not taken back. The map's refresh
    // unloads everything and asks again for what it still draws, so it reads only what is new.
    void holdUnloaded();
    void releaseHeld();
    void removeTexture(const QString &name);
    bool hasExtension(const QString &name) const;
    static TChunkHeader readChunkHeader(FILE *stream);
    static qint64 fileSize(int fd);

    // The first texture named `name` (compared lower-cased and trimmed), or -1.
    int findTexture(const QString &name) const;
    // The first texture whose alpha name is exactly `alphaName`, or -1.
    int findAlphaName(const QString &alphaName) const;
    // The last texture whose name contains "coronastar", or -1.
    int coronaTexture() const;
    int count() const { return int(names.size()); }
    // A number that names texture k for as long as the cache holds it, taken back or not, and
    // is never given to another texture: unlike an OpenGL name, it is not reused.
    quint64 serialOf(int k) const { return k >= 0 && k < m_serials.size() ? m_serials[k] : 0; }

    QVector<QString> names;
    QVector<quint16> alphaFlags;
    QVector<QString> alphaNames;
    QVector<QString> owners;
    QVector<quint16> widths;
    QVector<quint16> heights;
    QVector<quint16> compressions;
    QVector<quint16> depths;
    QVector<quint16> mipCounts;
    QVector<GLuint> textureIds;

    QVector<QString> requested;
    QString gameFolder;
    QVector<CIMGArchive *> *archives = nullptr;
    bool hasBgra = false;

    static quint16 alphaWord(quint32 rasterFormat);

private:
    // How the pixels of a 16-bit texture go to OpenGL; internal format 0 when they do not.
    struct TPixels16
    {
        GLint internalFormat = 0;
        GLenum format = 0;
        GLenum type = 0;
    };
    static TPixels16 pixels16(quint32 rasterFormat);
    struct TTexture
    {
        QString name;
        quint16 alphaFlag = 0;
        QString alphaName;
        quint16 width = 0, height = 0, compression = 0, depth = 0, mipCount = 0;
        TPixels16 pixels16; // uncompressed 16-bit levels only
        GLuint id = 0;
    };
    enum class TextureRead { Ok, Damaged };
    TextureRead readTexture(CByteReader &texture, const QString &owner, bool &dxtMarker,
                            void *compressedTexImage, TTexture &out);
    TextureRead readLevels(CByteReader &s, const QString &owner, void *compressedTexImage,
                           TTexture &t);
    // `ownerKey` is the owner lower-cased and trimmed, worked out once per dictionary; a
    // texture taken back keeps its `serial`.
    void append(const TTexture &t, const QString &owner, const QString &ownerKey,
                quint64 serial = 0);
    // Looks up what the current context offers when it is not the one last seen.
    void resolveContext();
    // Drops every texture for which `drop` holds, in one pass, keeping the lists aligned; with
    // `setAside` they go to m_held instead of being deleted. The owners' runs are the caller's.
    template <typename Pred> void removeWhere(Pred drop, bool setAside);
    // Drops the textures k to k + n - 1 the same way: only those after them move, and none
    // when they are the first.
    void removeRange(int k, int n, bool setAside);
    void dropTexture(int k, bool setAside);
    void rebuildRuns();
    // Takes the request numbered `order` out of `requested`.
    void removeRequest(quint64 order);
    // Appends the textures set aside for `owner`; false when there are none.
    bool takeBack(const QString &owner, bool &whole);
    void rebuildIndexes() const;

    // A value per name. Every texture and dictionary read adds names, and a standard map
    // inserts a new one in a fraction of the time a QHash takes; this keeps the QHash calls.
    template <typename T> class TNameMap
    {
    public:
        bool contains(const QString &name) const { return m_map.find(name) != m_map.end(); }
        T value(const QString &name, const T &fallback = T()) const
        {
            const auto found = m_map.find(name);
            return found == m_map.end() ? fallback : found->second;
        }
        // The value of `name`, or null; valid until the map changes.
        T *find(const QString &name)
        {
            const auto found = m_map.find(name);
            return found == m_map.end() ? nullptr : &found->second;
        }
        T &operator[](const QString &name) { return m_map[name]; }
        // Sets `name` to `value` unless it has one already.
        void insertFirst(const QString &name, const T &value) { m_map.try_emplace(name, value); }
        T take(const QString &name)
        {
            const auto found = m_map.find(name);
            if (found == m_map.end()) return T();
            T taken = std::move(found->second);
            m_map.erase(found);
            return taken;
        }
        void remove(const QString &name) { m_map.erase(name); }
        void clear() { m_map.clear(); }

    private:
        struct THash
        {
            size_t operator()(const QString &s) const noexcept { return qHash(s); }
        };
        std::unordered_map<QString, T, THash> m_map;
    };
    using TNameIndex = TNameMap<int>;

    // Lookups answered from indexes; they are rebuilt after removals, on the next lookup, and
    // kept up to date by appends. Each gives the same texture as a scan from the front would.
    mutable TNameIndex m_firstByName;
    mutable TNameIndex m_firstByAlphaName;
    mutable int m_lastCorona = -1;
    mutable bool m_indexesStale = false;
    QPointer<QOpenGLContext> m_glContext; // the context the two below were looked up in
    void *m_compressedTexImage = nullptr;
    bool m_hasBgra = false;

    // Requests and textures carry increasing numbers beside their lists, so that the place of
    // one is found by bisection rather than by a scan.
    QHash<QString, quint64> m_requestedExact; // the names in `requested`, as passed
    QVector<quint64> m_requestOrder;          // beside `requested`
    quint64 m_nextRequest = 1;
    QHash<QString, QStringList> m_requestsByKey; // lower-cased, trimmed -> requests, in order
    QHash<QString, int> m_looseRequests;         // loose dictionary path -> requests for it
    QVector<quint64> m_order;                    // beside the texture lists
    quint64 m_nextOrder = 1;
    struct TRun
    {
        quint64 first = 0; // in m_order
        int count = 0;
    };
    // A dictionary is nearly always one run under one owner name: kept inline, it costs one
    // entry per dictionary read.
    struct TOwnerRuns
    {
        QString owner; // as given
        QVarLengthArray<TRun, 1> runs;
    };
    using TOwners = QVarLengthArray<TOwnerRuns, 1>;
    TNameMap<TOwners> m_owners; // lower-cased, trimmed -> owners holding any, with their textures
    // Appends the texture at order `order` to the runs of `owner`.
    void addToRuns(const QString &owner, const QString &ownerKey, quint64 order);
    QVector<quint64> m_serials; // beside the texture lists
    quint64 m_nextSerial = 1;

    struct THeldDictionary
    {
        QVector<TTexture> textures;
        QVector<quint64> serials;
        bool whole = true; // the read it came from was not cut short
    };
    bool m_holding = false;
    QVector<QString> m_abandoned;           // given up, unloaded by the next holdUnloaded
    QHash<QString, THeldDictionary> m_held; // owner as given -> its textures, in order
    QSet<QString> m_cutShort;               // owners whose last read was cut short
};
