/*
 * Parses a RenderWare clump from memory into a tree of frames, geometries, materials, bin-mesh
 * splits and light entries, checking every count against the bytes left before sizing any vector.
 * Bytes come from an archive entry (load) or a file (loadFile); both pass through parse into
 * parseData. readClump walks the clump struct, frame list and geometry list in that fixed order,
 * and readGeometry reads its struct, then its material list, then its extension with the bin mesh
 * first and optional plug-ins after. Any failure writes a diagnostic and leaves the model's
 * earlier tree in place. On success parseData stores the new tree and takes the box extents from
 * the first geometry.
 */
#include "dffmodel.h"

#include "bytereader.h"
#include "entrybytes.h"
#include "gamefiles.h"
#include "imgarchive.h"
#include "txdcache.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

// Chunk type ids compared with Header::type; a kLeadingChunk found where the clump should start is
// skipped.
enum : quint32 {
    kStruct = 0x01,
    kExtension = 0x03,
    kMaterialList = 0x08,
    kFrameList = 0x0E,
    kClump = 0x10,
    kGeometryList = 0x1A,
    kLeadingChunk = 0x2B,
    kBinMesh = 0x50E,
    kFrameName = 0x0253F2FE,
    kNightColours = 0x0253F2F9,
    kEffects = 0x0253F2F8,
};

// The 12-byte chunk header: type, body size in bytes, and the library version stamp.
struct Header
{
    quint32 type = 0, size = 0, version = 0;
};

bool header(CByteReader &r, Header &h)
{
    return r.u32(h.type) && r.u32(h.size) && r.u32(h.version);
}

// The body is a sub-reader of exactly h.size bytes. It fails, marking r, when fewer bytes remain,
// so no header can claim more than its parent holds.
bool body(CByteReader &r, const Header &h, CByteReader &out)
{
    return r.sub(qint64(h.size), out);
}

// A struct chunk: its header and its body.
bool structChunk(CByteReader &r, CByteReader &out, quint32 *version = nullptr)
{
    Header h;
    if (!header(r, h) || !body(r, h, out)) return false;
    if (version) *version = h.version;
    return true;
}

// Always false, so callers can return fail(...) directly.
bool fail(const QString &text)
{
    writeDiagnostic(text);
    return false;
}

bool cut(const char *where)
{
    return fail(QStringLiteral("Model data end inside the %1\n").arg(QLatin1String(where)));
}

// The text of a string chunk, up to its first NUL, cut at `limit` characters.
QString chunkText(CByteReader &r, int limit)
{
    QLatin1String text;
    // Takes the whole rest of the chunk as one field; the text stops at the first NUL, so padding
    // after a name is dropped.
    r.text(r.remaining(), text);
    return QString(text.left(limit));
}

// The vectors are sized only for values that are there; a read that does not fit marks the
// reader failed.
bool readFloats(CByteReader &r, std::vector<float> &out, qint64 count)
{
    // Resizing only when the values fit keeps a bogus count from allocating a huge vector; f32s
    // then fails on its own bounds check and the vector stays as it was.
    if (r.fits(count * 4)) out.resize(size_t(count));
    return r.f32s(out.data(), count);
}

bool readBytes(CByteReader &r, std::vector<quint8> &out, qint64 count)
{
    if (r.fits(count)) out.resize(size_t(count));
    return r.read(out.data(), count);
}

// The texture chunk holds a struct, which is skipped, then the name and mask-name string chunks in
// that order, each cut to 49 characters.
bool readTexture(CByteReader &material, TDFFMaterial &m)
{
    Header h;
    CByteReader texture, name, mask, skipped;
    if (!header(material, h) || !body(material, h, texture) || !structChunk(texture, skipped))
        return cut("material's texture");
    auto t = std::make_unique<TDFFTexture>();
    if (!header(texture, h) || !body(texture, h, name)) return cut("texture name");
    t->name = chunkText(name, 49);
    if (!header(texture, h) || !body(texture, h, mask)) return cut("texture mask name");
    t->mask = chunkText(mask, 49);
    m.texture = std::move(t);
    return true;
}

