/*
 * Tests how CDFFModel turns clumps, written in memory by DffWriter, into display lists. The cases
 * cover the colour source and light floor a geometry list uses, how materials bind textures from a
 * CTXDCache, and how light effects become a corona list. They also cover list deletion and
 * release, rejection of geometry numbers outside the model, the red selection highlight and the GL
 * state it shares with map drawing, and whether each demo definition loads from its archive. One
 * GL context, created in initTestCase, serves the whole run, and init resets it before every test.
 * screenBox and model build and serialise a clump with a single geometry.
 */
#include "demogame.h"
#include "dffmodel.h"
#include "dffwriter.h"
#include "glsetup.h"
#include "gltestcontext.h"
#include "imgarchive.h"
#include "testmain.h"
#include "testsupport.h"
#include "txdcache.h"
#include "txdwriter.h"

using TxdWriter::Rgba;

namespace {

// A box that covers the whole view, with the given prelit and night colours.
DffWriter::Geometry screenBox(const QByteArray &texture, const quint8 prelit[4],
                              const quint8 *night)
{
    // The box spans 4 by 4 by 2 about the origin, so its bounding sphere has radius sqrt(2·2 + 2·2
    // + 1·1) = 3.
    const float lo[3] = {-2, -2, -1}, hi[3] = {2, 2, 1};
    DffWriter::Geometry g = DffWriter::box(lo, hi, texture, prelit);
    if (night)
        for (int v = 0; v < 24; ++v)
            for (int k = 0; k < 4; ++k)
                g.night.append(night[k]);
    return g;
}

QByteArray model(const DffWriter::Geometry &g)
{
    DffWriter::Clump c;
    c.geometries = {g};
    return DffWriter::clump(c);
}

} // namespace

class TestModelLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void lightFloorsAndColourSources_data();
    void lightFloorsAndColourSources();
    void textureBinding_data();
    void textureBinding();
    void coronas_data();
    void coronas();
    void listNames();
    void geometryNumbers();
    void drawSelected();
    void highlightOfAMissingTexture();
    void showAlpha_data();
    void showAlpha();
    void highlightTakesTheAlphaState_data();
    void highlightTakesTheAlphaState();
    void demoInstallation();

private:
    // A single context is held for all tests so that display lists and textures are built against
    // the same context that draws them.
    std::unique_ptr<GLTestContext> m_gl;
};

void TestModelLists::initTestCase()
{
    m_gl = std::make_unique<GLTestContext>();
    QVERIFY(m_gl->isValid());
}

void TestModelLists::init()
{
    m_gl->reset();
}

void TestModelLists::lightFloorsAndColourSources_data()
{
    QTest::addColumn<int>("light");
    QTest::addColumn<bool>("hasPrelit");
    QTest::addColumn<bool>("hasNight");
    QTest::addColumn<QColor>("expected");
    // With prelit (20,150,30,60) and night (10,20,250,77), light 200 draws the night colours with
    // red and green raised to 100. Light 30 raises them to 50, and light 199 raises them to 199.
    // Blue 250 and the night alpha 77 are kept.
    QTest::newRow("day draws night colours, floor 100")
        << 200 << true << true << QColor(100, 100, 250, 77);
    QTest::newRow("night, floor 50") << 30 << true << true << QColor(50, 50, 250, 77);
    // At 255 the prelit colours are drawn as white while keeping the prelit alpha 60. Without
    // night colours, light 200 raises prelit (20,150,30) to (100,150,100), and light 120 raises it
    // to (120,150,120).
    QTest::newRow("255 draws prelit, all white")
        << 255 << true << true << QColor(255, 255, 255, 60);
    QTest::newRow("day without night colours") << 200 << true << false << QColor(100, 150, 100, 60);
    QTest::newRow("other levels unchanged") << 120 << true << false << QColor(120, 150, 120, 60);
    QTest::newRow("199 still night") << 199 << true << true << QColor(199, 199, 250, 77);
    QTest::newRow("no colours: white, not the current one")
        << 200 << false << false << QColor(255, 255, 255, 255);
}

