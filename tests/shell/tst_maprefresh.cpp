#include "demogame.h"
#include "gamedata.h"
#include "idefile.h"
#include "idemodel.h"
#include "idetree.h"
#include "imgwriter.h"
#include "iplfile.h"
#include "ipllists.h"
#include "ipltree.h"
#include "mainwindow.h"
#include "mapframe.h"
#include "maplist.h"
#include "mapview.h"
#include "testmain.h"
#include "testsupport.h"
#include "txdcache.h"
#include "txdwriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

// The scene refresh keeps what it still draws: whatever came before, the map it draws is the
// one a fresh load of the same files draws.
class TestMapRefresh : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keptModelsDrawAsAFreshLoad_data();
    void keptModelsDrawAsAFreshLoad();
    void unchangedRefreshKeepsEverything();
    void refreshDrawsWhatChanged_data();
    void refreshDrawsWhatChanged();
    void editedDefinitionDrawsAsAFreshLoad_data();
    void editedDefinitionDrawsAsAFreshLoad();
    void removedDefinitionLeavesTheCacheOfAFreshLoad_data();
    void removedDefinitionLeavesTheCacheOfAFreshLoad();
    void lastPlacementDeletedLeavesTheCacheOfAFreshLoad();
    void removedDefinitionDrawsAsAFreshLoad_data();
    void removedDefinitionDrawsAsAFreshLoad();
    void missingModelsRequestGoWithIt();
    void renamedDictionaryGoesWhenPlaced();
    void newDefinitionDrawsAsAFullRefresh_data();
    void newDefinitionDrawsAsAFullRefresh();
    void removedDefinitionDeselectsWhatIsNotDrawn();

private:
    struct TWindow
    {
        std::unique_ptr<CGameData> data;
        std::unique_ptr<MainWindow> window;
    };
    TWindow open();
    // Ticks or unticks boxes until the visible files are `files` ("A", "B"), one click each.
    static void showFiles(TWindow &w, const QString &files);
    // The same in one refresh: the other boxes are set first, then the first one is clicked.
    static void showFilesAtOnce(TWindow &w, const QString &files);
    // The whole refresh with nothing asked to change: the current hour chosen again.
    static void refreshAgain(TWindow &w);
    // Adds `line` to the end of a section of a fixture file.
    void addLine(const QString &file, const QByteArray &section, const QByteArray &line);
    // The cache after a refresh of `w` is the one of a fresh load of the files as they are now,
    // with `files` shown, and holds no red dictionary.
    void cacheAsAFreshLoad(TWindow &w, const QString &files);
    // Clicks row `row` of the placements panel's file list.
    static void choosePlacementFile(TWindow &w, int row);
    std::unique_ptr<TempGame> m_game;
};

void TestMapRefresh::init()
{
    // Two files: A is the demo district; B places the demo box again under a definition whose
    // own dictionary also has a texture named demo_wall, in red. Which demo_wall the box binds
    // depends on the order the dictionaries were asked for, so a kept model must follow it.
    m_game = std::make_unique<TempGame>();
    QVERIFY(writeDemoGame(m_game->path()));
    QByteArray list = m_game->read("data/gta.dat");
    list += "IPL DATA\\MAPS\\DEMO\\MORE.IPL\n";
    m_game->write("data/gta.dat", list);
    QByteArray ide = m_game->read("data/maps/demo/demo.ide");
    ide.replace("end\ntobj", "9005, demo_box, red_tex, 300, 0\nend\ntobj");
    m_game->write("data/maps/demo/demo.ide", ide);
    m_game->write("data/maps/demo/more.ipl", "inst\n"
                                             "9005, demo_box, 0, 0, 60, 10, 0, 0, 0, 1, -1\n"
                                             "9005, demo_box, 0, 30, 90, 10, 0, 0, 0, 1, -1\n"
                                             "9001, demo_tower, 0, 60, 60, 10, 0, 0, 0, 1, -1\n"
                                             "end\n");
    const QByteArray red =
        TxdWriter::dictionary({TxdWriter::rgba32("demo_wall", 64, 64, 1, {255, 0, 0, 255})});
    m_game->write("models/demo.img", ImgWriter::version2({{"red_tex.txd", red, -1, -1}}));
}

