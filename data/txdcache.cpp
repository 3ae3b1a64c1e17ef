/*
 * Reads texture dictionaries, from archive entries or loose files, out of nested chunks, and
 * uploads each texture to the current OpenGL context. Each texture's properties go into parallel
 * lists indexed by position, and every append and removal changes all of them together. Each
 * request is numbered in order. Each texture gets a rising order number, and m_owners records, by
 * folded owner name, the runs of consecutive order numbers a dictionary's textures hold, so
 * unloading finds and cuts them out by binary search on m_order. Name lookups use first-index maps
 * that are rebuilt lazily after removals. After holdUnloaded, unloaded dictionaries are set aside
 * with their GL textures, and a later load of the same owner takes them back unread, until
 * releaseHeld deletes them.
 */
#include "txdcache.h"

#include "bytereader.h"
#include "entrybytes.h"
#include "gamefiles.h"
#include "imgarchive.h"

#include <QFile>
#include <QOpenGLContext>
#include <QtEndian>
#include <QtGui/qopenglext.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <utility>

namespace {

// The key by which names match regardless of case and surrounding space: request keys, owner keys
// and texture lookups all go through it.
QString folded(const QString &name)
{
    return name.trimmed().toLower();
}

// Width in bytes of a texture's name field.
constexpr int kNameWidth = 32;

// The characters the ASCII path trims: space, and tab through carriage return.
bool asciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The name field: every non-zero byte of it, in order, lower-cased and trimmed. Names are
// ASCII nearly always; they are folded here in place and made into a string once.
QString nameField(const char *p)
{
    // nameField reads all 32 bytes at p with no bound check of its own.
    char bytes[kNameWidth];
    int n = 0;
    bool ascii = true;
    for (int i = 0; i < kNameWidth; ++i) {
        if (p[i] == '\0') continue;
        ascii = ascii && uchar(p[i]) < 0x80;
        bytes[n++] = p[i];
    }
    // Any byte of 0x80 or above sends the whole name through QString's folding, which also
    // lower-cases Latin-1 letters; for plain ASCII the path below gives the same result, e.g. "
    // Wall01 " becomes "wall01".
    if (!ascii) return folded(QString::fromLatin1(bytes, n));
    int begin = 0, end = n;
    while (begin < end && asciiSpace(bytes[begin]))
        ++begin;
    while (end > begin && asciiSpace(bytes[end - 1]))
        --end;
    for (int i = begin; i < end; ++i)
        if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = char(bytes[i] - 'A' + 'a');
    return QString::fromLatin1(bytes + begin, end - begin);
}

// The DXT number of a FourCC, 0 for any other four characters.
int dxtNumber(const char four[4])
{
    // Example: "DXT5" gives 5; "DXT2" and "ABCD" give 0.
    if (std::memcmp(four, "DXT", 3) != 0) return 0;
    return (four[3] == '1' || four[3] == '3' || four[3] == '5') ? four[3] - '0' : 0;
}

// The compression numbers whose 16-bit levels are DXT blocks, uploaded as stored.
bool dxtCompression(int compression)
{
    // 1 and 8 use 8-byte blocks and 3 and 5 use 16-byte blocks, as compressedBytes counts them.
    return compression == 1 || compression == 8 || compression == 3 || compression == 5;
}

// Level i of a w-wide image is max(1, w >> i) wide; past 16 levels a 16-bit size is 1.
int levelSize(int size, int level)
{
    // Example: width 256 at level 3 is 32, and width 4 at level 5 is 1. The level count is a byte,
    // up to 255, so the guard also keeps the shift count below the width of int.
    return level >= 16 ? 1 : qMax(1, size >> level);
}

// The 1x1 level is the last one a mip chain can hold.
int lastChainLevel(int width, int height)
{
    // Example: 256 x 64 gives 8, as 256 >> 8 is 1; 1 x 1 gives 0. readLevels uploads no level past
    // this one.
    int level = 0;
    while ((qMax(width, height) >> level) > 1)
        ++level;
    return level;
}

qint64 compressedBytes(int w, int h, int compression)
{
    // Each 4 x 4 block, partial edge blocks included, takes 8 bytes for compressions 1 and 8 and
    // 16 otherwise. So 256 x 256 with compression 1 is 64 * 64 blocks, 32768 bytes, and 2 x 2 is
    // one block.
    const qint64 blocks = qint64((w + 3) / 4) * qint64((h + 3) / 4);
    return blocks * ((compression == 1 || compression == 8) ? 8 : 16);
}

} // namespace

