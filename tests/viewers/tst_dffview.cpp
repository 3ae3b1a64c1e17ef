/*
 * Checks the model properties window, CDFFView, against a small game that initTestCase writes
 * once: props.dff with two geometries, empty.dff with none, and props.txd with the one texture the
 * first geometry uses. Each test opens a fresh window through open(), which waits for its first
 * load. It then reads the information text through table(), the controls, and the preview's centre
 * pixel or lit-pixel count. cleanup closes the window after every test and waits for it to be
 * destroyed, so m_window is null again before the next open().
 */
#include "dffmodel.h"
#include "dffview.h"
#include "glview.h"
#include "testmain.h"
#include "txdcache.h"
#include "viewerfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>

// The "3D Model Properties" window against models from our own writer.
class TestDFFView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void geometries_data();
    void geometries();
    void optionsReloadAndRotateDoesNot();
    void failures_data();
    void failures();
    void failedReloadClearsPreview();
    void closeFreesEverything();

private:
    CDFFView *open(const QString &dff);
    // The information table as label -> value, and the header line.
    static QMap<QString, QString> table(CDFFView *w, QString *header = nullptr);
    std::unique_ptr<ViewerGame> m_game;
    QPointer<CDFFView> m_window;
};

void TestDFFView::initTestCase()
{
    // The second geometry: untextured white, shown later as triangle strips with night colours and
    // 2DFX.
    DffWriter::Geometry lit = cube(5, "", 255, 255, 255, true);
    // One RGBA night colour for each of the 24 vertices the loop assumes the cube has; ticking the
    // night box changes this geometry's centre from white.
    for (int v = 0; v < 24; ++v)
        lit.night << 0 << 0 << 200 << 255;
    // One default-built effect is enough for "Has 2DFX" and an enabled 2DFX box.
    lit.effects = {DffWriter::Effect()};
    // Named as the first cube's material, so that geometry's centre shows red.
    const QList<TxdWriter::Texture> textures = {
        TxdWriter::rgba32("redtex", 8, 8, 1, {255, 0, 0, 255})};
    m_game = std::make_unique<ViewerGame>(QList<ImgWriter::Entry>{
        {"props.dff", clumpOf({cube(5, "redtex", 255, 255, 255), lit}), -1, -1},
        {"empty.dff", clumpOf({}), -1, -1},
        {"props.txd", TxdWriter::dictionary(textures), -1, -1},
    });
    QVERIFY(m_game->loaded);
}

void TestDFFView::cleanup()
{
    // The window may be destroyed later from the event loop, so QTRY_VERIFY polls the guarded
    // pointer instead of checking once.
    if (m_window) m_window->close();
    QTRY_VERIFY(m_window.isNull());
}

// Returns null if the window is never exposed or has no cache after 100 waits of 20 ms; the
// failure tests still expect a window, so a cache does not mean a model loaded.
CDFFView *TestDFFView::open(const QString &dff)
{
    m_window = new CDFFView(nullptr, m_game->data.get(), dff, "props.txd");
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) return nullptr;
    // The first load waits for the preview's context.
    for (int i = 0; i < 100 && !m_window->cache; ++i)
        QTest::qWait(20);
    return m_window->cache ? m_window.data() : nullptr;
}

QMap<QString, QString> TestDFFView::table(CDFFView *w, QString *header)
{
    // Cells are blocks of their own in the plain text, label first.
    const QStringList lines = w->infoBrowser->toPlainText().split('\n');
    QMap<QString, QString> rows;
    for (int i = 1; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith("Number of") || lines[i].contains(':') ||
            lines[i].startsWith("Night") || lines[i].startsWith("Contains"))
            rows.insert(lines[i], lines[i + 1]);
    if (header) *header = lines.value(0).simplified();
    return rows;
}