void TestMapRefresh::cleanup()
{
    m_game.reset();
}

TestMapRefresh::TWindow TestMapRefresh::open()
{
    TWindow w;
    w.data = std::make_unique<CGameData>(m_game->path(), 3);
    StderrCapture err;
    if (!w.data->load()) return w;
    w.window = std::make_unique<MainWindow>(nullptr, w.data.get());
    w.window->setAttribute(Qt::WA_QuitOnClose, false);
    w.window->resize(1000, 800);
    if (!QTest::qWaitForWindowExposed(w.window.get())) w.window.reset();
    return w;
}

void TestMapRefresh::showFiles(TWindow &w, const QString &files)
{
    StderrCapture err;
    for (int i = 0; i < 2; ++i) {
        QCheckBox *box = w.window->mapList->boxes[i];
        if (box->isChecked() != files.contains(QChar('A' + i))) box->click();
    }
}

void TestMapRefresh::showFilesAtOnce(TWindow &w, const QString &files)
{
    StderrCapture err;
    const int first = files.at(0).unicode() - 'A';
    for (int i = 0; i < 2; ++i)
        if (i != first) w.window->mapList->boxes[i]->setChecked(files.contains(QChar('A' + i)));
    w.window->mapList->boxes[first]->click();
}

void TestMapRefresh::refreshAgain(TWindow &w)
{
    StderrCapture err;
    // The tool bar's first box, not one of an editor the window holds.
    for (QComboBox *time : w.window->findChildren<QComboBox *>()) {
        if (time->window() != w.window.get()) continue;
        emit time->textActivated(time->currentText());
        return;
    }
}

void TestMapRefresh::keptModelsDrawAsAFreshLoad_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("second file ticked") << QStringList{"A", "AB"};
    QTest::newRow("hidden and shown again") << QStringList{"AB", "B", "AB"};
    QTest::newRow("first file unticked") << QStringList{"AB", "B"};
    QTest::newRow("dictionaries asked for in another order") << QStringList{"B", "AB"};
    QTest::newRow("the other red box first, then without it") << QStringList{"B", "AB", "A"};
}

void TestMapRefresh::keptModelsDrawAsAFreshLoad()
{
    QFETCH(QStringList, steps);
    QImage fresh;
    int freshTextures = 0;
    {
        TWindow w = open();
        QVERIFY(w.window);
        showFilesAtOnce(w, steps.last());
        fresh = w.window->mapView->grabFramebuffer();
        freshTextures = w.data->mapCache->count();
    }
    TWindow w = open();
    QVERIFY(w.window);
    for (const QString &files : steps)
        showFiles(w, files);
    const QImage kept = w.window->mapView->grabFramebuffer();
    QCOMPARE(kept.size(), fresh.size());
    int lit = 0;
    for (int y = 0; y < kept.height(); ++y) {
        for (int x = 0; x < kept.width(); ++x) {
            const QRgb k = kept.pixel(x, y);
            if (qGray(k) > 0) ++lit;
            if (k != fresh.pixel(x, y))
                QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(x).arg(y)));
        }
    }
    QVERIFY(lit > 1000);
    QCOMPARE(w.data->mapCache->count(), freshTextures);
}