void TestModelLists::lightFloorsAndColourSources()
{
    QFETCH(int, light);
    QFETCH(bool, hasPrelit);
    QFETCH(bool, hasNight);
    QFETCH(QColor, expected);
    const quint8 prelit[4] = {20, 150, 30, 60};
    const quint8 night[4] = {10, 20, 250, 77};
    DffWriter::Geometry g = screenBox("", prelit, hasNight ? night : nullptr);
    // Clearing format bit 0x08 removes the prelit colours from the written geometry.
    if (!hasPrelit) g.format &= ~0x08u;
    CDFFModel m("", nullptr, nullptr);
    QVERIFY(m.parseData(model(g)));
    QVERIFY(m.buildLists(1, quint16(light)));
    // Blue is made current so that a list which keeps the current colour instead of setting white
    // shows up as blue.
    glColor4ub(0, 0, 255, 255);
    glCallList(m.displayList);
    QCOMPARE(m_gl->pixel(32, 32), expected);
    m.release();
}

void TestModelLists::textureBinding_data()
{
    QTest::addColumn<QByteArray>("texture");
    QTest::addColumn<bool>("showTextures");
    QTest::addColumn<QColor>("expected");
    // The name " Wall " binds the red wall texture despite its spaces and case. black64 binds the
    // green texture named black. An unknown name, or textures turned off, leaves the white prelit
    // colour untextured.
    QTest::newRow("by name, any case") << QByteArray(" Wall ") << true << QColor(255, 0, 0);
    QTest::newRow("black64 falls back to the first black")
        << QByteArray("black64") << true << QColor(0, 255, 0);
    QTest::newRow("unknown name binds nothing")
        << QByteArray("missing") << true << QColor(255, 255, 255);
    QTest::newRow("textures off") << QByteArray("wall") << false << QColor(255, 255, 255);
}

void TestModelLists::textureBinding()
{
    QFETCH(QByteArray, texture);
    QFETCH(bool, showTextures);
    QFETCH(QColor, expected);
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(
        TxdWriter::dictionary({TxdWriter::rgba32("wall", 4, 4, 1, Rgba{255, 0, 0, 255}),
                               TxdWriter::rgba32("black", 4, 4, 1, Rgba{0, 255, 0, 255})}),
        "t.txd"));
    // The blank texture is added after the dictionary, so the dictionary's black is the first
    // texture of that name.
    cache.addBlankTexture();
    const quint8 prelit[4] = {255, 255, 255, 255};
    CDFFModel m("", &cache, nullptr);
    m.showTextures = showTextures;
    QVERIFY(m.parseData(model(screenBox(texture, prelit, nullptr))));
    QVERIFY(m.buildLists(1, 255));
    // Texture 0 is bound first so that any texture on screen must have been bound by the list
    // itself.
    glBindTexture(GL_TEXTURE_2D, 0);
    glCallList(m.displayList);
    glDisable(GL_TEXTURE_2D);
    QCOMPARE(m_gl->pixel(32, 32), expected);
    m.release();
    cache.clear();
}

void TestModelLists::coronas_data()
{
    QTest::addColumn<int>("showMode");
    QTest::addColumn<float>("farClip");
    QTest::addColumn<bool>("showTextures");
    QTest::addColumn<QList<QColor>>("expected");
    QTest::newRow("entry colour, later coronastar")
        << 0 << 100.f << true << QList<QColor>{QColor(0, 0, 200)};
    QTest::newRow("show mode 7: red or green")
        << 7 << 100.f << true << QList<QColor>{QColor(0, 0, 0), QColor(0, 0, 0)};
    QTest::newRow("far clip 0: not drawn") << 0 << 0.f << true << QList<QColor>{QColor(0, 0, 0)};
    QTest::newRow("textures off: empty list")
        << 0 << 100.f << false << QList<QColor>{QColor(0, 0, 0)};
}

