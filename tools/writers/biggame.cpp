/*
 * Writes a synthetic installation whose every size follows from one scale factor. writeBigGame
 * fills a Layout of counts, then writes one IDE and one IPL text file per section, a version-2
 * gta3.img of texture dictionaries, models and two binary placement streams per IPL file, a
 * gta.dat listing the text files, and two loose dictionaries. Layout's mappings from definition to
 * model, dictionary and id are shared by modelEntry, ideText and filePlacements, so names and ids
 * agree across files. Each Random is seeded from an index, so one scale always gives the same
 * bytes, and TBigGameCounts is accumulated as files are written.
 */
#include "biggame.h"

#include "bytes.h"
#include "dffwriter.h"
#include "imgwriter.h"
#include "iplstream.h"
#include "txdwriter.h"

#include <QVector>
#include <cmath>

namespace {

// Used by both modelEntry and dictionaryEntry, so the texture names a model asks for exist in its
// dictionary.
constexpr int kTexturesPerDictionary = 4;
constexpr int kMaterialsPerModel = 3;
// Each IPL file's non-text placements are split over this many archive streams.
constexpr int kStreamsPerFile = 2;
constexpr double kMapSize = 6000; // the map runs from -3000 to 3000 on x and y

// A small deterministic generator, so that a scale always writes the same bytes.
class Random
{
public:
    // The seed is multiplied and offset before use; equal seeds always give equal sequences.
    explicit Random(quint32 seed) : m_state(seed * 2654435761u + 12345u) {}
    quint32 next()
    {
        // A 32-bit linear congruential step that wraps modulo 2^32 through unsigned overflow; the
        // low 8 bits are dropped, leaving a 24-bit result.
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // A value in [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * double(next() % 65536) / 65536; }

private:
    quint32 m_state;
};

int scaled(double base, double scale, int least)
{
    // Rounds base * scale to the nearest integer and lifts it to least: scaled(50, 0.5, 1) = 25,
    // scaled(50, 0.001, 1) = 1.
    return qMax(least, int(std::lround(base * scale)));
}

// The layout of one installation: which definition uses which model, dictionary and section.
struct Layout
{
    // Filled by writeBigGame before any mapping is used; models, ideFiles and iplFiles must not be
    // 0, since they divide.
    int ideFiles = 0, iplFiles = 0, definitions = 0, models = 0, dictionaries = 0, placements = 0;

    // Every tenth model, those ending in 9, is a LOD model.
    bool isLodModel(int m) const { return m % 10 == 9; }
    // Definitions cycle through the models, so with at least as many definitions as models each
    // model is used.
    int modelOf(int def) const { return def % models; }
    // Spreads models evenly and in order over the dictionaries, in 64-bit so the product cannot
    // overflow; with 15600 models and 300 dictionaries, models 0 to 51 use dictionary 0.
    int dictionaryOf(int model) const { return int(qint64(model) * dictionaries / models); }
    bool isTimed(int def) const { return def % 20 == 7; }
    bool isLod(int def) const { return isLodModel(modelOf(def)); }
    quint32 idOf(int def) const { return quint32(1000 + def); }
    // Cuts the definitions into ideFiles nearly equal runs; firstDefinition(ideFiles) equals
    // definitions, so the last file ends exactly at the total. firstPlacement does the same for
    // placements.
    int firstDefinition(int file) const { return int(qint64(definitions) * file / ideFiles); }
    int firstPlacement(int file) const { return int(qint64(placements) * file / iplFiles); }

