/*
 * Tests the DFF reader against clumps that DffWriter builds in memory: each test describes a
 * Clump, turns it into bytes with DffWriter::clump, parses them with parseData and checks the tree
 * read back. The helpers build one textured box geometry with white colours and 2DFX entries of a
 * chosen type. Data-driven tests cover RenderWare versions, the order of geometry plugins and
 * damaged counts; the others cut every prefix of a model, load from an IMG archive and from a
 * loose file, and check that copies of a model share one parsed tree until the last holder
 * releases it.
 */
#include "dffmodel.h"
#include "dffwriter.h"
#include "imgarchive.h"
#include "imgwriter.h"
#include "testmain.h"
#include "testsupport.h"

using DffWriter::Clump;
using DffWriter::Geometry;
// Registered so a whole Clump can be a column of damagedModels_data.
Q_DECLARE_METATYPE(DffWriter::Clump)

namespace {

// Opaque white RGBA, the colour of every box.
const quint8 white[4] = {255, 255, 255, 255};

// The box runs from x0 to x1 in x, -1 to 1 in y and -2 to 2 in z, so box(-5, 7) measures 12 by 2
// by 4, the extents materialsAndExtents expects.
Geometry box(float x0, float x1, const QByteArray &texture = "wall")
{
    const float lo[3] = {x0, -1, -2}, hi[3] = {x1, 1, 2};
    return DffWriter::box(lo, hi, texture, white);
}

// One box from x -5 to 7, the minimal clump nearly every test starts from; San Andreas unless
// another version is given.
Clump oneBox(quint32 version = DffWriter::SanAndreas)
{
    Clump c;
    c.version = version;
    c.geometries = {box(-5, 7)};
    return c;
}

// Type 0 is the light entry; any other type carries 32 bytes of otherData instead, and
// nightColoursAndEffects expects such an entry to read zero in the light's colour, far clip and
// corona fields.
DffWriter::Effect light(quint32 type = 0)
{
    DffWriter::Effect e;
    e.position[0] = 1;
    e.position[1] = 2;
    e.position[2] = 3;
    e.type = type;
    e.colour[0] = 200;
    e.coronaSize = 1.5f;
    if (type != 0) e.otherData = QByteArray(32, 'x');
    return e;
}

} // namespace

class TestDFFModel : public QObject
{
    Q_OBJECT
private slots:
    void versions_data();
    void versions();
    void leadingAndWrongFirstChunk();
    void frameNames();
    void nightColoursAndEffects_data();
    void nightColoursAndEffects();
    void materialsAndExtents();
    void emptyGeometryList();
    void damagedModels_data();
    void damagedModels();
    void everyTruncationFails();
    void loadsFromArchive();
    void copiesShareTheTree();
};

// A structVersion of -1 leaves the geometry at the clump's version; any other value gives the
// geometry struct another version than its clump, such as a Vice City clump holding a GTA III
// geometry.
void TestDFFModel::versions_data()
{
    QTest::addColumn<quint32>("clumpVersion");
    QTest::addColumn<qint64>("structVersion");
    QTest::newRow("GTA III, lighting bytes") << DffWriter::GTA3 << qint64(-1);
    QTest::newRow("Vice City") << DffWriter::ViceCity << qint64(-1);
    QTest::newRow("San Andreas") << DffWriter::SanAndreas << qint64(-1);
    QTest::newRow("RenderWare 3.5, class 1 without lighting")
        << DffWriter::SanAndreas35 << qint64(-1);
    QTest::newRow("class 1 clump, 0x0C02 geometry")
        << DffWriter::ViceCity << qint64(DffWriter::GTA3);
    QTest::newRow("class 1 clump, 0x1003 geometry")
        << DffWriter::GTA3 << qint64(DffWriter::ViceCity);
}

void TestDFFModel::versions()
{
    QFETCH(quint32, clumpVersion);
    QFETCH(qint64, structVersion);
    Clump c = oneBox(clumpVersion);
    c.geometries[0].structVersion = structVersion;
    CDFFModel model("", nullptr, nullptr);
    QVERIFY(model.parseData(DffWriter::clump(c)));
    QVERIFY(model.loaded);
    const TDFFGeometry *g = model.geometry(1);
    QVERIFY(g);
    // The box has 24 vertices; the checks of the first position, UV, prelit byte, normal and
    // bounding sphere would all move if the reader took a lighting block it should not, or skipped
    // one it should.
    QCOMPARE(g->vertexCount, 24u);
    QCOMPARE(g->positions[0], -5.f); // a misread lighting block would shift every array
    QCOMPARE(g->uv[2], 1.f);
    QCOMPARE(int(g->prelit[3]), 255);
    QCOMPARE(g->normals[0], -1.f);
    QCOMPARE(g->sphere[0], 1.f);
    QCOMPARE(g->materialList->materials[0].texture->name, QString("wall"));
}