bool readMaterial(CByteReader &list, TDFFMaterial &m)
{
    Header h;
    CByteReader material, st;
    if (!header(list, h) || !body(list, h, material) || !structChunk(material, st))
        return cut("material");
    if (!st.u32(m.flags) || !st.read(m.colour, 4) || !st.u32(m.reserved) || !st.u32(m.textureCount))
        return cut("material struct");
    // Files before the surface properties moved here end the struct after the texture count.
    if (st.remaining() >= 12) {
        st.f32(m.ambient);
        st.f32(m.specular);
        st.f32(m.diffuse);
    }
    // The texture chunk is read from the material's body only when the count is nonzero; otherwise
    // the texture pointer stays empty.
    if (m.textureCount != 0) return readTexture(material, m);
    return true;
}

// Copied field by field; the texture, when there is one, is copied into a new object of its own
// rather than shared.
void copyMaterial(const TDFFMaterial &from, TDFFMaterial &to)
{
    to.flags = from.flags;
    std::memcpy(to.colour, from.colour, 4);
    to.reserved = from.reserved;
    to.textureCount = from.textureCount;
    to.ambient = from.ambient;
    to.specular = from.specular;
    to.diffuse = from.diffuse;
    if (from.texture) to.texture = std::make_unique<TDFFTexture>(*from.texture);
}

bool readMaterialList(CByteReader &geometry, int number, TDFFGeometry &g)
{
    Header h;
    if (!header(geometry, h)) return cut("geometry");
    if (h.type != kMaterialList)
        return fail(QStringLiteral("MaterialList Not Found\n%1\n").arg(h.type));
    CByteReader list, st;
    quint32 count;
    if (!body(geometry, h, list) || !structChunk(list, st) || !st.u32(count))
        return cut("material list");
    // The struct lists, per material, -1 for one stored next or the number of an earlier one
    // it repeats.
    const bool indexed = qint64(count) * 4 <= st.remaining();
    // Without indices each material needs at least its 12-byte header, so a count that cannot fit
    // is refused before the vector is sized.
    if (!indexed && qint64(count) * 12 > list.remaining())
        return fail(QStringLiteral("Geometry %1: %2 materials do not fit the material list\n")
                        .arg(number)
                        .arg(count));
    auto materials = std::make_unique<TDFFMaterialList>();
    materials->count = count;
    materials->materials.resize(count);
    for (quint32 i = 0; i < count; ++i) {
        qint32 repeat = -1;
        if (indexed) st.i32(repeat);
        // An index is honoured only when it points to an earlier slot, which is already filled;
        // -1, a forward index or a self-reference reads a new material from the list.
        if (repeat >= 0 && quint32(repeat) < i) {
            copyMaterial(materials->materials[size_t(repeat)], materials->materials[i]);
        } else if (!readMaterial(list, materials->materials[i])) {
            return false;
        }
    }
    g.materialList = std::move(materials);
    return true;
}

// Gives 0 for an empty vector; the caller checks for an empty split first.
quint32 largestIndex(const std::vector<quint32> &indices)
{
    quint32 largest = 0;
    for (const quint32 index : indices)
        largest = std::max(largest, index);
    return largest;
}