void TestMapRefresh::unchangedRefreshKeepsEverything()
{
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "AB");
    CGameData &data = *w.data;
    const QImage before = w.window->mapView->grabFramebuffer();
    const QVector<QString> names = data.mapCache->names;
    const QVector<GLuint> textures = data.mapCache->textureIds;
    const QVector<QString> requested = data.mapCache->requested;
    QHash<quint32, GLuint> lists;
    for (const auto &ide : data.ides)
        for (const TIDEObject &def : ide->objects)
            if (def.loaded) lists.insert(def.id, def.dff.displayList);
    QCOMPARE(lists.size(), 4);
    const GLuint mapList = w.window->mapView->mapList;

    // The current hour chosen again: the whole refresh, with nothing changed.
    auto *time = w.window->findChildren<QComboBox *>()[0];
    {
        StderrCapture err;
        emit time->textActivated(time->currentText());
        QCOMPARE(err.text(), QString());
    }
    QCOMPARE(w.window->mapView->grabFramebuffer(), before);
    QCOMPARE(w.window->mapView->mapList, mapList); // the same list, not compiled again
    QCOMPARE(data.mapCache->names, names);
    QCOMPARE(data.mapCache->textureIds, textures); // nothing read again
    QCOMPARE(data.mapCache->requested, requested);
    for (const auto &ide : data.ides) {
        for (const TIDEObject &def : ide->objects) {
            if (!def.loaded) continue;
            QCOMPARE(def.dff.displayList, lists.value(def.id)); // nothing compiled again
            QVERIFY(glIsList(def.dff.displayList));
        }
    }

    // Unticking a file releases only what no other file draws.
    showFiles(w, "B");
    const TIDEObject &lamp = *data.findObject(9002);
    QVERIFY(!lamp.loaded);
    QCOMPARE(lamp.dff.displayList, GLuint(0));
    QCOMPARE(data.findObject(9001)->dff.displayList, lists.value(9001));
    QVERIFY(data.findObject(9005)->loaded);
}

void TestMapRefresh::refreshDrawsWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a placement moved") << "move";
    QTest::newRow("textures hidden") << "textures";
    QTest::newRow("a file unticked") << "untick";
}

// A refresh that keeps the map list for want of changes must still see every change that
// alters the drawn map: the frame after it is the one a fresh window draws.
void TestMapRefresh::refreshDrawsWhatChanged()
{
    QFETCH(QString, change);
    auto apply = [&change](TWindow &w) {
        StderrCapture err;
        if (change == "move") {
            w.data->ipls[1]->instances[0].x += 8;
            refreshAgain(w);
        } else if (change == "textures") {
            w.window->showTexturesAction->setChecked(false);
        } else {
            w.window->mapList->boxes[0]->click();
        }
    };
    QImage fresh;
    {
        TWindow w = open();
        QVERIFY(w.window);
        if (change == "move") w.data->ipls[1]->instances[0].x += 8;
        if (change == "textures") w.window->showTexturesAction->setChecked(false);
        showFilesAtOnce(w, change == "untick" ? "B" : "AB");
        fresh = w.window->mapView->grabFramebuffer();
    }
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "AB");
    const QImage before = w.window->mapView->grabFramebuffer();
    apply(w);
    // What the refresh left on screen, read as it is rather than drawn again. The toolkit puts
    // off a paint asked for while the window's last frame is still being composed: the frame
    // then comes from the event loop.
    const QImage expected = fresh.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QTRY_VERIFY(shownFrame(w.window->mapView) !=
                before.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
    QCOMPARE(shownFrame(w.window->mapView), expected);
    QCOMPARE(w.window->mapView->grabFramebuffer(), fresh);
}

void TestMapRefresh::editedDefinitionDrawsAsAFreshLoad_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("txd");
    QTest::newRow("dictionary changed") << "demo_box"
                                        << "demo_tex";
    QTest::newRow("model changed") << "demo_tower"
                                   << "red_tex";
    QTest::newRow("both changed") << "demo_tower"
                                  << "demo_tex";
}

// The definition editor renames the model or dictionary of a loaded definition and leaves it
// to the next refresh: the map that refresh draws is the one of a fresh load of the edited
// files, with nothing left of the old names in the cache.
void TestMapRefresh::editedDefinitionDrawsAsAFreshLoad()
{
    QFETCH(QString, model);
    QFETCH(QString, txd);
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "AB");
    {
        // As the editor leaves it.
        TIDEObject &box = *w.data->findObject(9005);
        box.model = model;
        box.txd = txd;
        box.loaded = false;
        refreshAgain(w);
    }
    const QImage edited = w.window->mapView->grabFramebuffer();

    QByteArray ide = m_game->read("data/maps/demo/demo.ide");
    ide.replace("9005, demo_box, red_tex", QString("9005, %1, %2").arg(model, txd).toLatin1());
    m_game->write("data/maps/demo/demo.ide", ide);
    TWindow f = open();
    QVERIFY(f.window);
    showFilesAtOnce(f, "AB");
    QCOMPARE(edited, f.window->mapView->grabFramebuffer());
    QCOMPARE(w.data->mapCache->requested, f.data->mapCache->requested);
    QCOMPARE(w.data->mapCache->names, f.data->mapCache->names);
}

