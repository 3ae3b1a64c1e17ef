/*
 * Tests map loading through CIPLFile, CIDEFile and CGameData. Table-driven cases check which
 * placements computeVisibility draws for each game, draw mode, hour and draw distance, and in
 * which hours drawLight shows each flash type. A demo installation is written to a temporary
 * folder, and the tests check that a refresh loads every model and dictionary and that unloading
 * releases them. They also check that repeated refreshes neither grow the texture cache nor repeat
 * error messages. The private refresh helper runs every refresh step in a fixed order, and it only
 * touches files whose visible flag is set, so each test sets that flag first.
 */
#include "demogame.h"
#include "gamedata.h"
#include "gltestcontext.h"
#include "idefile.h"
#include "iplfile.h"
#include "testmain.h"
#include "testsupport.h"
#include "txdcache.h"

#include <QtOpenGL>

// Which placements the map draws, and the models and lights it loads for them.
class TestMapLoading : public QObject
{
    Q_OBJECT
private slots:
    void visibility_data();
    void visibility();
    void placementWithoutDefinitionKeepsFlag();
    void flashTable_data();
    void flashTable();
    void lightAlikeAfterAnyDraw();
    void loadAndUnloadDemoMap();
    void repeatedRefreshesKeepTheCacheSteady();
    void missingModelReported();
    void missingDictionaryReported();
    void editorResetModelReleasedBeforeReload();

private:
    // The steps of a full refresh that touch the data, on every file of the registry.
    static void refresh(CGameData &data, int mode, int hour);
};

// Each row gives the game, the draw mode, the hour, the subject definition's draw distance, its
// LOD flag, its on and off hours, whether the second placement names the subject as its LOD, and
// the drawn flag expected. Here an on and off hour of 0 and 0 leave the time test out of the rows
// about distance.
void TestMapLoading::visibility_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("isLod");
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("off");
    QTest::addColumn<bool>("lodOfAnother");
    QTest::addColumn<bool>("drawn");
    // clang-format off
    //                                  game mode hour dist  isLod on off lodOf drawn
    QTest::newRow("III near 299") << 1 << 300 << 12 << 299 << false << 0 << 0 << false << true;
    QTest::newRow("III near 300") << 1 << 300 << 12 << 300 << false << 0 << 0 << false << true;
    QTest::newRow("III near 301") << 1 << 300 << 12 << 301 << false << 0 << 0 << false << true;
    // The three rows above draw non-LOD definitions at 299, 300 and 301 in mode 300. The same
    // distance with the LOD flag set is not drawn.
    QTest::newRow("III near 301 LOD") << 1 << 300 << 12 << 301 << true << 0 << 0 << false << false;
    QTest::newRow("VC near negative") << 2 << 300 << 12 << -5 << false << 0 << 0 << false << false;
    // In mode 3000 the rule flips: a near non-LOD definition is hidden, and a LOD definition at
    // 5000 is drawn.
    QTest::newRow("III LOD mode 299") << 1 << 3000 << 12 << 299 << false << 0 << 0 << false << false;
    QTest::newRow("III LOD mode 5000") << 1 << 3000 << 12 << 5000 << true << 0 << 0 << false << true;
    QTest::newRow("middle mode") << 3 << 1000 << 12 << 1500 << false << 0 << 0 << false << false;
    QTest::newRow("SA near far, not a LOD") << 3 << 300 << 12 << 1000 << false << 0 << 0 << false << true;
    // A far non-LOD definition in mode 300 is drawn unless another placement uses it as its LOD.
    // The next row draws such a LOD anyway, because its distance is within 300.
    QTest::newRow("SA near far LOD of another") << 3 << 300 << 12 << 1000 << false << 0 << 0 << true << false;
    QTest::newRow("SA near LOD within 300") << 3 << 300 << 12 << 200 << false << 0 << 0 << true << true;
    // On 20 and off 6 wrap past midnight: the placement is shown at 22 and 3 and hidden at 6,
    // because the off hour itself is excluded, and hidden at 19. On 5 and off 5 show only hour 5.
    // On 8 and off 18 show 8 but not 18.
    QTest::newRow("night window at 22") << 3 << 300 << 22 << 100 << false << 20 << 6 << false << true;
    QTest::newRow("night window at 3") << 3 << 300 << 3 << 100 << false << 20 << 6 << false << true;
    QTest::newRow("night window at 6") << 3 << 300 << 6 << 100 << false << 20 << 6 << false << false;
    QTest::newRow("night window at 19") << 3 << 300 << 19 << 100 << false << 20 << 6 << false << false;
    QTest::newRow("one hour at 5") << 3 << 300 << 5 << 100 << false << 5 << 5 << false << true;
    QTest::newRow("one hour at 6") << 3 << 300 << 6 << 100 << false << 5 << 5 << false << false;
    QTest::newRow("day window at 8") << 1 << 300 << 8 << 100 << false << 8 << 18 << false << true;
    QTest::newRow("day window at 18") << 1 << 300 << 18 << 100 << false << 8 << 18 << false << false;
    // clang-format on
}