bool readBinMesh(CByteReader &r, int number, TDFFGeometry &g)
{
    auto mesh = std::make_unique<TDFFBinMesh>();
    if (!r.u32(mesh->flags) || !r.u32(mesh->splitCount) || !r.u32(mesh->indexCount))
        return cut("bin mesh");
    // Each split needs at least 8 bytes (its count and material), so a split count beyond what
    // remains is refused before the resize.
    if (qint64(mesh->splitCount) * 8 > r.remaining())
        return fail(QStringLiteral("Geometry %1: %2 splits do not fit the bin mesh\n")
                        .arg(number)
                        .arg(mesh->splitCount));
    // With no material list the limit is 0, so any split is refused.
    const quint32 materials = g.materialList ? g.materialList->count : 0;
    mesh->splits.resize(mesh->splitCount);
    for (quint32 s = 0; s < mesh->splitCount; ++s) {
        TDFFSplit &split = mesh->splits[s];
        if (!r.u32(split.count) || !r.u32(split.material)) return cut("bin mesh");
        if (qint64(split.count) * 4 > r.remaining())
            return fail(QStringLiteral("Geometry %1: split %2 of %3 indices does not fit the bin "
                                       "mesh\n")
                            .arg(number)
                            .arg(s + 1)
                            .arg(split.count));
        if (split.material >= materials)
            return fail(QStringLiteral("Geometry %1: split %2 names material %3 of %4\n")
                            .arg(number)
                            .arg(s + 1)
                            .arg(split.material)
                            .arg(materials));
        split.indices.resize(split.count);
        // This cannot fail: split.count * 4 was checked against the remaining bytes just above.
        r.u32s(split.indices.data(), split.count);
        // One pass for the largest index; the first one out of range is looked for only when
        // there is one.
        if (split.count > 0 && largestIndex(split.indices) >= g.vertexCount) {
            const quint32 bad = *std::find_if(split.indices.begin(), split.indices.end(),
                                              [&](quint32 i) { return i >= g.vertexCount; });
            return fail(QStringLiteral("Geometry %1: split %2 names vertex %3 of %4\n")
                            .arg(number)
                            .arg(s + 1)
                            .arg(bad)
                            .arg(g.vertexCount));
        }
    }
    g.binMesh = std::move(mesh);
    return true;
}

bool readEffects(CByteReader &r, int number, TDFFGeometry &g)
{
    auto list = std::make_unique<TDFF2DFXList>();
    if (!r.u32(list->count)) return cut("2DFX list");
    // 20 bytes is each entry's fixed part (position, type and data size), so this check bounds the
    // resize.
    if (qint64(list->count) * 20 > r.remaining())
        return fail(QStringLiteral("Geometry %1: %2 2DFX entries do not fit their chunk\n")
                        .arg(number)
                        .arg(list->count));
    list->entries.resize(list->count);
    for (TDFF2DFXEntry &e : list->entries) {
        CByteReader data;
        if (!r.f32(e.x) || !r.f32(e.y) || !r.f32(e.z) || !r.u32(e.type) || !r.u32(e.dataSize))
            return cut("2DFX list");
        if (!r.sub(qint64(e.dataSize), data))
            return fail(QStringLiteral("Geometry %1: a 2DFX entry of %2 bytes does not fit its "
                                       "chunk\n")
                            .arg(number)
                            .arg(e.dataSize));
        if (e.type != 0) continue; // only lights are kept; the rest stays zero
        // A light shorter than its record reads as zeros past its end.
        unsigned char light[80] = {};
        data.read(light, qMin<qint64>(80, data.size()));
        // Fields are parsed from the zero-padded copy, so every read fits however short the stored
        // record was: 4 + 4 * 4 + 1 + 59 = 80 bytes.
        CByteReader l(reinterpret_cast<const char *>(light), 80);
        l.read(e.colour, 4);
        l.f32(e.farClip);
        l.f32(e.range);
        l.f32(e.coronaSize);
        l.f32(e.shadowSize);
        l.u8(e.showMode);
        l.read(e.rest, 59);
    }
    g.effects = std::move(list);
    return true;
}