void TestMapRefresh::removedDefinitionLeavesTheCacheOfAFreshLoad_data()
{
    QTest::addColumn<QByteArray>("txd");
    QTest::newRow("the same dictionary as another") << QByteArray("red_tex");
    QTest::newRow("the same in other letters") << QByteArray("RED_TEX");
}

// A definition removed in the editor while another one still draws its dictionary: every
// refresh after it leaves the textures of a fresh load without that definition.
void TestMapRefresh::removedDefinitionLeavesTheCacheOfAFreshLoad()
{
    QFETCH(QByteArray, txd);
    QByteArray ide = m_game->read("data/maps/demo/demo.ide");
    ide.replace("end\ntobj", "9006, demo_box, " + txd + ", 300, 0\nend\ntobj");
    m_game->write("data/maps/demo/demo.ide", ide);
    QByteArray ipl = m_game->read("data/maps/demo/more.ipl");
    ipl.replace("9001, demo_tower", "9006, demo_box, 0, 30, 30, 10, 0, 0, 0, 1, -1\n"
                                    "9001, demo_tower");
    m_game->write("data/maps/demo/more.ipl", ipl);
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "B");
    {
        StderrCapture err;
        CIDEFile *file = w.data->findIDEById(9005);
        QVERIFY(file);
        file->removeObject(9005);
        QCoreApplication::processEvents();
    }

    ide.replace("9005, demo_box, red_tex, 300, 0\n", "");
    m_game->write("data/maps/demo/demo.ide", ide);
    TWindow f = open();
    QVERIFY(f.window);
    showFiles(f, "B");
    const CTXDCache &fresh = *f.data->mapCache;
    for (int i = 0; i < 2; ++i) {
        refreshAgain(w);
        const CTXDCache &kept = *w.data->mapCache;
        QCOMPARE(kept.requested, fresh.requested);
        QCOMPARE(kept.owners, fresh.owners);
        QCOMPARE(kept.names, fresh.names);
    }
}

// Every placement of a definition deleted: the next refresh releases its model and
// dictionary, which would otherwise stay ahead of the others' in the cache.
void TestMapRefresh::lastPlacementDeletedLeavesTheCacheOfAFreshLoad()
{
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "B");
    CIPLFile &more = *w.data->ipls[1];
    QCOMPARE(more.instances[0].id, 9005u);
    more.removeInstance(1);
    more.removeInstance(0);
    refreshAgain(w);
    QVERIFY(!w.data->findObject(9005)->loaded);

    m_game->write("data/maps/demo/more.ipl",
                  "inst\n9001, demo_tower, 0, 60, 60, 10, 0, 0, 0, 1, -1\nend\n");
    TWindow f = open();
    QVERIFY(f.window);
    showFiles(f, "B");
    QCOMPARE(w.data->mapCache->requested, f.data->mapCache->requested);
    QCOMPARE(w.data->mapCache->names, f.data->mapCache->names);
}

void TestMapRefresh::addLine(const QString &file, const QByteArray &section, const QByteArray &line)
{
    QByteArray text = m_game->read(file);
    const int at = text.indexOf("end\n", text.indexOf(section + "\n"));
    QVERIFY(at >= 0);
    text.insert(at, line + "\n");
    m_game->write(file, text);
}

// Where two frames first differ, or an empty text when they are the same (and not black).
static QString frameDifference(const QImage &kept, const QImage &fresh)
{
    if (kept.size() != fresh.size()) return "the sizes differ";
    int lit = 0;
    for (int y = 0; y < kept.height(); ++y) {
        for (int x = 0; x < kept.width(); ++x) {
            const QRgb k = kept.pixel(x, y);
            if (qGray(k) > 0) ++lit;
            if (k != fresh.pixel(x, y)) return QString("pixel %1, %2 differs").arg(x).arg(y);
        }
    }
    return lit > 1000 ? QString() : QString("nearly nothing is drawn");
}