// archives may be null; archive loads then return false without a diagnostic.
CTXDCache::CTXDCache(const QString &folder, QVector<CIMGArchive *> *archives)
    : gameFolder(folder), archives(archives)
{
}

CTXDCache::TPixels16 CTXDCache::pixels16(quint32 rasterFormat)
{
    // Only the bits under 0x0F00 pick the layout. Other values give an empty triple, whose zero
    // internal format tells readTexture and readLevels there is no 16-bit upload.
    switch (rasterFormat & 0x0F00) {
    case 0x100: // A1 R5 G5 B5
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case 0x200: // R5 G6 B5
        return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 0x300: // A4 R4 G4 B4
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case 0xA00: // X1 R5 G5 B5
        return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    default:
        return {};
    }
}

quint16 CTXDCache::alphaWord(quint32 rasterFormat)
{
    // readLevels uses this flag to choose a format for compressions other than 3 and 5. It is 1 or
    // 0 for the listed layouts; for other format bits it is the raster format's low 16 bits, so
    // any non-zero low half counts as set.
    switch (rasterFormat & 0x0F00) {
    case 0x100:
    case 0x300:
    case 0x500:
        return 1;
    case 0x200:
    case 0x600:
        return 0;
    default:
        return quint16(rasterFormat & 0xFFFF);
    }
}

// The loose dictionaries stand in for every request of their names; their textures are owned
// by the file's path.
static QString looseDictionary(const QString &name)
{
    // Matching is case-sensitive. Any name containing "generic" anywhere maps to the one generic
    // dictionary, and only names beginning with "particle.txd" map to the particle one.
    if (name.contains(QLatin1String("generic"))) return QStringLiteral("/models/generic.txd");
    if (name.startsWith(QLatin1String("particle.txd")))
        return QStringLiteral("/models/particle.txd");
    return QString();
}

bool CTXDCache::requestTXD(const QString &name)
{
    // A name requested before in exactly this case returns true at once, whatever its first load
    // returned. A different case is a new request under the same folded key.
    if (m_requestedExact.contains(name)) return true;
    requested.append(name);
    // Request numbers only rise, so m_requestOrder stays sorted for removeRequest's binary search;
    // it stays in step with requested.
    m_requestOrder.append(m_nextRequest);
    m_requestedExact.insert(name, m_nextRequest++);
    m_requestsByKey[folded(name)].append(name);
    const QString loose = looseDictionary(name);
    if (loose.isEmpty()) return loadFromIMG(name);
    // The count lets unloadTXDs keep the loose textures until every request for them is forgotten.
    ++m_looseRequests[loose];
    // One copy of a loose dictionary serves every request that names it.
    if (m_owners.contains(folded(loose))) return true;
    return loadFromFile(loose);
}

bool CTXDCache::loadFromIMG(const QString &name)
{
    bool whole = true;
    // A dictionary set aside by holdUnloaded comes back without reading the archive, with the
    // result its first load had.
    if (takeBack(name, whole)) return whole;
    if (!archives) return false;
    qint64 entryBytes = 0;
    FILE *stream = openFromArchives(*archives, name, &entryBytes);
    if (!stream) {
        writeDiagnostic(QStringLiteral("Cannot find texture dictionary ") + name +
                        QStringLiteral("\n"));
        return false;
    }
    // false means the data were damaged or unreadable. Textures read before the damage stay
    // loaded, and m_cutShort remembers the owner so that a held copy later reports the same
    // result.
    whole = loadTXD(stream, name, entryBytes);
    if (whole)
        m_cutShort.remove(name);
    else
        m_cutShort.insert(name);
    return whole;
}

bool CTXDCache::loadFromFile(const QString &path)
{
    bool whole = true;
    if (takeBack(path, whole)) return whole;
    const QString file = GameFiles::resolve(gameFolder, path);
    FILE *stream = std::fopen(QFile::encodeName(file).constData(), "rb");
    if (!stream) {
        writeDiagnostic(QStringLiteral("Cannot find texture dictionary ") + path +
                        QStringLiteral("\n"));
        return false;
    }
    // A loose file has no archive entry size, so -1 is passed instead of one.
    whole = loadTXD(stream, path, -1);
    if (whole)
        m_cutShort.remove(path);
    else
        m_cutShort.insert(path);
    return whole;
}