bool readGeometry(CByteReader &list, int number, TDFFGeometry &g)
{
    Header h;
    CByteReader geometry, st;
    quint32 structVersion = 0;
    if (!header(list, h) || !body(list, h, geometry) || !structChunk(geometry, st, &structVersion))
        return cut("geometry");
    if (!st.u32(g.format) || !st.u32(g.triangleCount) || !st.u32(g.vertexCount) ||
        !st.u32(g.morphTargetCount))
        return cut("geometry struct");

    // Libraries before 3.4 store the lighting words here; 3.4 and later (0x1003, 0x1400,
    // 0x1803 stamps) moved them to the materials.
    const bool lighting = (structVersion >> 16) < 0x1000;
    // From 3.4 on the third byte counts the texture coordinate sets.
    qint64 uvSets = (g.format >> 16) & 0xFF;
    // When that byte is zero the flag bits decide: format 0x84 has bit 0x80, which is tested
    // first, so two sets are assumed.
    if (uvSets == 0) uvSets = (g.format & 0x80) ? 2 : (g.format & 0x04) ? 1 : 0;
    const qint64 vertices = g.vertexCount;
    // Every byte the struct's arrays take, summed before any is read: 12 for lighting, 4 per
    // vertex prelit, 8 per vertex per UV set, 8 per triangle, 24 for the sphere and two flag
    // words, 12 per vertex each for positions and normals. 100 vertices, 50 triangles, one UV set,
    // no lighting, prelit or normals: 800 + 400 + 24 + 1200 = 2424 bytes.
    const qint64 need = (lighting ? 12 : 0) + ((g.format & 0x08) ? vertices * 4 : 0) +
                        uvSets * vertices * 8 + qint64(g.triangleCount) * 8 + 24 + vertices * 12 +
                        ((g.format & 0x10) ? vertices * 12 : 0);
    if (need > st.remaining())
        return fail(QStringLiteral("Geometry %1: %2 vertices and %3 triangles do not fit its "
                                   "%4-byte struct\n")
                        .arg(number)
                        .arg(g.vertexCount)
                        .arg(g.triangleCount)
                        .arg(st.size()));
    if (lighting) st.f32s(g.lighting, 3);
    if (g.format & 0x08) readBytes(st, g.prelit, vertices * 4);
    if (uvSets > 0) {
        readFloats(st, g.uv, vertices * 2);
        st.skip((uvSets - 1) * vertices * 8); // drawing uses the first set
    }
    // Triangles are kept as their raw 8-byte records, not parsed here.
    g.triangles.resize(int(qint64(g.triangleCount) * 8));
    st.read(g.triangles.data(), g.triangles.size());
    st.f32s(g.sphere, 4);
    st.u32(g.hasPositions);
    st.u32(g.hasNormals);
    readFloats(st, g.positions, vertices * 3);
    if (g.format & 0x10) readFloats(st, g.normals, vertices * 3);
    // The reads above do not stop on a failure but mark st failed; any such failure rejects the
    // geometry here.
    if (st.failed()) return cut("geometry struct");

    if (!readMaterialList(geometry, number, g)) return false;

    CByteReader extension, mesh;
    if (!header(geometry, h) || !body(geometry, h, extension)) return cut("geometry extension");
    // The bin mesh must be the first plug-in in the extension.
    if (!header(extension, h) || h.type != kBinMesh)
        return fail(QStringLiteral("MaterialSplit Not Found\n"));
    if (!body(extension, h, mesh)) return cut("bin mesh");
    if (!readBinMesh(mesh, number, g)) return false;

    // Night colours and 2DFX follow the bin mesh among the other plug-ins, in any order.
    bool night = false, effects = false;
    while (!extension.atEnd()) {
        CByteReader plugin;
        if (!header(extension, h) || !body(extension, h, plugin)) return cut("geometry extension");
        // Only the first chunk of each kind is read; later duplicates and unknown plug-ins are
        // passed over, since body() has already moved past them.
        if (h.type == kNightColours && !night) {
            quint32 ignored;
            if (!plugin.u32(ignored)) return cut("night colours");
            if (plugin.atEnd()) continue; // a chunk that holds no colours
            if (vertices * 4 > plugin.remaining())
                return fail(QStringLiteral("Geometry %1: night colours for %2 vertices do not "
                                           "fit their chunk\n")
                                .arg(number)
                                .arg(g.vertexCount));
            readBytes(plugin, g.nightColours, vertices * 4);
            night = true;
        } else if (h.type == kEffects && !effects) {
            if (!readEffects(plugin, number, g)) return false;
            effects = true;
        }
    }
    // Bit 1 marks night colours and bit 2 marks 2DFX, so a geometry with both gets 3.
    g.extras = (night ? 1 : 0) | (effects ? 2 : 0);
    return true;
}