// One row per geometry; `texts` holds the five values that differ between them, in the order the
// table shows them.
void TestDFFView::geometries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("texts"); // colours .. 2dfx, as shown
    QTest::addColumn<bool>("boxesEnabled");
    QTest::addColumn<QColor>("centre");
    QTest::newRow("first: textured triangles")
        << 0 << QStringList{"1", "1", "Triangles", "None", "None"} << false << QColor(255, 0, 0);
    QTest::newRow("second: strips with night colours and 2DFX")
        << 1 << QStringList{"1", "0", "Triangle Strips", "Has Night Vertex Colours", "Has 2DFX"}
        << true << QColor(255, 255, 255);
}

void TestDFFView::geometries()
{
    QFETCH(int, index);
    QFETCH(QStringList, texts);
    QFETCH(bool, boxesEnabled);
    QFETCH(QColor, centre);
    CDFFView *w = open("props.dff");
    QVERIFY(w);
    // The window opens on geometry 0; activated is the signal a user's pick emits, which
    // setCurrentIndex would not.
    if (index != 0) emit w->objectCombo->activated(index);
    QCOMPARE(w->geometryIndex, index);

    QString header;
    const QMap<QString, QString> rows = table(w, &header);
    QCOMPARE(header, QString("props.dff - Object Number: %1").arg(index + 1));
    // The model numbers geometries from 1 while the combo counts from 0, hence index + 1, the
    // number the header shows too.
    const TDFFGeometry *g = w->model->geometry(index + 1);
    QVERIFY(g);
    QCOMPARE(rows.value("Number of Objects:"), QString("2"));
    QCOMPARE(rows.value("Number of Vertices:"), QString::number(g->vertexCount));
    QCOMPARE(rows.value("Number of Faces:"), QString::number(g->triangleCount));
    QVERIFY(g->triangleCount > 0);
    QCOMPARE(rows.value("Colours:"), QString("Vertex Colours"));
    QCOMPARE(rows.value("UV Mapping:"), QString("UV Mapped"));
    QCOMPARE(rows.value("Normals:"), QString("Has Normals"));
    QCOMPARE(rows.value("Number of Materials:"), texts[0]);
    QCOMPARE(rows.value("Number of Textured Materials:"), texts[1]);
    QCOMPARE(rows.value("Number of Triangle Splits"), QString("1"));
    QCOMPARE(rows.value("Split Format:"), texts[2]);
    QCOMPARE(rows.value("Night Vertex Colours"), texts[3]);
    QCOMPARE(rows.value("Contains 2DFX"), texts[4]);
    // Twelve labels in all, so no value line was taken for a label.
    QCOMPARE(rows.size(), 12);

    QCOMPARE(w->objectCombo->count(), 2);
    QCOMPARE(w->objectCombo->itemText(1), QString("2"));
    QCOMPARE(w->objectCombo->currentIndex(), index);
    QCOMPARE(w->nightBox->isEnabled(), boxesEnabled);
    QCOMPARE(w->twoDfxBox->isEnabled(), boxesEnabled);
    // Drawn with the window's own dictionary, in the preview's context.
    const QImage frame = w->preview->grabFramebuffer();
    QCOMPARE(frame.pixelColor(frame.width() / 2, frame.height() / 2), centre);
}