void TestModelLists::coronas()
{
    QFETCH(int, showMode);
    QFETCH(float, farClip);
    QFETCH(bool, showTextures);
    QFETCH(QList<QColor>, expected);
    // The first corona texture is red, the later one white with blue only in mode 0's test.
    CTXDCache cache(QString(), nullptr);
    const Rgba later = showMode == 7 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255};
    QVERIFY(cache.loadTXDData(
        TxdWriter::dictionary({TxdWriter::rgba32("coronastar", 4, 4, 1, Rgba{255, 0, 0, 255}),
                               TxdWriter::rgba32("xcoronastar2", 4, 4, 1, later)}),
        "particle"));
    const quint8 prelit[4] = {255, 255, 255, 255};
    // The box lies outside the view, so any pixel drawn at the centre comes from the corona list
    // alone.
    const float lo[3] = {5, 5, 5}, hi[3] = {6, 6, 6}; // out of sight
    DffWriter::Geometry g = DffWriter::box(lo, hi, "", prelit);
    DffWriter::Effect lamp;
    lamp.colour[0] = 200;
    lamp.colour[1] = 200;
    lamp.colour[2] = 200;
    lamp.farClip = farClip;
    lamp.coronaSize = 0.5f;
    lamp.showMode = quint8(showMode);
    // A type 1 effect with eight data bytes is placed before the lamp, so the corona list must
    // skip it and still find the light.
    DffWriter::Effect notALight;
    notALight.type = 1;
    notALight.otherData = QByteArray(8, '\0');
    g.effects = {notALight, lamp};
    CDFFModel m("", &cache, nullptr);
    m.showTextures = showTextures;
    QVERIFY(m.parseData(model(g)));
    QVERIFY(m.buildLists(1, 255));
    // The corona list exists even when it draws nothing, as in the far clip 0 and textures-off
    // rows.
    QVERIFY(glIsList(m.coronaList));
    glRotatef(90, 1, 0, 0); // the corona lies in the x-z plane
    glCallList(m.coronaList);
    const QColor drawn = m_gl->pixel(32, 32);
    if (showMode == 7) {
        QVERIFY2(drawn == QColor(90, 0, 0) || drawn == QColor(0, 90, 0), qPrintable(drawn.name()));
    } else {
        QCOMPARE(drawn, expected[0]);
    }
    m.release();
    cache.clear();
}

void TestModelLists::listNames()
{
    const quint8 prelit[4] = {255, 255, 255, 255};
    CDFFModel m("", nullptr, nullptr);
    QVERIFY(m.parseData(model(screenBox("", prelit, nullptr))));
    QVERIFY(m.buildLists(1, 200));
    const GLuint geometry = m.displayList, corona = m.coronaList;
    QVERIFY(glIsList(geometry));
    QVERIFY(glIsList(corona));
    // The radius 3 comes from the 4 by 4 by 2 screen box.
    QCOMPARE(m.sphere[3], float(std::sqrt(9.0)));
    // deleteLists frees and zeroes both list names but keeps the parsed model, so the lists can be
    // rebuilt at another light level. release also clears the loaded flag and the clump.
    m.deleteLists();
    QCOMPARE(m.displayList, 0u);
    QCOMPARE(m.coronaList, 0u);
    QVERIFY(!glIsList(geometry));
    QVERIFY(m.loaded);
    QVERIFY(m.buildLists(1, 30));
    const GLuint again = m.displayList;
    m.release();
    QVERIFY(!glIsList(again));
    QCOMPARE(m.displayList, 0u);
    QVERIFY(!m.loaded);
    QVERIFY(!m.clump);
}