bool CTXDCache::loadTXD(FILE *stream, const QString &owner, qint64 entryBytes)
{
    QByteArray bytes;
    // The whole dictionary is read into memory first and parsed from there.
    if (!readEntryBytes(stream, entryBytes, bytes)) {
        writeDiagnostic(QStringLiteral("Cannot read texture dictionary ") + owner +
                        QStringLiteral("\n"));
        return false;
    }
    return loadTXDData(bytes, owner);
}

void CTXDCache::resolveContext()
{
    // Looking the entry point up and searching the extension string cost more than reading a
    // small dictionary, so both are done once for each context the cache meets.
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // A null context is resolved again on each call, which leaves no entry point and no BGRA.
    if (context && context == m_glContext.data()) return;
    m_glContext = context;
    // Without this entry point, compressed levels are skipped and their textures stay without an
    // image.
    m_compressedTexImage =
        context ? reinterpret_cast<void *>(context->getProcAddress("glCompressedTexImage2DARB"))
                : nullptr;
    m_hasBgra = hasExtension(QStringLiteral("GL_EXT_bgra"));
}

bool CTXDCache::loadTXDData(const QByteArray &bytes, const QString &owner)
{
    resolveContext();
    void *compressedTexImage = m_compressedTexImage;
    // readLevels reads hasBgra; it is set from the cached value for every dictionary.
    hasBgra = m_hasBgra;
    // Folded once per dictionary instead of once per texture.
    const QString ownerKey = folded(owner);

    const auto damaged = [&owner](const QString &what) {
        writeDiagnostic(QStringLiteral("Texture dictionary ") + owner + QStringLiteral(": ") +
                        what + QStringLiteral("\n"));
        return false;
    };

    CByteReader file(bytes);
    quint32 type, version;
    CByteReader dictionary, header;
    quint16 count = 0;
    // The outer chunk's body holds a header chunk, whose body starts with the 16-bit texture
    // count, then one chunk per texture. Type and version are read but not checked.
    if (!file.chunk(type, version, dictionary) || !dictionary.chunk(type, version, header) ||
        !header.u16(count))
        return damaged(QStringLiteral("the dictionary header is cut short"));

    // Shared by the dictionary's textures. Once one of them names a DXT FourCC, later textures
    // that are not Direct3D 9 and name none are taken as stored in an unknown way.
    bool dxtMarker = false;
    for (int i = 0; i < int(count); ++i) {
        CByteReader texture;
        if (!dictionary.chunk(type, version, texture))
            return damaged(QStringLiteral("texture %1 of %2 is cut short").arg(i + 1).arg(count));
        TTexture t;
        // A damaged texture stops the load. readTexture has already written the diagnostic and
        // deleted that texture's GL name, and the textures appended before it stay.
        if (readTexture(texture, owner, dxtMarker, compressedTexImage, t) != TextureRead::Ok)
            return false;
        append(t, owner, ownerKey);
    }
    return true;
}