void TestMapLoading::visibility()
{
    QFETCH(int, game);
    QFETCH(int, mode);
    QFETCH(int, hour);
    QFETCH(int, distance);
    QFETCH(bool, isLod);
    QFETCH(int, on);
    QFETCH(int, off);
    QFETCH(bool, lodOfAnother);
    QFETCH(bool, drawn);

    TIDEObject def;
    def.drawDistance = qint16(distance);
    def.isLod = isLod;
    def.timeOn = quint8(on);
    def.timeOff = quint8(off);
    TIDEObject near; // a plain definition for the placement that may name ours as its LOD
    near.drawDistance = 100;

    CIPLFile ipl(QString(), QString(), nullptr, game);
    TIPLInstance subject;
    subject.definition = &def;
    // Without this inversion, a computeVisibility that left the flag untouched would pass whenever
    // the starting value already matched.
    subject.drawn = drawn ? 0 : 1; // the opposite, so a write is seen
    ipl.instances.append(subject);
    TIPLInstance other;
    other.definition = &near;
    // A lod of 0 names the placement at index 0, which is the subject. A lod of -1 names none.
    other.lod = lodOfAnother ? 0 : -1;
    ipl.instances.append(other);

    ipl.computeVisibility(mode, hour);
    QCOMPARE(int(ipl.instances[0].drawn), drawn ? 1 : 0);
}

// A placement with no definition keeps its drawn flag even in mode 3000, where mode 3000 hides
// definitions with a short draw distance.
void TestMapLoading::placementWithoutDefinitionKeepsFlag()
{
    CIPLFile ipl(QString(), QString(), nullptr, 3);
    TIPLInstance loose;
    loose.drawn = 1;
    ipl.instances.append(loose);
    ipl.computeVisibility(3000, 12);
    QCOMPARE(int(ipl.instances[0].drawn), 1);
}

// Expected hours for each flash type: types 0, 2 and 10 are shown from 0 to 20, types 1 and 11
// from 20 to 23, and type 12 all day. Type 13 is never shown. Hour 20 is in both the early and the
// late list.
void TestMapLoading::flashTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("onHours");
    QList<int> early, late, all;
    for (int h = 0; h <= 23; ++h) {
        if (h <= 20) early << h;
        if (h >= 20) late << h;
        all << h;
    }
    QTest::newRow("type 0") << 0 << early;
    QTest::newRow("type 2") << 2 << early;
    QTest::newRow("type 10") << 10 << early;
    QTest::newRow("type 1") << 1 << late;
    QTest::newRow("type 11") << 11 << late;
    QTest::newRow("type 12") << 12 << all;
    QTest::newRow("type 13") << 13 << QList<int>();
}

void TestMapLoading::flashTable()
{
    QFETCH(int, type);
    QFETCH(QList<int>, onHours);
    GLTestContext gl;
    QVERIFY(gl.isValid());
    TIDELight light;
    light.flashType = quint8(type);
    light.coronaSize = 0.5f;
    QList<int> shown;
    // drawLight reports whether the light was shown at hour h. Texture 0 is passed because only
    // the hour decides the result here.
    for (int h = 0; h <= 23; ++h)
        if (CIDEFile::drawLight(light, 0, h)) shown << h;
    QCOMPARE(shown, onHours);
    // Drawing all 24 hours must also leave no GL error behind.
    QCOMPARE(int(glGetError()), int(GL_NO_ERROR));
}