bool readFrames(CByteReader &clump, TDFFClump &c)
{
    Header h;
    if (!header(clump, h)) return cut("clump");
    if (h.type != kFrameList) return fail(QStringLiteral("rwFramelist not found\n"));
    CByteReader list, st;
    auto frames = std::make_unique<TDFFFrameList>();
    if (!body(clump, h, list) || !structChunk(list, st) || !st.u32(frames->count))
        return cut("frame list");
    // Each frame takes 56 bytes (nine rotation and three position floats, then parent and flags),
    // so the reads in the loop below cannot run short.
    if (qint64(frames->count) * 56 > st.remaining())
        return fail(QStringLiteral("%1 frames do not fit the frame list\n").arg(frames->count));
    frames->frames.resize(frames->count);
    // Names are sized to the frame count, so a frame left unnamed keeps an empty name.
    frames->names.resize(int(frames->count));
    for (TDFFFrame &f : frames->frames) {
        st.f32s(f.rotation, 9);
        st.f32s(f.position, 3);
        st.i32(f.parent);
        st.u32(f.flags);
    }
    if (!header(list, h)) return cut("frame list");
    if (h.type != kExtension) return fail(QStringLiteral("Frame Extension not found\n"));
    // One extension per frame, the first one just read; an empty one ends the naming.
    for (quint32 i = 0; i < frames->count; ++i) {
        // On the first pass h is still the extension header that was checked above.
        if (i > 0 && !header(list, h)) break;
        if (h.size == 0) break;
        CByteReader extension, name;
        if (!body(list, h, extension)) return cut("frame extension");
        // A frame whose extension has no name chunk keeps its empty name; names are cut to 31
        // characters.
        if (extension.findChunk(kFrameName, name)) frames->names[int(i)] = chunkText(name, 31);
    }
    c.frameList = std::move(frames);
    return true;
}

} // namespace

CDFFModel::CDFFModel(const QString &folder, CTXDCache *cache, QVector<CIMGArchive *> *archives)
    : cache(cache), archives(archives), folder(folder), showTextures(true), showAlpha(true)
{
}

CDFFModel::CDFFModel(CDFFModel &&other) noexcept
{
    *this = std::move(other);
}

// Copies every member through copy assignment, then clears the source's tree, its two list ids and
// its loaded flag, so the moved-from model holds none of them.
CDFFModel &CDFFModel::operator=(CDFFModel &&other) noexcept
{
    if (this == &other) return *this;
    *this = static_cast<const CDFFModel &>(other);
    other.clump.reset();
    other.displayList = 0;
    other.coronaList = 0;
    other.loaded = false;
    return *this;
}

CDFFModel::Read CDFFModel::readClump(CByteReader &file, TDFFClump &c)
{
    Header h;
    // The comma writes cut's diagnostic, discards its false, and returns Failed.
    if (!header(file, h)) return cut("clump header"), Read::Failed;
    // A leading chunk of this type is skipped whole, and the next header must then be the clump.
    if (h.type == kLeadingChunk && (!file.skip(h.size) || !header(file, h)))
        return cut("clump header"), Read::Failed;
    if (h.type != kClump) {
        fail(QStringLiteral("rwClump not found\nSection Type %1\n").arg(h.type));
        return Read::Failed;
    }
    CByteReader clump, st;
    if (!body(file, h, clump)) return cut("clump"), Read::Failed;
    if (!structChunk(clump, st) || !st.u32(c.atomicCount)) return cut("clump struct"), Read::Failed;
    if (!readFrames(clump, c)) return Read::Failed;

    if (!header(clump, h)) return cut("clump"), Read::Failed;
    if (h.type != kGeometryList)
        return fail(QStringLiteral("Geometry List Not Found\n")), Read::Failed;
    CByteReader list;
    auto geometries = std::make_unique<TDFFGeometryList>();
    if (!body(clump, h, list) || !structChunk(list, st) || !st.u32(geometries->count))
        return cut("geometry list"), Read::Failed;
    // Stored so that geometryCount reports 0; parseData keeps this tree but leaves extents and
    // loaded as they were.
    if (geometries->count == 0) {
        c.geometryList = std::move(geometries);
        return Read::Empty;
    }
    // Each geometry needs at least its 12-byte header, so an impossible count is refused before
    // the resize.
    if (qint64(geometries->count) * 12 > list.remaining()) {
        fail(QStringLiteral("%1 geometries do not fit the geometry list\n").arg(geometries->count));
        return Read::Failed;
    }
    geometries->geometries.resize(geometries->count);
    for (quint32 i = 0; i < geometries->count; ++i)
        if (!readGeometry(list, int(i + 1), geometries->geometries[i])) return Read::Failed;
    c.geometryList = std::move(geometries);
    return Read::Whole;
}