CTXDCache::TextureRead CTXDCache::readTexture(CByteReader &texture, const QString &owner,
                                              bool &dxtMarker, void *compressedTexImage,
                                              TTexture &t)
{
    quint32 type, version;
    CByteReader s;
    // Deletes the GL name only once one has been made, and names the texture in the message once
    // its name is known.
    const auto damaged = [&](const QString &what) {
        writeDiagnostic(QStringLiteral("Texture dictionary ") + owner + QStringLiteral(": ") +
                        (t.name.isEmpty() ? QString() : t.name + QStringLiteral(": ")) + what +
                        QStringLiteral("\n"));
        if (t.id) glDeleteTextures(1, &t.id);
        t.id = 0;
        return TextureRead::Damaged;
    };
    quint32 platform = 0;
    // fits(64) covers the two 32-byte name fields before they are read.
    if (!texture.chunk(type, version, s) || !s.u32(platform) || !s.skip(4) || !s.fits(64))
        return damaged(QStringLiteral("a texture header is cut short"));
    // The name is folded here, so findTexture's folded lookup matches it.
    t.name = nameField(s.current());
    s.skip(kNameWidth);
    s.text(32, t.alphaName);

    quint32 rasterFormat;
    char four[4];
    quint8 depth, mips, rasterType, compressionByte;
    if (!s.u32(rasterFormat) || !s.read(four, 4) || !s.u16(t.width) || !s.u16(t.height) ||
        !s.u8(depth) || !s.u8(mips) || !s.u8(rasterType) || !s.u8(compressionByte))
        return damaged(QStringLiteral("the texture header is cut short"));
    // Taken from the raster format on every platform.
    t.alphaFlag = alphaWord(rasterFormat);
    // The levels hold pixels laid out by the raster format unless they are compressed.
    bool pixels = true;
    const int dxt = dxtNumber(four);
    if (dxt != 0) {
        t.compression = quint16(dxt);
        dxtMarker = true;
    } else if (platform == 9) {
        // Direct3D 9 keeps its surface format in the four characters and a set of flags (has
        // alpha, cube map, mipmaps made, compressed) in the byte after the raster type, so a
        // texture with alpha is not DXT1. Any FourCC but DXT1, 3 and 5 is left undecoded;
        // format numbers (21 A8R8G8B8, 22 X8R8G8B8, 25 A1R5G5B5, ...) are pixels.
        t.compression = 0;
        // A format number sits in the four bytes as a small little-endian integer: bytes 21, 0, 0,
        // 0 give 21, below 0x100. Four characters give a larger value and no pixels.
        pixels = qFromLittleEndian<quint32>(four) < 0x100;
    } else if (!dxtMarker) {
        // Otherwise the byte after the raster type is the compression number.
        t.compression = compressionByte;
    } else {
        pixels = false; // the byte was skipped, so how the levels are stored is not known
    }
    t.depth = depth;
    t.mipCount = mips;

    // A current OpenGL context is needed from here on. The texture stays bound, so readLevels
    // uploads into it.
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Only 16-bit textures take the compressed path; 8- and 32-bit textures upload as palette or
    // pixels whatever their compression number.
    const bool compressed = depth == 16 && dxtCompression(t.compression);
    if (depth == 16 && pixels && t.compression == 0) t.pixels16 = pixels16(rasterFormat);
    // Formats without an upload keep their empty texture; their level data are not looked at.
    if (depth == 8 || depth == 32 || compressed || t.pixels16.internalFormat != 0) {
        const TextureRead read = readLevels(s, owner, compressedTexImage, t);
        if (read != TextureRead::Ok) return read;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The minifying filter uses no mipmaps, so the texture can be drawn even when fewer levels
    // than a full chain were uploaded; the default minifying filter needs every level down to 1 x
    // 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return TextureRead::Ok;
}

CTXDCache::TextureRead CTXDCache::readLevels(CByteReader &s, const QString &owner,
                                             void *compressedTexImage, TTexture &t)
{
    // A 16-bit texture that reaches here is compressed or holds pixels of a known layout.
    const bool pixels16Bit = t.pixels16.internalFormat != 0;
    const int depth = t.depth;
    const auto damaged = [&](const QString &what) {
        writeDiagnostic(QStringLiteral("Texture dictionary ") + owner + QStringLiteral(": ") +
                        t.name + QStringLiteral(": ") + what + QStringLiteral("\n"));
        glDeleteTextures(1, &t.id);
        t.id = 0;
        return TextureRead::Damaged;
    };
    QByteArray palette;
    if (depth == 8) {
        // 256 palette entries of 4 bytes each, in the byte order the RGBA upload reads them.
        palette.resize(1024);
        if (!s.read(palette.data(), 1024))
            return damaged(QStringLiteral("the palette is cut short"));
    }

    // A file may give 0 levels and still hold the full-size image.
    const int levels = qMax(1, int(t.mipCount));
    // Example: 64 x 16 gives 6, as 64 >> 6 is 1. A file claiming 8 levels has level 7 read and
    // skipped but not uploaded.
    const int lastLevel = lastChainLevel(t.width, t.height);
    QByteArray pixels;
    for (int i = 0; i < levels; ++i) {
        if (i > 0 && s.atEnd()) break; // the data hold no more levels
        quint32 n;
        // Each level starts with its byte count, which may be larger than the level needs; the
        // excess is skipped along with it.
        if (!s.u32(n)) return damaged(QStringLiteral("level %1 is cut short").arg(i));
        if (qint64(n) > s.remaining())
            return damaged(QStringLiteral("level %1 claims %2 bytes, %3 remain")
                               .arg(i)
                               .arg(n)
                               .arg(s.remaining()));
        const int w = levelSize(t.width, i), h = levelSize(t.height, i);
        qint64 need;
        if (depth == 8)
            need = qint64(w) * h;
        else if (depth == 32)
            need = qint64(w) * h * 4;
        else if (pixels16Bit)
            need = qint64(w) * h * 2;
        else
            need = compressedBytes(w, h, t.compression);
        // Example: a 32-bit 64 x 64 level needs 16384 bytes. A count of 16000 is refused, and one
        // of 16400 is accepted.
        if (qint64(n) < need)
            return damaged(QStringLiteral("level %1 holds %2 bytes, %3 x %4 needs %5")
                               .arg(i)
                               .arg(n)
                               .arg(w)
                               .arg(h)
                               .arg(need));
        // Expanded palettes and swapped copies are held in one buffer of int size.
        if ((depth == 8 ? need * 4 : need) > qint64(std::numeric_limits<int>::max()))
            return damaged(QStringLiteral("level %1 of %2 x %3 is too large").arg(i).arg(w).arg(h));
        // data points into the dictionary's bytes, which the caller holds, so it stays valid for
        // the upload below.
        const char *data = s.current();
        s.skip(n);
        if (i > lastLevel) continue; // below 1 x 1: nothing left to upload

        if (depth == 8) {
            // Each index byte becomes its palette entry's four bytes. One buffer is reused across
            // levels.
            pixels.resize(int(need * 4));
            const uchar *index = reinterpret_cast<const uchar *>(data);
            for (qint64 p = 0; p < need; ++p)
                std::memcpy(pixels.data() + p * 4, palette.constData() + index[p] * 4, 4);
            glTexImage2D(GL_TEXTURE_2D, i, 0x83F2, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.constData());
        } else if (depth == 32) {
            // Kept as stored: a compressed internal format would change the colours the file
            // holds.
            if (hasBgra) {
                glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, w, h, 0, 0x80E1, GL_UNSIGNED_BYTE, data);
            } else {
                pixels = QByteArray(data, int(need));
                // The first and third byte of each pixel are exchanged in a copy, so the copy is
                // in the RGBA order the upload names.
                for (qint64 p = 0; p < need; p += 4)
                    std::swap(pixels[p], pixels[p + 2]);
                glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             pixels.constData());
            }
        } else if (pixels16Bit) {
            // Rows of an odd width are two bytes short of a four-byte boundary.
            GLint alignment = 4;
            // The context's alignment is saved and restored so that later uploads keep it.
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
            glTexImage2D(GL_TEXTURE_2D, i, t.pixels16.internalFormat, w, h, 0, t.pixels16.format,
                         t.pixels16.type, data);
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        } else if (compressedTexImage) {
            GLenum format;
            // 3 and 5 each have a format of their own; 1 and 8 choose between two formats by
            // alphaFlag.
            if (t.compression == 3)
                format = 0x83F2;
            else if (t.compression == 5)
                format = 0x83F3;
            else
                format = t.alphaFlag != 0 ? 0x83F1 : 0x83F0;
            // The size given is what the level needs, not the stored count, which may include
            // excess bytes.
            reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DARBPROC>(compressedTexImage)(
                GL_TEXTURE_2D, i, format, w, h, 0, GLsizei(need), data);
        }
    }
    return TextureRead::Ok;
}