// The colours of a frame as the window shows them: the view is not see-through, so the alpha
// its framebuffer keeps is not seen.
static QImage shownColours(const QImage &frame)
{
    QImage colours(frame.size(), QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            colours.setPixel(x, y, frame.pixel(x, y) | 0xff000000);
    return colours;
}

// The frame of `view` seen from where `from` stands.
static QImage frameFrom(CMapView *view, const CMapView *from)
{
    view->centreX = from->centreX;
    view->centreY = from->centreY;
    view->centreZ = from->centreZ;
    return view->grabFramebuffer();
}

#define COMPARE_CACHES(kept, fresh)                                                                \
    do {                                                                                           \
        QCOMPARE((kept).requested, (fresh).requested);                                             \
        QCOMPARE((kept).owners, (fresh).owners);                                                   \
        QCOMPARE((kept).names, (fresh).names);                                                     \
    } while (false)

void TestMapRefresh::removedDefinitionDrawsAsAFreshLoad_data()
{
    QTest::addColumn<QByteArray>("other");     // another definition, placed after the plain box
    QTest::addColumn<QByteArray>("laterFile"); // a later IDE file's definition of the same id
    QTest::newRow("its dictionary bound by another model") << QByteArray() << QByteArray();
    QTest::newRow("the same dictionary as another")
        << QByteArray("9006, demo_box, red_tex, 300, 0") << QByteArray();
    QTest::newRow("the same in other letters")
        << QByteArray("9006, demo_box, RED_TEX, 300, 0") << QByteArray();
    QTest::newRow("a later definition of the id takes its placements")
        << QByteArray() << QByteArray("objs\n9005, demo_tower, demo_tex, 300, 0\nend\n");
    QTest::newRow("a later definition of the id, not drawn at this hour")
        << QByteArray() << QByteArray("tobj\n9005, demo_tower, demo_tex, 300, 0, 20, 6\nend\n");
}

// The red box's dictionary is read first, so the plain box placed after it binds its red
// demo_wall. Once the red box's definition is removed, the map is the one a fresh load of
// the files without it draws: the plain box in its own texture, with nothing of the red
// dictionary left, before any refresh and after one.
void TestMapRefresh::removedDefinitionDrawsAsAFreshLoad()
{
    QFETCH(QByteArray, other);
    QFETCH(QByteArray, laterFile);
    QByteArray ipl = m_game->read("data/maps/demo/more.ipl");
    // In sight of the camera, which stands at the first red box.
    QByteArray placed = "9000, demo_box, 0, -15, 95, 10, 0, 0, 0, 1, -1\n";
    if (!other.isEmpty()) {
        addLine("data/maps/demo/demo.ide", "objs", other);
        placed += "9006, demo_box, 0, 15, 95, 10, 0, 0, 0, 1, -1\n";
    }
    ipl.replace("9001, demo_tower", placed + "9001, demo_tower");
    m_game->write("data/maps/demo/more.ipl", ipl);
    if (!laterFile.isEmpty()) {
        m_game->write("data/maps/demo/more.ide", laterFile);
        m_game->write("data/gta.dat",
                      m_game->read("data/gta.dat") + "IDE DATA\\MAPS\\DEMO\\MORE.IDE\n");
    }
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "B");
    const CTXDCache &cache = *w.data->mapCache;
    QCOMPARE(cache.owners.value(cache.findTexture("demo_wall")), QString("red_tex.txd"));
    {
        StderrCapture err;
        w.data->findIDEById(9005)->removeObject(9005);
        QCoreApplication::processEvents();
    }
    const QImage removed = w.window->mapView->grabFramebuffer();

    QByteArray ide = m_game->read("data/maps/demo/demo.ide");
    ide.replace("9005, demo_box, red_tex, 300, 0\n", "");
    m_game->write("data/maps/demo/demo.ide", ide);
    TWindow f = open();
    QVERIFY(f.window);
    showFiles(f, "B");
    // The fresh load takes its camera from its first drawn placement, which is another one.
    const QImage fresh = frameFrom(f.window->mapView, w.window->mapView);
    QString difference = frameDifference(removed, fresh);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    COMPARE_CACHES(cache, *f.data->mapCache);
    refreshAgain(w);
    difference = frameDifference(w.window->mapView->grabFramebuffer(), fresh);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    COMPARE_CACHES(cache, *f.data->mapCache);
}