bool CDFFModel::load(const QString &name)
{
    qint64 entryBytes = 0;
    FILE *stream = archives ? openFromArchives(*archives, name, &entryBytes) : nullptr;
    if (!stream) {
        writeDiagnostic(QStringLiteral("File not found ") + name + QStringLiteral("\n"));
        return false;
    }
    return parse(stream, entryBytes);
}

bool CDFFModel::loadFile(const QString &path)
{
    FILE *stream = std::fopen(QFile::encodeName(GameFiles::resolve(path)).constData(), "rb");
    if (!stream) {
        writeDiagnostic(QStringLiteral("Cannot Open File\n"));
        return false;
    }
    return parse(stream, -1);
}

bool CDFFModel::parse(FILE *stream, qint64 entryBytes)
{
    QByteArray bytes;
    if (!readEntryBytes(stream, entryBytes, bytes)) {
        writeDiagnostic(QStringLiteral("Cannot read the model data\n"));
        return false;
    }
    return parseData(bytes);
}

bool CDFFModel::parseData(const QByteArray &bytes)
{
    CByteReader file(bytes);
    auto tree = std::make_shared<TDFFClump>();
    const Read read = readClump(file, *tree);
    if (read == Read::Failed) return false; // the partial tree goes with `tree`
    clump = tree;
    if (read == Read::Empty) return true;

    // Read::Whole means the count was nonzero, so front() exists.
    const TDFFGeometry &first = tree->geometryList->geometries.front();
    // Six running values kept apart, so that they stay in registers.
    float loX = 0, loY = 0, loZ = 0, hiX = 0, hiY = 0, hiZ = 0;
    // With no vertices the extents stay zero.
    if (first.vertexCount > 0) {
        const float *p = first.positions.data();
        loX = hiX = p[0];
        loY = hiY = p[1];
        loZ = hiZ = p[2];
        for (quint32 v = 1; v < first.vertexCount; ++v) {
            p += 3;
            loX = std::min(loX, p[0]);
            hiX = std::max(hiX, p[0]);
            loY = std::min(loY, p[1]);
            hiY = std::max(hiY, p[1]);
            loZ = std::min(loZ, p[2]);
            hiZ = std::max(hiZ, p[2]);
        }
    }
    // Extents are the box size along each axis: x from -2 to 3 gives 5.
    extents[0] = hiX - loX;
    extents[1] = hiY - loY;
    extents[2] = hiZ - loZ;
    loaded = true;
    return true;
}

int CDFFModel::geometryCount() const
{
    return clump && clump->geometryList ? int(clump->geometryList->geometries.size()) : 0;
}

const TDFFGeometry *CDFFModel::geometry(int number) const
{
    // Numbers run from 1 to the count; 0, a negative number or one past the count gives nullptr.
    if (number < 1 || number > geometryCount()) return nullptr;
    return &clump->geometryList->geometries[size_t(number - 1)];
}

TChunkHeader CDFFModel::readChunkHeader(FILE *stream)
{
    return CTXDCache::readChunkHeader(stream);
}

qint64 CDFFModel::fileSize(int fd)
{
    return CTXDCache::fileSize(fd);
}

// Reverses the four bytes in place through the unsigned overload and returns the result.
int CDFFModel::swap32(int *value)
{
    *value = int(swap32(reinterpret_cast<unsigned *>(value)));
    return *value;
}

unsigned CDFFModel::swap32(unsigned *value)
{
    // The bytes are reversed: 0x11223344 becomes 0x44332211.
    const unsigned v = *value;
    *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return *value;
}

short CDFFModel::swap16(short *value)
{
    // The two bytes trade places: 0x1122 becomes 0x2211.
    const unsigned short v = static_cast<unsigned short>(*value);
    *value = short((v >> 8) | ((v & 0xFF) << 8));
    return *value;
}