void CTXDCache::append(const TTexture &t, const QString &owner, const QString &ownerKey,
                       quint64 serial)
{
    // All the parallel lists grow together here, so k is the new texture's position in each.
    const int k = int(names.size());
    names.append(t.name);
    alphaFlags.append(t.alphaFlag);
    alphaNames.append(t.alphaName);
    owners.append(owner);
    widths.append(t.width);
    heights.append(t.height);
    compressions.append(t.compression);
    depths.append(t.depth);
    mipCounts.append(t.mipCount);
    textureIds.append(t.id);
    // A texture taken back keeps the serial it had and a new one gets the next, so a serial stays
    // with a texture while it is held.
    m_serials.append(serial ? serial : m_nextSerial++);
    // Order numbers only rise and removals keep the rest in order, so m_order stays sorted for
    // unloadTXDs' binary search.
    const quint64 order = m_nextOrder++;
    m_order.append(order);
    addToRuns(owner, ownerKey, order);
    // While the maps are stale they are not updated; the next lookup rebuilds them from every
    // position.
    if (m_indexesStale) return;
    m_firstByName.insertFirst(t.name, k);
    m_firstByAlphaName.insertFirst(t.alphaName, k);
    // The last texture whose name contains "coronastar" is the one coronaTexture returns.
    if (t.name.contains(QLatin1String("coronastar"))) m_lastCorona = k;
}

bool CTXDCache::addBlankTexture()
{
    TTexture t;
    // A 128 x 128 opaque white image named "black", owned by "Colours", the owner hasBlankTexture
    // looks for.
    t.name = QStringLiteral("black");
    t.alphaFlag = 1;
    t.width = t.height = 128;
    t.compression = 128;
    t.depth = 32;
    t.mipCount = 0;
    const QByteArray white(128 * 128 * 4, char(0xFF));
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.constData());
    append(t, QStringLiteral("Colours"), QStringLiteral("colours"));
    return true;
}