void TestMapLoading::lightAlikeAfterAnyDraw()
{
    GLTestContext gl;
    QVERIFY(gl.isValid());
    // A corona texture white on its left half and black on its right: drawn untextured, the
    // light would be a whole square of its colour.
    GLuint corona = 0;
    glGenTextures(1, &corona);
    glBindTexture(GL_TEXTURE_2D, corona);
    const GLubyte texels[16] = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    TIDELight light;
    light.flashType = 0; // on at noon, in its own colour
    light.red = 200;
    light.coronaSize = 0.5f;
    // Whether the draw before it left texturing on or off, the light shows its corona.
    QList<QImage> frames;
    for (bool texturedBefore : {false, true}) {
        // The context is reset before each draw, so the GL_TEXTURE_2D enable is the only state
        // that differs between the two frames.
        gl.reset();
        if (texturedBefore) glEnable(GL_TEXTURE_2D);
        glRotatef(90, 1, 0, 0); // the corona lies in the x-z plane
        QVERIFY(CIDEFile::drawLight(light, corona, 12));
        frames << gl.image();
    }
    QCOMPARE(frames[0], frames[1]);
    // Left of centre, the red 200 of the light meets a white texel. Right of centre it meets a
    // black texel, so the frame proves the corona texture was applied.
    QCOMPARE(frames[0].pixelColor(24, 32), QColor(200, 0, 0));
    QCOMPARE(frames[0].pixelColor(40, 32), QColor(Qt::black));
    glDeleteTextures(1, &corona);
}

// Light level is 200 from hour 6 to 18 inclusive and 30 otherwise; for example, hour 12 gives 200
// and hour 19 gives 30. Visibility is computed for every visible file before any file loads its
// visible models.
void TestMapLoading::refresh(CGameData &data, int mode, int hour)
{
    const int light = (hour >= 6 && hour <= 18) ? 200 : 30;
    data.beginMapRefresh();
    data.mapCache->requestTXD("particle.txd");
    if (!data.mapCache->hasBlankTexture()) data.mapCache->addBlankTexture();
    for (const auto &ipl : data.ipls)
        if (ipl->visible) ipl->computeVisibility(mode, hour);
    for (const auto &ipl : data.ipls)
        if (ipl->visible) ipl->loadVisible(light);
    data.endMapRefresh();
}

void TestMapLoading::loadAndUnloadDemoMap()
{
    TempGame game;
    QVERIFY(writeDemoGame(game.path()));
    CGameData data(game.path(), 3);
    StderrCapture err;
    QVERIFY(data.load());
    GLTestContext gl;
    QVERIFY(gl.isValid());
    // The refresh helper skips files whose visible flag is clear, so every file is made visible
    // before refreshing.
    for (const auto &ipl : data.ipls)
        ipl->visible = true;
    refresh(data, 300, 12);
    // The call drains the captured stderr, and the text is not checked here.
    err.text();

    const CIDEFile &ide = *data.ides[0];
    QVERIFY(ide.objects.size() >= 3);
    for (const TIDEObject &def : ide.objects) {
        QVERIFY2(def.loaded, qPrintable(def.model));
        QVERIFY(glIsList(def.dff.displayList));
    }
    // demo_wall comes from the demo's own dictionary, and coronastar from particle.txd, which
    // every refresh requests.
    QVERIFY(data.mapCache->findTexture("demo_wall") >= 0);
    QVERIFY(data.mapCache->findTexture("coronastar") >= 0);

    // Unloading must clear each definition's loaded flag, zero its display list and drop the
    // demo's textures from the cache.
    for (const auto &ipl : data.ipls)
        ipl->unloadModels();
    for (const TIDEObject &def : ide.objects) {
        QVERIFY(!def.loaded);
        QCOMPARE(def.dff.displayList, GLuint(0));
    }
    QCOMPARE(data.mapCache->findTexture("demo_wall"), -1);
}

void TestMapLoading::repeatedRefreshesKeepTheCacheSteady()
{
    TempGame game;
    QVERIFY(writeDemoGame(game.path()));
    // A definition whose textures come from the loose particle dictionary: unloading it must
    // take those textures with it, or the next request adds them again.
    QByteArray ide = game.read("data/maps/demo/demo.ide");
    ide.replace("9002, demo_lamp, demo_tex", "9002, demo_lamp, particle");
    game.write("data/maps/demo/demo.ide", ide);
    CGameData data(game.path(), 3);
    StderrCapture err;
    QVERIFY(data.load());
    GLTestContext gl;
    for (const auto &ipl : data.ipls)
        ipl->visible = true;
    refresh(data, 300, 12);
    // The count after the first refresh is the baseline. Three more refreshes must not change it,
    // and coronastar and black must each stay a single entry.
    const int textures = data.mapCache->count();
    for (int i = 0; i < 3; ++i)
        refresh(data, 300, 12);
    err.text();
    QCOMPARE(data.mapCache->count(), textures);
    const QStringList names(data.mapCache->names.begin(), data.mapCache->names.end());
    QCOMPARE(names.count("coronastar"), 1);
    QCOMPARE(names.count("black"), 1);
}