void TestModelLists::geometryNumbers()
{
    const quint8 prelit[4] = {255, 255, 255, 255};
    CDFFModel m("", nullptr, nullptr);
    QVERIFY(m.parseData(model(screenBox("", prelit, nullptr))));
    // The model holds one geometry, numbered from 1, so 0, 2 and 65535 are rejected. buildLists
    // and drawSelected each print the message once, two lines for each number, and nothing reaches
    // the screen.
    for (int number : {0, 2, 65535}) {
        StderrCapture err;
        QVERIFY(!m.buildLists(quint16(number), 200));
        QCOMPARE(m.displayList, 0u);
        QVERIFY(!m.drawSelected(number));
        QCOMPARE(err.text(),
                 QString("Geometry %1 is not in the model (it has 1)\n").arg(number).repeated(2));
    }
    QCOMPARE(m_gl->pixel(32, 32), QColor(0, 0, 0));

    // A model that was never parsed has nothing to draw: both calls succeed without a list, and
    // together they print one line.
    CDFFModel empty("", nullptr, nullptr);
    StderrCapture err;
    QVERIFY(empty.buildLists(1, 200));
    QCOMPARE(empty.displayList, 0u);
    QVERIFY(empty.drawSelected(1));
    QCOMPARE(err.text(), QString("Nothing to Draw\n"));
}

void TestModelLists::drawSelected()
{
    // Extent 12 along x: the red axis runs from -42 to 42.
    const quint8 prelit[4] = {0, 0, 255, 255};
    const float lo[3] = {-5, -1, -1}, hi[3] = {7, 1, 1};
    DffWriter::Geometry g = DffWriter::box(lo, hi, "wall", prelit);
    CDFFModel m("", nullptr, nullptr);
    QVERIFY(m.parseData(model(g)));
    glScalef(1.f / 50, 1.f / 50, 1.f / 50);
    QVERIFY(m.drawSelected(1));
    const QImage image = m_gl->image();
    const auto redAt = [&](float x) {
        // The scale maps x of ±50 to the view's edges. An x of 40 gives column (0.8 + 1) / 2 · 64
        // = 57, -40 gives column 6, and 45 gives column 60, just beyond the axis end at 42. Rows
        // 31 and 32 are both checked because the line may fall on either.
        const int column = int((x / 50 + 1) / 2 * 64);
        return image.pixelColor(column, 31) == QColor(255, 0, 0) ||
               image.pixelColor(column, 32) == QColor(255, 0, 0);
    };
    QCOMPARE(image.pixelColor(32, 32), QColor(255, 0, 0)); // the model, drawn red
    QVERIFY(redAt(40));
    QVERIFY(redAt(-40));
    QVERIFY(!redAt(45));
    QVERIFY(!redAt(-45));
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    m.release();
}

void TestModelLists::highlightOfAMissingTexture()
{
    // A green texture bound and texturing left on by the textured model drawn before.
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(
        TxdWriter::dictionary({TxdWriter::rgba32("wall", 4, 4, 1, Rgba{0, 255, 0, 255})}),
        "t.txd"));
    const quint8 prelit[4] = {255, 255, 255, 255};
    CDFFModel before("", &cache, nullptr);
    QVERIFY(before.parseData(model(screenBox("wall", prelit, nullptr))));
    QVERIFY(before.buildLists(1, 255));
    const auto highlight = [&](const QByteArray &texture) {
        m_gl->reset();
        // The map's draw state is applied before the textured model leaves its green texture
        // bound.
        setupViewState();
        glCallList(before.displayList);
        CDFFModel m("", &cache, nullptr);
        // A parse failure returns a null image, which then fails the comparison against the
        // untextured highlight.
        if (!m.parseData(model(screenBox(texture, prelit, nullptr)))) return QImage();
        m.drawSelected(1);
        return m_gl->image();
    };
    const QImage missing = highlight("missing");
    const QImage untextured = highlight("");
    QCOMPARE(untextured.pixelColor(32, 32), QColor(255, 0, 0));
    QCOMPARE(missing, untextured);
    before.release();
    cache.clear();
}