bool CTXDCache::hasBlankTexture() const
{
    return m_owners.contains(folded(QStringLiteral("Colours")));
}

// Takes one texture out of use; the caller removes it from the lists afterwards.
void CTXDCache::dropTexture(int k, bool setAside)
{
    if (!setAside) {
        glDeleteTextures(1, &textureIds[k]);
        return;
    }
    // When set aside, the GL texture stays alive in its exact owner's held dictionary together
    // with its serial. whole records whether that owner's load was cut short, for takeBack.
    THeldDictionary &held = m_held[owners[k]];
    TTexture t;
    t.name = names[k];
    t.alphaFlag = alphaFlags[k];
    t.alphaName = alphaNames[k];
    t.width = widths[k];
    t.height = heights[k];
    t.compression = compressions[k];
    t.depth = depths[k];
    t.mipCount = mipCounts[k];
    t.id = textureIds[k];
    held.textures.append(t);
    held.serials.append(m_serials[k]);
    held.whole = !m_cutShort.contains(owners[k]);
}

template <typename Pred> void CTXDCache::removeWhere(Pred drop, bool setAside)
{
    const int n = count();
    int kept = 0;
    // Example: removing positions 1 and 3 of 5 leaves 0 in place, moves 2 to 1 and 4 to 2, and
    // shrinks the lists to 3, keeping the order.
    while (kept < n && !drop(kept))
        ++kept; // what comes before the first removal stays where it is
    for (int k = kept; k < n; ++k) {
        if (drop(k)) {
            dropTexture(k, setAside);
            continue;
        }
        names[kept] = std::move(names[k]);
        alphaFlags[kept] = alphaFlags[k];
        alphaNames[kept] = std::move(alphaNames[k]);
        owners[kept] = std::move(owners[k]);
        widths[kept] = widths[k];
        heights[kept] = heights[k];
        compressions[kept] = compressions[k];
        depths[kept] = depths[k];
        mipCounts[kept] = mipCounts[k];
        textureIds[kept] = textureIds[k];
        m_serials[kept] = m_serials[k];
        m_order[kept] = m_order[k];
        ++kept;
    }
    // Nothing was removed, so positions are unchanged and the maps stay valid.
    if (kept == n) return;
    names.resize(kept);
    alphaFlags.resize(kept);
    alphaNames.resize(kept);
    owners.resize(kept);
    widths.resize(kept);
    heights.resize(kept);
    compressions.resize(kept);
    depths.resize(kept);
    mipCounts.resize(kept);
    textureIds.resize(kept);
    m_serials.resize(kept);
    m_order.resize(kept);
    // Only the name maps go stale. m_owners holds order numbers, not positions, so the remaining
    // runs still hold.
    m_indexesStale = true;
}

void CTXDCache::removeRange(int k, int n, bool setAside)
{
    if (n <= 0) return;
    // k and k + n must lie within the lists. The textures are dropped before the lists close over
    // them.
    for (int i = k; i < k + n; ++i)
        dropTexture(i, setAside);
    // Removing from the front only moves the lists' start.
    names.remove(k, n);
    alphaFlags.remove(k, n);
    alphaNames.remove(k, n);
    owners.remove(k, n);
    widths.remove(k, n);
    heights.remove(k, n);
    compressions.remove(k, n);
    depths.remove(k, n);
    mipCounts.remove(k, n);
    textureIds.remove(k, n);
    m_serials.remove(k, n);
    m_order.remove(k, n);
    m_indexesStale = true;
}

void CTXDCache::rebuildRuns()
{
    // Groups the remaining textures into runs again by their order numbers. removeTexture needs
    // this because removing one texture from inside a run leaves a count that spans the gap:
    // removing 11 from {10, 3} must give {10, 1} and {12, 1}.
    m_owners.clear();
    for (int k = 0; k < count(); ++k)
        addToRuns(owners[k], folded(owners[k]), m_order[k]);
}

void CTXDCache::addToRuns(const QString &owner, const QString &ownerKey, quint64 order)
{
    // Owners that fold to the same key, such as two spellings of one name, each keep their own
    // runs under it.
    TOwners &holders = m_owners[ownerKey];
    TOwnerRuns *mine = nullptr;
    for (TOwnerRuns &h : holders)
        if (h.owner == owner) {
            mine = &h;
            break;
        }
    if (!mine) {
        holders.append({owner, {}});
        mine = &holders.last();
    }
    auto &runs = mine->runs;
    // A texture continues the last run when its order number follows it directly: orders 10, 11
    // and 12 make {10, 3}, and 14 after that starts {14, 1}.
    if (!runs.isEmpty() && runs.last().first + quint64(runs.last().count) == order)
        ++runs.last().count;
    else
        runs.append({order, 1});
}