    QByteArray modelName(int m) const
    {
        return (isLodModel(m) ? "lodbig" : "big") + QByteArray::number(m);
    }
    QByteArray dictionaryName(int d) const { return "bigtex" + QByteArray::number(d); }
    QByteArray textureName(int d, int k) const
    {
        return "bt" + QByteArray::number(d) + "_" + QByteArray::number(k);
    }
    QByteArray fileStem(int file) const
    {
        // Pads to two digits, as big00 or big07; numbers of 100 and above keep all their digits.
        return "big" + QByteArray::number(file).rightJustified(2, '0');
    }
};

// Boxes scattered over a block, split by material; LOD models are a few large boxes.
QByteArray modelEntry(const Layout &layout, int m, qint64 &triangles)
{
    // Seeded by the model number alone, so a model's boxes never depend on any other model.
    Random random(quint32(m) + 1);
    const bool lod = layout.isLodModel(m);
    // LOD models get 4 large boxes, the rest 12 to 28 small ones.
    const int boxes = lod ? 4 : 12 + (m * 7) % 17;
    const int d = layout.dictionaryOf(m);
    DffWriter::Geometry g;
    g.format = 0x02 | 0x04 | 0x08 | 0x10 | 0x01;
    for (int k = 0; k < kMaterialsPerModel; ++k) {
        DffWriter::Material material;
        // Three materials from the model's own dictionary, offset by the model number so
        // neighbouring models start on different textures.
        material.texture = layout.textureName(d, (m + k) % kTexturesPerDictionary);
        g.materials.append(material);
        DffWriter::Split split;
        split.material = quint32(k);
        g.splits.append(split);
    }
    const quint8 colour[4] = {quint8(120 + m % 100), quint8(130 + m % 90), 140, 255};
    // Bounds start inverted so the first box sets them.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int b = 0; b < boxes; ++b) {
        const float size = float(lod ? random.range(8, 15) : random.range(1, 6));
        const float c[3] = {float(random.range(-15, 15)), float(random.range(-15, 15)),
                            float(random.range(0, 30))};
        const float boxLo[3] = {c[0] - size, c[1] - size, c[2]};
        // Each box is a cube of side 2 * size standing at height c[2].
        const float boxHi[3] = {c[0] + size, c[1] + size, c[2] + 2 * size};
        const DffWriter::Geometry part = DffWriter::box(boxLo, boxHi, QByteArray(), colour);
        // Positions hold three floats per vertex, so this is the vertex count so far, added to
        // every box index to point into the merged arrays.
        const quint32 base = quint32(g.positions.size() / 3);
        g.positions += part.positions;
        g.normals += part.normals;
        g.uv += part.uv;
        g.prelit += part.prelit;
        for (quint32 v : part.splits[0].indices)
            g.splits[b % kMaterialsPerModel].indices.append(base + v);
        // Counts each three indices as one triangle, the total makebig prints.
        triangles += part.splits[0].indices.size() / 3;
        for (int k = 0; k < 3; ++k) {
            lo[k] = qMin(lo[k], boxLo[k]);
            hi[k] = qMax(hi[k], boxHi[k]);
        }
    }
    float radius2 = 0;
    for (int k = 0; k < 3; ++k) {
        g.sphere[k] = (lo[k] + hi[k]) / 2;
        radius2 += (hi[k] - g.sphere[k]) * (hi[k] - g.sphere[k]);
    }
    // The bounding sphere is centred on the box around all boxes, with that box's half-diagonal as
    // radius.
    g.sphere[3] = std::sqrt(radius2);
    DffWriter::Clump clump;
    clump.frames[0].name = layout.modelName(m);
    clump.geometries = {g};
    return DffWriter::clump(clump);
}

QByteArray dictionaryEntry(const Layout &layout, int d)
{
    QList<TxdWriter::Texture> textures;
    for (int k = 0; k < kTexturesPerDictionary; ++k) {
        // Colours vary with dictionary and slot; names come from textureName, matching what
        // modelEntry asks for.
        const TxdWriter::Rgba colour = {quint8(40 + (d * 13 + k * 50) % 200),
                                        quint8(60 + (d * 7) % 180), quint8(80 + k * 40), 255};
        textures << TxdWriter::dxt1(layout.textureName(d, k), 64, 64, colour, false);
    }
    return TxdWriter::dictionary(textures);
}

QByteArray ideText(const Layout &layout, int file, TBigGameCounts &counts)
{
    QByteArray objs, tobj;
    for (int i = layout.firstDefinition(file); i < layout.firstDefinition(file + 1); ++i) {
        const int m = layout.modelOf(i);
        // LOD definitions get a draw distance of 1500, others 100 to 299 depending on the model.
        const int distance = layout.isLod(i) ? 1500 : 100 + (m * 37) % 200;
        QByteArray line = QByteArray::number(layout.idOf(i)) + ", " + layout.modelName(m) + ", " +
                          layout.dictionaryName(layout.dictionaryOf(m)) + ", " +
                          QByteArray::number(distance) + ", 0";
        if (layout.isTimed(i)) {
            // The trailing pair alternates every 20 definitions: definition 7 gets ", 6, 20" and
            // definition 27 gets ", 20, 6".
            line += (i / 20) % 2 ? ", 20, 6" : ", 6, 20";
            tobj += line + "\n";
            ++counts.timedDefinitions;
        } else {
            objs += line + "\n";
        }
        if (layout.isLod(i)) ++counts.lodDefinitions;
        ++counts.definitions;
    }
    // Both sections are always written, even when empty.
    return "# Synthetic definitions\nobjs\n" + objs + "end\ntobj\n" + tobj + "end\n";
}

struct Placement
{
    int def = 0;
    double x = 0, y = 0, z = 0, angle = 0;
    // -1 means no LOD; otherwise the index of a placement earlier in the same file's list.
    int lod = -1;
};

// One IPL file's placements: LOD placements first in the text, then high-detail ones; the
// first high-detail placements of the streams stand where the LODs stand and point at them,
// all but a tenth of the LODs being someone's LOD.
QList<Placement> filePlacements(const Layout &layout, int file, const QVector<int> &regular,
                                int &textCount)
{
    // IPL file f takes the definitions of IDE file f % ideFiles; with equal counts of each, that
    // is the IDE of the same number.
    QVector<int> lods, own;
    for (int i = layout.firstDefinition(file % layout.ideFiles);
         i < layout.firstDefinition(file % layout.ideFiles + 1); ++i)
        (layout.isLod(i) ? lods : own).append(i);
    // A file whose definitions are all LOD falls back to every non-LOD definition.
    if (own.isEmpty()) own = regular;

    const int count = layout.firstPlacement(file + 1) - layout.firstPlacement(file);
    // With 1000 placements: 400 go in text, lodCount is min(400, 100) = 100 LOD placements, and
    // linked = 90 of them get a high-detail partner.
    textCount = count * 2 / 5;
    const int lodCount = lods.isEmpty() ? 0 : qMin(textCount, count / 10);
    const int linked = lodCount * 9 / 10;

    // Files sit on a square grid; 50 files give 8 x 8 tiles of 750 units, and file 10 is at column
    // 2, row 1, its tile starting at x -1500, y -2250.
    const int grid = int(std::ceil(std::sqrt(double(layout.iplFiles))));
    const double tile = kMapSize / grid;
    const double left = -kMapSize / 2 + (file % grid) * tile;
    const double bottom = -kMapSize / 2 + (file / grid) * tile;
    Random random(quint32(file) * 7919u + 3);

    QList<Placement> out;
    int high = 0; // high-detail placements so far
    for (int j = 0; j < count; ++j) {
        Placement p;
        p.x = left + random.range(0, tile);
        p.y = bottom + random.range(0, tile);
        p.z = random.range(0, 50);
        // All four random values are drawn for every placement, even when a link later overwrites
        // the position, so the sequence never depends on linking.
        p.angle = random.range(0, 6.283185307179586);
        if (j < lodCount) {
            p.def = lods[j % lods.size()];
        } else {
            // Mostly the file's own definitions, now and then one from anywhere.
            p.def = high % 7 == 6 ? regular[(high * 7919 + file * 31) % regular.size()]
                                  : own[high % own.size()];
            const int link = j - textCount;
            // Since link < linked <= lodCount <= textCount <= j, out[link] already exists and is
            // one of the LOD placements.
            if (link >= 0 && link < linked) {
                p.lod = link;
                p.x = out[link].x;
                p.y = out[link].y;
                p.z = out[link].z;
            }
            ++high;
        }
        out.append(p);
    }
    return out;
}

QByteArray instLine(const Layout &layout, const Placement &p)
{
    // The angle becomes the z and w parts of a rotation quaternion, sin and cos of half the angle;
    // an angle of pi gives 0, 0, 1.000000, 0.000000.
    return QByteArray::number(layout.idOf(p.def)) + ", " + layout.modelName(layout.modelOf(p.def)) +
           ", 0, " + QByteArray::number(p.x, 'f', 4) + ", " + QByteArray::number(p.y, 'f', 4) +
           ", " + QByteArray::number(p.z, 'f', 4) + ", 0, 0, " +
           QByteArray::number(std::sin(p.angle / 2), 'f', 6) + ", " +
           QByteArray::number(std::cos(p.angle / 2), 'f', 6) + ", " + QByteArray::number(p.lod) +
           "\n";
}

IplStreamWriter::Record streamRecord(const Layout &layout, const Placement &p)
{
    IplStreamWriter::Record r;
    // The same values as instLine, as floats, so text and stream placements describe position and
    // rotation the same way.
    r.x = float(p.x);
    r.y = float(p.y);
    r.z = float(p.z);
    r.rz = float(std::sin(p.angle / 2));
    r.rw = float(std::cos(p.angle / 2));
    r.id = qint32(layout.idOf(p.def));
    r.lod = p.lod;
    return r;
}

} // namespace