void TestDFFView::optionsReloadAndRotateDoesNot()
{
    CDFFView *w = open("props.dff");
    QVERIFY(w);
    emit w->objectCombo->activated(1);
    auto centre = [w] {
        const QImage f = w->preview->grabFramebuffer();
        return f.pixelColor(f.width() / 2, f.height() / 2);
    };
    QCOMPARE(centre(), QColor(255, 255, 255));

    // Night colours: the model is read again and built at the night level.
    const CDFFModel *before = w->model;
    // Either a new model object or a rebuilt list shows that the model was built anew.
    const GLuint list = w->model->displayList;
    w->nightBox->click();
    QVERIFY(w->model != before || w->model->displayList != list);
    QCOMPARE(centre(), QColor(50, 50, 200));

    const int filled = litPixels(w->preview->grabFramebuffer());
    w->wireframeBox->click();
    QVERIFY(w->preview->wireframe);
    // Wireframe lines light less than half the filled cube's pixels; unticking restores the exact
    // count.
    QVERIFY(litPixels(w->preview->grabFramebuffer()) < filled / 2);
    w->wireframeBox->click();
    QCOMPARE(litPixels(w->preview->grabFramebuffer()), filled);

    // A box checked on one geometry stays checked when the next one disables it.
    emit w->objectCombo->activated(0);
    QVERIFY(!w->nightBox->isEnabled());
    QVERIFY(w->nightBox->isChecked());

    // Unlike the night box, auto-rotation must not reload the model; the angle then grows from the
    // preview's timer, which QTRY_VERIFY waits for.
    const CDFFModel *shown = w->model;
    w->rotateBox->click();
    QVERIFY(w->preview->autoRotate);
    QCOMPARE(w->model, shown);
    QTRY_VERIFY(w->preview->rotY > 2);

    QAction *zoomIn = nullptr;
    for (QAction *a : w->findChildren<QAction *>())
        if (a->text() == "Zoom In") zoomIn = a;
    QVERIFY(zoomIn);
    zoomIn->trigger();
    // One step of 3 from the preview's starting zoom of -52.
    QCOMPARE(w->preview->zoom, -49.f);
}

void TestDFFView::failures_data()
{
    QTest::addColumn<QString>("dff");
    QTest::addColumn<QString>("message");
    QTest::newRow("not in the archives") << "missing.dff"
                                         << "File not found missing.dff";
    // An empty message is contained in any text, so this row checks only the empty window.
    QTest::newRow("no geometries") << "empty.dff"
                                   << "";
}

void TestDFFView::failures()
{
    QFETCH(QString, dff);
    QFETCH(QString, message);
    // Made before open() so the first load's messages are caught; text() ends the capture.
    StderrCapture err;
    CDFFView *w = open(dff);
    QVERIFY(w);
    QVERIFY(err.text().contains(message));
    QVERIFY(w->infoBrowser->toPlainText().isEmpty());
    QCOMPARE(w->objectCombo->count(), 0);
    QCOMPARE(litPixels(w->preview->grabFramebuffer()), 0);
}

void TestDFFView::failedReloadClearsPreview()
{
    CDFFView *w = open("props.dff");
    QVERIFY(w);
    const QString info = w->infoBrowser->toHtml();
    // The next reload, started here by a click on the wireframe box, fails on this name.
    w->dffName = "missing.dff";
    StderrCapture err;
    w->wireframeBox->click();
    QVERIFY(err.text().contains("File not found missing.dff"));
    // The old lists are freed, so the preview must no longer call their names.
    QCOMPARE(w->preview->sceneList, GLuint(0));
    QCOMPARE(litPixels(w->preview->grabFramebuffer()), 0);
    // The failed load empties the preview but leaves the text and the combo as they were.
    QCOMPARE(w->infoBrowser->toHtml(), info);
    QCOMPARE(w->objectCombo->count(), 2);
}

void TestDFFView::closeFreesEverything()
{
    CDFFView *w = open("props.dff");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("3D Model Properties"));
    QCOMPARE(w->windowModality(), Qt::ApplicationModal);
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w->minimumSize(), QSize(640, 480));
    const GLuint texture = w->cache->textureIds.value(0);
    const GLuint list = w->model->displayList;
    QVERIFY(texture && list);

    QPushButton *ok = nullptr;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == "OK") ok = b;
    QVERIFY(ok);
    // A real click, so the window's own close path runs.
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(m_window.isNull());

    // The contexts share their objects, so another view sees whether they were freed.
    CGLView other(nullptr, m_game->data.get());
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // Needed so glIsTexture and glIsList look in the shared object space.
    other.makeCurrent();
    QVERIFY(!glIsTexture(texture));
    QVERIFY(!glIsList(list));
}

TOLVANE_TEST_MAIN(TestDFFView)
#include "tst_dffview.moc"