void CTXDCache::clear()
{
    // Every GL texture is deleted in one call, and held ones by releaseHeld below. The request,
    // order and serial counters keep counting.
    if (!textureIds.isEmpty()) glDeleteTextures(GLsizei(textureIds.size()), textureIds.constData());
    names.clear();
    alphaFlags.clear();
    alphaNames.clear();
    owners.clear();
    widths.clear();
    heights.clear();
    compressions.clear();
    depths.clear();
    mipCounts.clear();
    textureIds.clear();
    requested.clear();
    m_requestedExact.clear();
    m_requestOrder.clear();
    m_requestsByKey.clear();
    m_looseRequests.clear();
    m_order.clear();
    m_owners.clear();
    m_serials.clear();
    m_firstByName.clear();
    m_firstByAlphaName.clear();
    m_lastCorona = -1;
    m_indexesStale = false;
    m_cutShort.clear();
    m_abandoned.clear();
    releaseHeld();
}

void CTXDCache::unloadTXD(const QString &name)
{
    unloadTXDs({name});
}

void CTXDCache::unloadTXDs(const QVector<QString> &names)
{
    // Each name forgets the first request equal to it without regard to case, and the
    // textures of that dictionary; a loose dictionary's go with its last request, or the next
    // request would load them a second time.
    QSet<quint64> forgotten;
    QVector<TRun> dropRuns;
    for (const QString &name : names) {
        // Names never requested are passed over.
        const auto requests = m_requestsByKey.find(folded(name));
        if (requests == m_requestsByKey.end()) continue;
        // This is the earliest request under the key, since requests are appended in order.
        const QString exact = requests->takeFirst();
        const QString key = requests.key();
        if (requests->isEmpty()) m_requestsByKey.erase(requests);
        // m_requestedExact loses the exact name, so requesting it again loads it afresh.
        forgotten.insert(m_requestedExact.take(exact));
        QString ownerKey = key;
        const QString loose = looseDictionary(exact);
        if (!loose.isEmpty()) {
            const auto asking = m_looseRequests.find(loose);
            // While requests for a loose path remain, its textures stay.
            if (asking != m_looseRequests.end() && --*asking > 0) continue;
            m_looseRequests.remove(loose);
            ownerKey = folded(loose);
        }
        // Every exact owner under the key loses its textures, other spellings of the name
        // included.
        const TOwners *holders = m_owners.find(ownerKey);
        if (!holders) continue;
        for (const TOwnerRuns &h : *holders)
            for (const TRun &run : h.runs)
                dropRuns.append(run);
        // The runs leave m_owners here, before the textures go, so removeRange and removeWhere
        // need not touch m_owners.
        m_owners.remove(ownerKey);
    }

    // One forgotten request is found by binary search. Several are taken out in one pass that
    // keeps the order of the others.
    if (forgotten.size() == 1) {
        removeRequest(*forgotten.begin());
    } else if (!forgotten.isEmpty()) {
        int kept = 0;
        for (int k = 0; k < requested.size(); ++k) {
            if (forgotten.contains(m_requestOrder[k])) continue;
            requested[kept] = std::move(requested[k]);
            m_requestOrder[kept++] = m_requestOrder[k];
        }
        requested.resize(kept);
        m_requestOrder.resize(kept);
    }

    // A few runs are cut out where they lie; many at once in one pass over the lists.
    if (dropRuns.size() <= 8) {
        // Each run is found afresh, after the ones cut before it.
        for (const TRun &run : std::as_const(dropRuns)) {
            const auto at = std::lower_bound(m_order.begin(), m_order.end(), run.first);
            // Within m_order a run's textures sit at consecutive positions, so the count from the
            // found position covers exactly them. With m_holding set they are set aside rather
            // than deleted.
            removeRange(int(at - m_order.begin()), run.count, m_holding);
        }
    } else {
        // One flag per texture is set for every position a run covers, and all flagged textures
        // are then removed together.
        QVector<char> drop(count(), 0);
        for (const TRun &run : std::as_const(dropRuns)) {
            const auto at = std::lower_bound(m_order.begin(), m_order.end(), run.first);
            std::fill_n(drop.begin() + (at - m_order.begin()), run.count, char(1));
        }
        removeWhere([&](int k) { return drop[k] != 0; }, m_holding);
    }
}