void TestMapRefresh::cacheAsAFreshLoad(TWindow &w, const QString &files)
{
    refreshAgain(w);
    TWindow f = open();
    QVERIFY(f.window);
    showFiles(f, files);
    QVERIFY(!f.data->mapCache->requested.contains("red_tex.txd"));
    COMPARE_CACHES(*w.data->mapCache, *f.data->mapCache);
}

void TestMapRefresh::choosePlacementFile(TWindow &w, int row)
{
    CIPLTree *panel = w.window->iplTree;
    w.window->tabs->setCurrentWidget(panel);
    QApplication::processEvents();
    const QRect at = panel->fileView->visualRect(panel->fileView->model()->index(row, 0));
    StderrCapture err;
    QTest::mouseClick(panel->fileView->viewport(), Qt::LeftButton, {}, at.center());
}

// Whatever a definition asked the cache for goes once nothing asks for it: a definition whose
// model is missing, the only one of what A draws that asks for the red dictionary, is removed.
void TestMapRefresh::missingModelsRequestGoWithIt()
{
    addLine("data/maps/demo/demo.ide", "objs", "9007, no_such_model, red_tex, 300, 0");
    addLine("data/maps/demo/demo.ipl", "inst", "9007, no_such_model, 0, 0, 0, 10, 0, 0, 0, 1, -1");
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "A");
    QVERIFY(w.data->mapCache->requested.contains("red_tex.txd"));
    QVERIFY(!w.data->findObject(9007)->loaded);
    {
        StderrCapture err;
        w.data->findIDEById(9007)->removeObject(9007);
        QCoreApplication::processEvents();
    }
    QByteArray ide = m_game->read("data/maps/demo/demo.ide");
    ide.replace("9007, no_such_model, red_tex, 300, 0\n", "");
    m_game->write("data/maps/demo/demo.ide", ide);
    cacheAsAFreshLoad(w, "A");
}

// The red box's dictionary renamed in the editor, then the box placed with "Add to Map": the
// old name goes from the cache.
void TestMapRefresh::renamedDictionaryGoesWhenPlaced()
{
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "B");
    QVERIFY(w.data->mapCache->requested.contains("red_tex.txd"));
    // As the editor leaves it, then its "Add to Map" into B.
    TIDEObject &box = *w.data->findObject(9005);
    box.txd = "demo_tex";
    box.loaded = false;
    choosePlacementFile(w, 1);
    QCOMPARE(w.window->iplTree->currentIPL(), w.data->ipls[1].get());
    {
        StderrCapture err;
        w.window->addItem(9005);
    }
    QCOMPARE(w.data->ipls[1]->instances.size(), 4);
    w.window->mapView->closeIPL();
    QByteArray ide = m_game->read("data/maps/demo/demo.ide");
    ide.replace("9005, demo_box, red_tex", "9005, demo_box, demo_tex");
    m_game->write("data/maps/demo/demo.ide", ide);
    addLine("data/maps/demo/more.ipl", "inst", "9005, demo_box, 0, 0, 0, 10, 0, 0, 0, 1, -1");
    cacheAsAFreshLoad(w, "B");
}

void TestMapRefresh::newDefinitionDrawsAsAFullRefresh_data()
{
    QTest::addColumn<QString>("off");
    QTest::newRow("textures hidden") << "Show Textures";
    QTest::newRow("alpha hidden") << "Show Alpha";
}