void TestMapLoading::missingModelReported()
{
    TempGame game;
    QVERIFY(writeDemoGame(game.path()));
    QByteArray ipl = game.read("data/maps/demo/demo.ipl");
    // Two placements of definition 9003 are added, and their model ghost.dff is not in the
    // installation.
    ipl.replace("end\n", "9003, nothing, 0, 1, 1, 1, 0, 0, 0, 1, -1\n"
                         "9003, nothing, 0, 2, 2, 1, 0, 0, 0, 1, -1\nend\n");
    game.write("data/maps/demo/demo.ipl", ipl);
    QByteArray ide = game.read("data/maps/demo/demo.ide");
    ide.replace("end\ntobj", "9003, ghost, ghost_tex, 100, 0\nend\ntobj");
    game.write("data/maps/demo/demo.ide", ide);

    CGameData data(game.path(), 3);
    StderrCapture err;
    QVERIFY(data.load());
    GLTestContext gl;
    for (const auto &f : data.ipls)
        f->visible = true;
    refresh(data, 300, 12);
    refresh(data, 300, 12);
    // Once per refresh, not once per placement.
    const QString log = err.text();
    // Two refreshes give two error lines, so each refresh reports the missing model once although
    // two placements use it.
    QCOMPARE(log.count("Error with file ghost.dff\n"), 2);
    // Four in total: each refresh prints the error line plus one "File not found" line from the
    // archives.
    QCOMPARE(log.count("ghost.dff"), 4); // the archives' "File not found" line, once each too
    // The missing model leaves 9003 unloaded but does not stop 9000 from loading.
    QVERIFY(!data.findObject(9003)->loaded);
    QVERIFY(data.findObject(9000)->loaded);
    // Outside a refresh it is looked for and told again.
    StderrCapture again;
    // A direct loadModel call outside a refresh searches again, prints the error again, and still
    // returns true.
    QVERIFY(CIDEFile::loadModel(*data.findObject(9003), 200));
    QCOMPARE(again.text().count("Error with file ghost.dff\n"), 1);
    // Its dictionary was asked for all the same, and goes when nothing draws it.
    QVERIFY(data.mapCache->requested.contains("ghost_tex.txd"));
    for (const auto &f : data.ipls)
        f->visible = false;
    // With no file visible, a refresh no longer requests ghost_tex.txd, so it leaves the requested
    // set.
    refresh(data, 300, 12);
    QVERIFY(!data.mapCache->requested.contains("ghost_tex.txd"));
}

void TestMapLoading::missingDictionaryReported()
{
    TempGame game;
    QVERIFY(writeDemoGame(game.path()));
    QByteArray ide = game.read("data/maps/demo/demo.ide");
    ide.replace("9000, demo_box, demo_tex", "9000, demo_box, nodict");
    ide.replace("9001, demo_tower, demo_tex", "9001, demo_tower, nodict");
    game.write("data/maps/demo/demo.ide", ide);
    CGameData data(game.path(), 3);
    StderrCapture err;
    QVERIFY(data.load());
    GLTestContext gl;
    for (const auto &f : data.ipls)
        f->visible = true;
    refresh(data, 300, 12);
    refresh(data, 300, 12);
    // Two definitions and sixteen placements ask for it: once per refresh.
    QCOMPARE(err.text().count("Cannot find texture dictionary nodict.txd\n"), 2);
    QVERIFY(data.findObject(9000)->loaded);
}

void TestMapLoading::editorResetModelReleasedBeforeReload()
{
    TempGame game;
    QVERIFY(writeDemoGame(game.path()));
    CGameData data(game.path(), 3);
    StderrCapture err;
    QVERIFY(data.load());
    GLTestContext gl;
    TIDEObject &def = *data.findObject(9000);
    // A first load at light 200 builds the display list that the reset below orphans.
    QVERIFY(CIDEFile::loadModel(def, 200));
    const GLuint before = def.dff.displayList;
    QVERIFY(glIsList(before));
    // The definition editor clears the flag without releasing the model.
    def.loaded = false;
    QVERIFY(CIDEFile::loadModel(def, 200));
    err.text();
    QVERIFY(def.loaded);
    QVERIFY(glIsList(def.dff.displayList));
    // If the reload compiled a new list, the old one must already have been deleted.
    if (def.dff.displayList != before) QVERIFY(!glIsList(before));
    // A second call at the same light level compiles nothing new.
    const GLuint built = def.dff.displayList;
    QVERIFY(CIDEFile::loadModel(def, 200));
    QCOMPARE(def.dff.displayList, built);
}

TOLVANE_TEST_MAIN(TestMapLoading)
#include "tst_maploading.moc"