// A chunk before the clump is passed over; the second model's first byte is set to 0x16, which is
// 22, so the reader reports section type 22 on the error stream and leaves nothing loaded.
void TestDFFModel::leadingAndWrongFirstChunk()
{
    Clump c = oneBox();
    c.leadingChunk = true;
    CDFFModel model("", nullptr, nullptr);
    QVERIFY(model.parseData(DffWriter::clump(c)));

    QByteArray notAClump = DffWriter::clump(oneBox());
    notAClump[0] = 0x16;
    CDFFModel other("", nullptr, nullptr);
    StderrCapture err;
    QVERIFY(!other.parseData(notAClump));
    QCOMPARE(err.text(), QString("rwClump not found\nSection Type 22\n"));
    QVERIFY(!other.loaded);
    QVERIFY(!other.clump);
}

// Frame 2's 40-character name reads back cut to 31 characters; frame 3 has an empty extension, and
// the expected names show that it and frame 4 after it read empty even though frame 4 was named.
void TestDFFModel::frameNames()
{
    Clump c = oneBox();
    DffWriter::Frame f;
    c.frames = {f, f, f, f, f};
    c.frames[0].name = "root";
    c.frames[1].name = "wheel_lf_dummy";
    c.frames[1].animPlugin = true;
    c.frames[2].name = QByteArray(40, 'n');
    c.frames[3].emptyExtension = true;
    c.frames[4].name = "after";
    CDFFModel model("", nullptr, nullptr);
    QVERIFY(model.parseData(DffWriter::clump(c)));
    const TDFFFrameList &frames = *model.clump->frameList;
    QCOMPARE(frames.count, 5u);
    QCOMPARE(frames.names, (QVector<QString>{"root", "wheel_lf_dummy", QString(31, 'n'), "", ""}));

    // With the root's extension empty as well, every one of the five names reads empty.
    c.frames[0].emptyExtension = true;
    CDFFModel unnamed("", nullptr, nullptr);
    QVERIFY(unnamed.parseData(DffWriter::clump(c)));
    QCOMPARE(unnamed.clump->frameList->names, (QVector<QString>{"", "", "", "", ""}));
}

// The columns say whether night colours and 2DFX entries are written, whether another plugin comes
// first and whether the 2DFX come before the night colours; extras reads 1 with night colours
// alone, 2 with 2DFX alone and 3 with both, whatever the order.
void TestDFFModel::nightColoursAndEffects_data()
{
    QTest::addColumn<bool>("night");
    QTest::addColumn<bool>("effects");
    QTest::addColumn<bool>("otherFirst");
    QTest::addColumn<bool>("effectsFirst");
    QTest::addColumn<int>("extras");
    QTest::newRow("night, 2DFX") << true << true << false << false << 3;
    QTest::newRow("other, night, 2DFX") << true << true << true << false << 3;
    QTest::newRow("night only") << true << false << false << false << 1;
    QTest::newRow("2DFX right after the bin mesh") << false << true << false << false << 2;
    QTest::newRow("other, 2DFX") << false << true << true << false << 2;
    QTest::newRow("2DFX, night") << true << true << false << true << 3;
    QTest::newRow("neither") << false << false << true << false << 0;
}

void TestDFFModel::nightColoursAndEffects()
{
    QFETCH(bool, night);
    QFETCH(bool, effects);
    QFETCH(bool, otherFirst);
    QFETCH(bool, effectsFirst);
    QFETCH(int, extras);
    Clump c = oneBox();
    Geometry &g = c.geometries[0];
    // 24 vertices of 4 bytes each make the 96 bytes read back as nightColours.
    if (night) g.night = QVector<quint8>(24 * 4, 7);
    if (effects) g.effects = {light(0), light(1)};
    g.otherPluginFirst = otherFirst;
    g.effectsBeforeNight = effectsFirst;
    CDFFModel model("", nullptr, nullptr);
    QVERIFY(model.parseData(DffWriter::clump(c)));
    const TDFFGeometry &read = *model.geometry(1);
    QCOMPARE(read.extras, extras);
    QCOMPARE(read.nightColours.size(), size_t(night ? 96 : 0));
    if (!effects) return;
    QCOMPARE(read.effects->count, 2u);
    const TDFF2DFXEntry &lamp = read.effects->entries[0];
    QCOMPARE(lamp.z, 3.f);
    QCOMPARE(int(lamp.colour[0]), 200);
    // The light entry reads a far clip of 100 and the texture "coronastar" at byte 4 of rest,
    // though light() sets neither.
    QCOMPARE(lamp.farClip, 100.f);
    QCOMPARE(lamp.coronaSize, 1.5f);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(lamp.rest) + 4), QByteArray("coronastar"));
    const TDFF2DFXEntry &other = read.effects->entries[1];
    QCOMPARE(other.type, 1u);
    QCOMPARE(other.farClip, 0.f);
    QCOMPARE(other.coronaSize, 0.f);
    QCOMPARE(int(other.colour[0]), 0);
}