void TestModelLists::showAlpha_data()
{
    QTest::addColumn<bool>("showAlpha");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("asOpaque");
    // With alpha hidden, every texture alpha draws like the opaque texture. With alpha shown,
    // alpha below 255 changes the picture.
    QTest::newRow("hidden, opaque") << false << 255 << true;
    QTest::newRow("hidden, half transparent") << false << 100 << true;
    QTest::newRow("hidden, transparent") << false << 0 << true;
    QTest::newRow("shown, half transparent") << true << 100 << false;
    QTest::newRow("shown, transparent") << true << 0 << false;
}

// With the map's state, a model drawn without alpha looks as the same model with an opaque
// texture drawn with alpha, and leaves blending and the alpha test as it found them.
void TestModelLists::showAlpha()
{
    QFETCH(bool, showAlpha);
    QFETCH(int, alpha);
    QFETCH(bool, asOpaque);
    const auto draw = [&](bool shown, int textureAlpha) {
        m_gl->reset();
        setupViewState();
        CTXDCache cache(QString(), nullptr);
        cache.loadTXDData(TxdWriter::dictionary({TxdWriter::rgba32(
                              "glass", 4, 4, 1, Rgba{255, 0, 0, quint8(textureAlpha)})}),
                          "t.txd");
        const quint8 prelit[4] = {255, 255, 255, 255};
        CDFFModel m("", &cache, nullptr);
        m.showAlpha = shown;
        QImage image;
        if (m.parseData(model(screenBox("glass", prelit, nullptr))) && m.buildLists(1, 255)) {
            glCallList(m.displayList);
            // The image is taken only if blending and the alpha test are still enabled after the
            // list. Otherwise it stays null and the check on drawn fails.
            if (glIsEnabled(GL_BLEND) && glIsEnabled(GL_ALPHA_TEST)) image = m_gl->image();
        }
        m.release();
        cache.clear();
        // What the view shows: its colours, not the alpha left in the framebuffer.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, image.pixel(x, y) | 0xff000000);
        return image;
    };
    // The reference is the opaque red texture drawn with alpha shown.
    const QImage opaque = draw(true, 255);
    QCOMPARE(opaque.pixelColor(32, 32), QColor(255, 0, 0));
    const QImage drawn = draw(showAlpha, alpha);
    QVERIFY(!drawn.isNull());
    QCOMPARE(drawn == opaque, asOpaque);
}

void TestModelLists::highlightTakesTheAlphaState_data()
{
    QTest::addColumn<bool>("showAlpha");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("red");
    QTest::addColumn<int>("level"); // of the texels' red, green and blue
    // level is the texels' grey value. With alpha hidden the highlight is red at any alpha, even
    // for black transparent texels. With alpha shown, a fully transparent texel is not red.
    QTest::newRow("hidden, opaque") << false << 255 << true << 255;
    QTest::newRow("hidden, half transparent") << false << 100 << true << 255;
    QTest::newRow("hidden, transparent") << false << 0 << true << 255;
    // DXT1 gives its transparent texels black.
    QTest::newRow("hidden, transparent black") << false << 0 << true << 0;
    QTest::newRow("shown, opaque") << true << 255 << true << 255;
    QTest::newRow("shown, transparent") << true << 0 << false << 255;
}