void CTXDCache::removeRequest(quint64 order)
{
    // The order number must be present. m_requestOrder is sorted, so lower_bound lands on it.
    const auto at = std::lower_bound(m_requestOrder.begin(), m_requestOrder.end(), order);
    const int k = int(at - m_requestOrder.begin());
    requested.remove(k);
    m_requestOrder.remove(k);
}

void CTXDCache::abandonRequest(const QString &name)
{
    // The name is only queued here; holdUnloaded unloads the queued names.
    m_abandoned.append(name);
}

void CTXDCache::holdUnloaded()
{
    // m_holding stays set until releaseHeld or clear, so every unload before then also sets its
    // textures aside. The queue is emptied as it is handed over.
    m_holding = true;
    unloadTXDs(std::exchange(m_abandoned, {}));
}

void CTXDCache::releaseHeld()
{
    // Deletes the held GL textures, which no later load can take back any more, and ends holding.
    for (const THeldDictionary &held : std::as_const(m_held))
        for (const TTexture &t : held.textures)
            glDeleteTextures(1, &t.id);
    m_held.clear();
    m_holding = false;
}

bool CTXDCache::takeBack(const QString &owner, bool &whole)
{
    // Held dictionaries are keyed by exact owner, so only the same spelling takes them back.
    const auto held = m_held.find(owner);
    if (held == m_held.end()) return false;
    const THeldDictionary taken = std::move(*held);
    m_held.erase(held);
    const QString ownerKey = folded(owner);
    // Taken-back textures keep their serials but get new order numbers and positions at the end.
    for (int i = 0; i < taken.textures.size(); ++i)
        append(taken.textures[i], owner, ownerKey, taken.serials[i]);
    if (taken.whole)
        m_cutShort.remove(owner);
    else
        m_cutShort.insert(owner);
    whole = taken.whole;
    return true;
}

void CTXDCache::removeTexture(const QString &name)
{
    writeDiagnostic(QStringLiteral("Request to remove ") + name + QStringLiteral("\n"));
    // The first texture matching the folded name is deleted outright and never set aside.
    const int k = findTexture(name);
    if (k < 0) return;
    writeDiagnostic(QStringLiteral("Removing ") + names[k] + QStringLiteral("\n"));
    removeRange(k, 1, false);
    rebuildRuns();
}

bool CTXDCache::hasExtension(const QString &name) const
{
    if (!QOpenGLContext::currentContext()) return false;
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    // A substring search over the extension string. With no current context there is no string, so
    // the answer is false.
    return extensions && std::strstr(extensions, name.toLatin1().constData()) != nullptr;
}

TChunkHeader CTXDCache::readChunkHeader(FILE *stream)
{
    TChunkHeader h;
    unsigned char b[12];
    // A short read returns the header as default-constructed.
    if (std::fread(b, 1, 12, stream) != 12) return h;
    CByteReader r(reinterpret_cast<const char *>(b), 12);
    r.u32(h.type);
    r.u32(h.size);
    r.u32(h.version);
    return h;
}

qint64 CTXDCache::fileSize(int fd)
{
    struct stat st;
    // -1 when fstat fails.
    return fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

void CTXDCache::rebuildIndexes() const
{
    // Lookups call this from const methods. The maps and m_lastCorona are rebuilt from position 0
    // upward, so m_lastCorona ends at the highest match.
    m_firstByName.clear();
    m_firstByAlphaName.clear();
    m_lastCorona = -1;
    for (int k = 0; k < names.size(); ++k) {
        m_firstByName.insertFirst(names[k], k);
        m_firstByAlphaName.insertFirst(alphaNames[k], k);
        if (names[k].contains(QLatin1String("coronastar"))) m_lastCorona = k;
    }
    m_indexesStale = false;
}

int CTXDCache::findTexture(const QString &name) const
{
    if (m_indexesStale) rebuildIndexes();
    // The name is folded to match the folded names nameField stores.
    return m_firstByName.value(folded(name), -1);
}

int CTXDCache::findAlphaName(const QString &alphaName) const
{
    if (m_indexesStale) rebuildIndexes();
    // The alpha name is looked up as given, without folding.
    return m_firstByAlphaName.value(alphaName, -1);
}

int CTXDCache::coronaTexture() const
{
    if (m_indexesStale) rebuildIndexes();
    // -1 when no texture name contains "coronastar".
    return m_lastCorona;
}