bool writeBigGame(const QString &folder, double scale, TBigGameCounts *countsOut)
{
    Layout layout;
    // At scale 1: 50 IDE and 50 IPL files, 300 dictionaries, 20000 definitions, 50000 placements,
    // 100 streams and 16000 - 300 - 100 = 15600 models, making 16000 archive entries.
    layout.ideFiles = layout.iplFiles = scaled(50, scale, 1);
    layout.dictionaries = scaled(300, scale, 1);
    // At least ten definitions and ten placements per file, whatever the scale.
    layout.definitions = scaled(20000, scale, layout.ideFiles * 10);
    layout.placements = scaled(50000, scale, layout.iplFiles * 10);
    const int streams = layout.iplFiles * kStreamsPerFile;
    layout.models =
        qBound(1, scaled(16000, scale, 1) - layout.dictionaries - streams, layout.definitions);

    TBigGameCounts counts;
    counts.ideFiles = layout.ideFiles;
    counts.iplFiles = layout.iplFiles;
    counts.models = layout.models;
    counts.dictionaries = layout.dictionaries;
    counts.streams = streams;
    counts.archiveEntries = layout.models + layout.dictionaries + streams;

    bool ok = true;
    QByteArray dataList = "# Synthetic San Andreas installation\n\n";
    for (int f = 0; f < layout.ideFiles; ++f) {
        const QByteArray stem = layout.fileStem(f);
        dataList += "IDE DATA\\MAPS\\BIG\\" + stem.toUpper() + ".IDE\n";
        // The write comes before && ok, so each file is still written after an earlier failure.
        ok = Bytes::writeFile(folder + "/data/maps/big/" + stem + ".ide",
                              ideText(layout, f, counts)) &&
             ok;
    }
    dataList += "\n";

    QVector<int> regular;
    // Definition 0 always maps to model 0, which is not a LOD model, so regular is never empty.
    for (int i = 0; i < layout.definitions; ++i)
        if (!layout.isLod(i)) regular.append(i);

    QList<ImgWriter::Entry> entries;
    entries.reserve(counts.archiveEntries);
    // Archive order: dictionaries, then models, then each IPL file's streams.
    for (int d = 0; d < layout.dictionaries; ++d)
        entries.append({layout.dictionaryName(d) + ".txd", dictionaryEntry(layout, d), -1, -1});
    for (int m = 0; m < layout.models; ++m)
        entries.append(
            {layout.modelName(m) + ".dff", modelEntry(layout, m, counts.modelTriangles), -1, -1});

    for (int f = 0; f < layout.iplFiles; ++f) {
        const QByteArray stem = layout.fileStem(f);
        dataList += "IPL DATA\\MAPS\\BIG\\" + stem.toUpper() + ".IPL\n";
        int textCount = 0;
        const QList<Placement> placements = filePlacements(layout, f, regular, textCount);
        QByteArray text = "# Synthetic placements\ninst\n";
        for (int j = 0; j < textCount; ++j)
            text += instLine(layout, placements[j]);
        text += "end\ncull\nend\npath\nend\n";
        ok = Bytes::writeFile(folder + "/data/maps/big/" + stem + ".ipl", text) && ok;
        counts.textPlacements += textCount;

        const int inStreams = placements.size() - textCount;
        for (int s = 0; s < kStreamsPerFile; ++s) {
            QList<IplStreamWriter::Record> records;
            // Splits the stream part into halves: 600 placements give indices textCount to
            // textCount + 300 and textCount + 300 to textCount + 600.
            const int from = textCount + inStreams * s / kStreamsPerFile;
            const int to = textCount + inStreams * (s + 1) / kStreamsPerFile;
            for (int j = from; j < to; ++j)
                records.append(streamRecord(layout, placements[j]));
            counts.streamPlacements += records.size();
            entries.append({stem + "_stream" + QByteArray::number(s) + ".ipl",
                            IplStreamWriter::stream(records), -1, -1});
        }
    }

    ok = Bytes::writeFile(folder + "/models/gta3.img", ImgWriter::version2(entries)) && ok;
    // Releases the entries' data once the archive is written.
    entries.clear();
    ok = Bytes::writeFile(folder + "/data/gta.dat", dataList) && ok;
    // generic.txd and particle.txd are written as loose files under models, outside the archive.
    ok = Bytes::writeFile(folder + "/models/generic.txd",
                          TxdWriter::dictionary(
                              {TxdWriter::dxt1("black", 16, 16, {0, 0, 0, 255}, false),
                               TxdWriter::dxt1("white", 16, 16, {255, 255, 255, 255}, false)})) &&
         ok;
    ok = Bytes::writeFile(folder + "/models/particle.txd",
                          TxdWriter::dictionary({TxdWriter::rgba32("coronastar", 32, 32, 1,
                                                                   {255, 255, 255, 160})})) &&
         ok;
    // countsOut may be null; the counts are then only used internally.
    if (countsOut) *countsOut = counts;
    return ok;
}