// The highlight of a model is red where its geometry list draws it, and the state the map
// draws with is the same after it as before.
void TestModelLists::highlightTakesTheAlphaState()
{
    QFETCH(bool, showAlpha);
    QFETCH(int, alpha);
    QFETCH(bool, red);
    QFETCH(int, level);
    // The snapshot holds the state map drawing relies on; comparing it before and after
    // drawSelected proves the highlight restores what it changed.
    struct TState
    {
        GLboolean blend, alphaTest, texture, depthMask;
        GLint source, destination, bound;
        GLfloat colour[4], lineWidth;
        bool operator==(const TState &o) const
        {
            return blend == o.blend && alphaTest == o.alphaTest && texture == o.texture &&
                   depthMask == o.depthMask && source == o.source && destination == o.destination &&
                   bound == o.bound && std::equal(colour, colour + 4, o.colour) &&
                   lineWidth == o.lineWidth;
        }
    };
    const auto state = [] {
        TState s{};
        s.blend = glIsEnabled(GL_BLEND);
        s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
        s.texture = glIsEnabled(GL_TEXTURE_2D);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        glGetIntegerv(GL_BLEND_SRC, &s.source);
        glGetIntegerv(GL_BLEND_DST, &s.destination);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.bound);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
        return s;
    };
    m_gl->reset();
    setupViewState();
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(
        TxdWriter::dictionary({TxdWriter::rgba32(
            "glass", 4, 4, 1, Rgba{quint8(level), quint8(level), quint8(level), quint8(alpha)})}),
        "t.txd"));
    const quint8 prelit[4] = {255, 255, 255, 255};
    CDFFModel m("", &cache, nullptr);
    m.showAlpha = showAlpha;
    QVERIFY(m.parseData(model(screenBox("glass", prelit, nullptr))));
    QVERIFY(m.buildLists(1, 255));
    glCallList(m.displayList);
    // A non-default current colour is set so that a highlight which leaves its red current would
    // be caught.
    glColor4f(0.5f, 0.25f, 1, 1);
    const TState before = state();
    QVERIFY(m.drawSelected(1));
    const TState after = state();
    const QColor centre = m_gl->image().pixelColor(32, 32);
    m.release();
    cache.clear();
    // Only RGB is compared, because the alpha left in the framebuffer depends on the blending
    // state.
    QCOMPARE(centre.rgb() == QColor(255, 0, 0).rgb(), red);
    QVERIFY(before == after);
}

void TestModelLists::demoInstallation()
{
    // Every definition of the demo names a model and a dictionary that its archive holds, and
    // every model draws with its textures.
    TempGame game;
    QVERIFY(writeDemoGame(game.path()));
    QVector<CIMGArchive *> archives;
    QVERIFY(addArchive(archives, game.path() + "/models/gta3"));
    CTXDCache cache(game.path(), &archives);
    QVERIFY(cache.requestTXD("particle.txd"));
    QCOMPARE(cache.coronaTexture(), 0);
    const QStringList lines = QString::fromLatin1(game.read("data/maps/demo/demo.ide")).split('\n');
    int definitions = 0;
    for (const QString &line : lines) {
        // Definition lines have at least five ", "-separated fields: the model name is field 1 and
        // the dictionary name field 2. Shorter lines, such as section markers, are skipped.
        const QStringList fields = line.split(", ");
        if (fields.size() < 5) continue;
        ++definitions;
        StderrCapture err;
        QVERIFY(cache.requestTXD(fields[2] + ".txd"));
        CDFFModel m(game.path(), &cache, &archives);
        QVERIFY2(m.load(fields[1] + ".dff"), qPrintable(fields[1]));
        QVERIFY(m.buildLists(1, 30));
        QVERIFY(glIsList(m.displayList));
        for (const TDFFMaterial &material : m.geometry(1)->materialList->materials)
            QVERIFY(cache.findTexture(material.texture->name) >= 0);
        if (fields[1] == "demo_lamp") QCOMPARE(m.geometry(1)->extras, 3);
        // No definition may print anything while loading its dictionary and model.
        QCOMPARE(err.text(), QString());
        m.release();
    }
    // Exactly three definition lines must be found, so a changed demo cannot pass by skipping
    // lines.
    QCOMPARE(definitions, 3);
    // The cache is cleared before the archives it was given are deleted.
    cache.clear();
    qDeleteAll(archives);
}

TOLVANE_TEST_MAIN(TestModelLists)
#include "tst_modellists.moc"
