#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <QtGui/qopengl.h>
#include <cstdio>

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
    struct TTexture
    {
        QString name;
        quint16 alphaFlag = 0;
        QString alphaName;
        quint16 width = 0, height = 0, compression = 0, depth = 0, mipCount = 0;
        GLuint id = 0;
    };
    enum class TextureRead { Ok, Damaged };
    TextureRead readTexture(CByteReader &texture, const QString &owner, bool &dxtMarker,
                            void *compressedTexImage, TTexture &out);
    TextureRead readLevels(CByteReader &s, const QString &owner, void *compressedTexImage,
                           TTexture &t);
    void append(const TTexture &t, const QString &owner);
    // Drops every texture for which `drop` holds, in one pass, keeping the lists aligned.
    template <typename Pred> int removeWhere(Pred drop);
    void rebuildIndexes() const;

    // Lookups answered from indexes; they are rebuilt after removals, on the next lookup, and
    // kept up to date by appends. Each gives the same texture as a scan from the front would.
    mutable QHash<QString, int> m_firstByName;
    mutable QHash<QString, int> m_firstByAlphaName;
    mutable int m_lastCorona = -1;
    mutable bool m_indexesStale = false;
    QHash<QString, int> m_requestedExact; // name as passed -> how often it is in `requested`
    QHash<QString, int> m_ownerCount;     // owner, lower-cased and trimmed -> textures held
};