// A definition made with "New Item" while a display option is off, given the red box's model
// and dictionary and placed with "Add to Map": the map draws it as a full refresh does, with
// the options as they are.
void TestMapRefresh::newDefinitionDrawsAsAFullRefresh()
{
    QFETCH(QString, off);
    // Drawn without alpha, B's boxes look as opaque ones do with alpha: that map first, then
    // the same boxes half transparent, so that what the option draws shows in every frame.
    QImage opaque;
    if (off == "Show Alpha") {
        TWindow w = open();
        QVERIFY(w.window);
        showFiles(w, "B");
        opaque = shownColours(w.window->mapView->grabFramebuffer());
    }
    const QByteArray red =
        TxdWriter::dictionary({TxdWriter::rgba32("demo_wall", 64, 64, 1, {255, 0, 0, 100})});
    m_game->write("models/demo.img", ImgWriter::version2({{"red_tex.txd", red, -1, -1}}));
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "B");
    QAction *option = w.window->showTexturesAction;
    if (off == "Show Alpha") option = w.window->showAlphaAction;
    QCOMPARE(option->text(), off);
    const QImage shown = w.window->mapView->grabFramebuffer();
    {
        StderrCapture err;
        option->setChecked(false);
    }
    const QImage hidden = w.window->mapView->grabFramebuffer();
    QVERIFY(hidden != shown);
    if (!opaque.isNull()) {
        const QString difference = frameDifference(shownColours(hidden), opaque);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    CIDETree *definitions = w.window->ideTree;
    w.window->tabs->setCurrentWidget(definitions);
    QApplication::processEvents();
    const QRect file =
        definitions->fileList->visualItemRect(definitions->fileList->topLevelItem(0));
    QTest::mouseClick(definitions->fileList->viewport(), Qt::LeftButton, {}, file.center());
    CIDEFile *ide = definitions->currentIDE();
    QVERIFY(ide);
    const int count = ide->objects.size();
    QTest::mouseClick(definitions->newItemButton, Qt::LeftButton);
    QCOMPARE(ide->objects.size(), count + 1);
    TIDEObject &made = ide->objects.last();
    QCOMPARE(made.showTextures, w.window->showTexturesAction->isChecked());
    QCOMPARE(made.showAlpha, w.window->showAlphaAction->isChecked());

    // As the editor leaves it once the names are typed, then its "Add to Map" into B.
    made.model = "demo_box";
    made.txd = "red_tex";
    choosePlacementFile(w, 1);
    // Placed where the camera looks, beside the red box it would cover exactly, in front of
    // nothing: there its alpha shows.
    w.window->mapView->centreX += 25;
    {
        StderrCapture err;
        w.window->addItem(int(made.id));
    }
    w.window->mapView->closeIPL();
    const QImage placed = w.window->mapView->grabFramebuffer();
    refreshAgain(w);
    const QString difference = frameDifference(placed, w.window->mapView->grabFramebuffer());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A placement made in the hidden file A, as Paste and New make one there, is selected and
// highlighted. When a removed definition's refresh has run, the map is the one of a full
// refresh, which selects only what it draws.
void TestMapRefresh::removedDefinitionDeselectsWhatIsNotDrawn()
{
    TWindow w = open();
    QVERIFY(w.window);
    showFiles(w, "B");
    CMapView *view = w.window->mapView;
    const CIPLFile &a = *w.data->ipls[0];
    QVERIFY(!a.visible);
    int uid = -1;
    for (const TIPLInstance &p : a.instances)
        if (p.id == 9001 && p.x == 0 && p.y == 90) uid = p.uid; // in sight, and loaded for B
    QVERIFY(uid != -1);
    const QImage before = view->grabFramebuffer();
    view->selectedUid = uid;
    view->selectObject(uid);
    QVERIFY(view->grabFramebuffer() != before); // highlighted

    {
        StderrCapture err;
        // The lamp, placed only in A.
        w.data->findIDEById(9002)->removeObject(9002);
        QCoreApplication::processEvents();
    }
    const QImage removed = view->grabFramebuffer();
    refreshAgain(w);
    QVERIFY(view->editor); // still open on its placement
    const QString difference = frameDifference(removed, view->grabFramebuffer());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

TOLVANE_TEST_MAIN(TestMapRefresh)
#include "tst_maprefresh.moc"