// The first geometry gets a mask, a forced texture count of 2, a second material without a
// texture, an extra split of three indices on material 1 and strip mode; the second box spans 200
// in x, yet the extents expected are the first box's 12, 2 and 4.
void TestDFFModel::materialsAndExtents()
{
    Clump c;
    c.geometries = {box(-5, 7), box(-100, 100, "other")};
    Geometry &g = c.geometries[0];
    g.materials[0].mask = "wallm";
    g.materials[0].forcedTextureCount = 2;
    DffWriter::Material plain;
    g.materials.append(plain);
    g.splits.append(DffWriter::Split{1, {0, 1, 2}});
    g.strips = true;
    CDFFModel model("", nullptr, nullptr);
    QVERIFY(model.parseData(DffWriter::clump(c)));
    QCOMPARE(model.geometryCount(), 2);
    QCOMPARE(model.extents[0], 12.f);
    QCOMPARE(model.extents[1], 2.f);
    QCOMPARE(model.extents[2], 4.f);
    const TDFFGeometry &read = *model.geometry(1);
    QCOMPARE(read.materialList->count, 2u);
    const TDFFMaterial &textured = read.materialList->materials[0];
    QCOMPARE(textured.textureCount, 2u);
    QCOMPARE(textured.texture->name, QString("wall"));
    QCOMPARE(textured.texture->mask, QString("wallm"));
    QVERIFY(!read.materialList->materials[1].texture);
    // Flags 1 is what strip mode reads back as.
    QCOMPARE(read.binMesh->flags, 1u);
    QCOMPARE(read.binMesh->splitCount, 2u);
    QCOMPARE(read.binMesh->splits[1].material, 1u);
    // The index total is the first split's count plus the 3 indices of the added split.
    QCOMPARE(read.binMesh->indexCount, quint32(read.binMesh->splits[0].count + 3));
    QCOMPARE(model.geometry(2)->materialList->materials[0].texture->name, QString("other"));
    // Geometries are numbered from 1, so 0 and one past the count give null.
    QVERIFY(!model.geometry(0));
    QVERIFY(!model.geometry(3));
}

// A clump without geometries still parses true, but the model does not count as loaded.
void TestDFFModel::emptyGeometryList()
{
    Clump c;
    CDFFModel model("", nullptr, nullptr);
    QVERIFY(model.parseData(DffWriter::clump(c)));
    QVERIFY(!model.loaded);
    QCOMPARE(model.geometryCount(), 0);
}

void TestDFFModel::damagedModels_data()
{
    QTest::addColumn<Clump>("clump");
    QTest::addColumn<QString>("message");
    Clump c = oneBox();
    c.geometries[0].forcedVertexCount = 0x40000000; // x 12 overflows 32 bits
    // 0x40000000 is 2^30, and 2^30 times 12 is 3 times 2^32, which wraps to exactly 0 in 32 bits.
    QTest::newRow("huge vertex count") << c << "Geometry 1: 1073741824 vertices";
    c = oneBox();
    c.geometries[0].forcedTriangleCount = 0xFFFFFFFF;
    QTest::newRow("huge triangle count") << c << "4294967295 triangles do not fit";
    c = oneBox();
    c.forcedFrameCount = 0x10000000;
    QTest::newRow("huge frame count") << c << "268435456 frames do not fit the frame list";
    c = oneBox();
    c.forcedGeometryCount = 0x7FFFFFFF;
    QTest::newRow("huge geometry count") << c << "2147483647 geometries do not fit";
    c = oneBox();
    c.geometries[0].forcedMaterialCount = 0xFFFFFFF;
    QTest::newRow("huge material count") << c << "268435455 materials do not fit";
    c = oneBox();
    c.geometries[0].forcedSplitCount = 0x20000000;
    QTest::newRow("huge split count") << c << "536870912 splits do not fit";
    c = oneBox();
    // 24 vertices take indices 0 to 23, so 24 is one past the last.
    c.geometries[0].splits[0].indices[5] = 24;
    QTest::newRow("vertex index out of range") << c << "Geometry 1: split 1 names vertex 24 of 24";
    c = oneBox();
    // Two indices are bad; the message names the first, 30, and not the later 99.
    c.geometries[0].splits[0].indices[2] = 30;
    c.geometries[0].splits[0].indices[4] = 99;
    QTest::newRow("first index out of range named")
        << c << "Geometry 1: split 1 names vertex 30 of 24";
    c = oneBox();
    // The box has a single material, index 0, so material 1 is out of range.
    c.geometries[0].splits[0].material = 1;
    QTest::newRow("material out of range") << c << "Geometry 1: split 1 names material 1 of 1";
    c = oneBox();
    c.geometries[0].effects = {light()};
    c.geometries[0].forcedEffectCount = 0x08000000;
    QTest::newRow("huge 2DFX count") << c << "134217728 2DFX entries do not fit";
    c = oneBox();
    c.geometries[0].night = QVector<quint8>(96, 1);
    // The night block claims 10 vertices while the geometry has 24, and the message names the 24.
    c.geometries[0].forcedNightVertexCount = 10;
    QTest::newRow("night colours for fewer vertices") << c << "night colours for 24 vertices";
}

