#pragma once

#include <QByteArray>
#include <QHash>
#include <QOpenGLContext>
#include <QPointer>
#include <QString>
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
    // `ownerKey` is the owner lower-cased and trimmed, worked out once per dictionary.
    void append(const TTexture &t, const QString &owner, const QString &ownerKey);
    // Looks up what the current context offers when it is not the one last seen.
    void resolveContext();
    // Drops every texture for which `drop` holds, in one pass, keeping the lists aligned.
    template <typename Pred> int removeWhere(Pred drop);
    void rebuildIndexes() const;

    // A number per name. Every texture and dictionary read adds names, and a standard map
    // inserts a new one in a fraction of the time a QHash takes; this keeps the QHash calls.
    class TNameIndex
    {
    public:
        bool contains(const QString &name) const { return m_map.find(name) != m_map.end(); }
        int value(const QString &name, int fallback) const
        {
            const auto found = m_map.find(name);
            return found == m_map.end() ? fallback : found->second;
        }
        int &operator[](const QString &name) { return m_map[name]; }
        // Sets `name` to `number` unless it has a number already.
        void insertFirst(const QString &name, int number) { m_map.try_emplace(name, number); }
        void remove(const QString &name) { m_map.erase(name); }
        void clear() { m_map.clear(); }

    private:
        struct THash
        {
            size_t operator()(const QString &s) const noexcept { return qHash(s); }
        };
        std::unordered_map<QString, int, THash> m_map;
    };

    // Lookups answered from indexes; they are rebuilt after removals, on the next lookup, and
    // kept up to date by appends. Each gives the same texture as a scan from the front would.
    mutable TNameIndex m_firstByName;
    mutable TNameIndex m_firstByAlphaName;
    mutable int m_lastCorona = -1;
    mutable bool m_indexesStale = false;
    TNameIndex m_requestedExact; // name as passed -> how often it is in `requested`
    TNameIndex m_ownerCount;     // owner, lower-cased and trimmed -> textures held

    QPointer<QOpenGLContext> m_glContext; // the context the two below were looked up in
    void *m_compressedTexImage = nullptr;
    bool m_hasBgra = false;
};