// Each damaged clump must fail, say its message on the error stream, and leave the model unloaded
// with no clump.
void TestDFFModel::damagedModels()
{
    QFETCH(Clump, clump);
    QFETCH(QString, message);
    CDFFModel model("", nullptr, nullptr);
    StderrCapture err;
    QVERIFY(!model.parseData(DffWriter::clump(clump)));
    const QString text = err.text();
    QVERIFY2(text.contains(message), qPrintable(text));
    QVERIFY(!model.loaded);
    QVERIFY(!model.clump);
}

// The model holds night colours, an effect and a frame name so that the cuts fall inside every
// kind of block; every prefix from 0 bytes to one short of the whole must fail, and the captured
// error stream must not stay empty.
void TestDFFModel::everyTruncationFails()
{
    Clump c = oneBox();
    c.geometries[0].night = QVector<quint8>(96, 1);
    c.geometries[0].effects = {light()};
    c.frames[0].name = "box";
    const QByteArray whole = DffWriter::clump(c);
    StderrCapture err;
    for (int n = 0; n < whole.size(); ++n) {
        CDFFModel model("", nullptr, nullptr);
        // A copy of exactly n bytes, so that reading past it is caught by the sanitizers too.
        const QByteArray prefix(whole.constData(), n);
        QVERIFY2(!model.parseData(prefix), qPrintable(QString::number(n)));
    }
    QVERIFY(!err.text().isEmpty());
}

void TestDFFModel::loadsFromArchive()
{
    TempGame game;
    // The archive stores the entry as Box.dff, and the model finds it when asked for box.dff.
    game.write("models/gta3.img", ImgWriter::version2({{"Box.dff", DffWriter::clump(oneBox())}}));
    QVector<CIMGArchive *> archives;
    QVERIFY(addArchive(archives, game.path() + "/models/gta3"));
    CDFFModel model(game.path(), nullptr, &archives);
    QVERIFY(model.load("box.dff"));
    QVERIFY(model.loaded);
    CDFFModel missing(game.path(), nullptr, &archives);
    {
        StderrCapture err;
        QVERIFY(!missing.load("nothing.dff"));
        QCOMPARE(err.text(), QString("File not found nothing.dff\n"));
    }
    game.write("loose.dff", DffWriter::clump(oneBox()));
    // A model built with no arguments starts with showTextures off and reads a file from disk by
    // path with loadFile.
    CDFFModel loose;
    QVERIFY(!loose.showTextures);
    QVERIFY(loose.loadFile(game.file("LOOSE.DFF")));
    {
        StderrCapture err;
        QVERIFY(!loose.loadFile(game.file("none.dff")));
        QCOMPARE(err.text(), QString("Cannot Open File\n"));
    }
    // The test deletes the archives that addArchive put into its vector.
    qDeleteAll(archives);
}

// The clump is shared: a weak pointer to it stays alive while any copy holds it and expires only
// when the last holder releases.
void TestDFFModel::copiesShareTheTree()
{
    auto model = std::make_unique<CDFFModel>("", nullptr, nullptr);
    QVERIFY(model->parseData(DffWriter::clump(oneBox())));
    CDFFModel copy = *model;
    std::weak_ptr<const TDFFClump> tree = model->clump;
    model->release(); // no lists yet, so no context is needed
    QVERIFY(!model->loaded);
    QVERIFY(!model->clump);
    model.reset();
    QVERIFY(!tree.expired());
    QCOMPARE(copy.geometry(1)->vertexCount, 24u);
    CDFFModel moved = std::move(copy);
    // Moving emptied the copy, so only moved still holds the tree, and releasing the moved-from
    // copy must leave it alone.
    copy.release();
    moved.release();
    QVERIFY(tree.expired());
}

TOLVANE_TEST_MAIN(TestDFFModel)
#include "tst_dffmodel.moc"
