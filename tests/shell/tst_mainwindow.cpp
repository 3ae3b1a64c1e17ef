/*
 * Qt Test suite that drives a MainWindow opened on a temporary demo game and checks its widgets,
 * its commands, the map view and the files written to disk. Before each test function, init builds
 * a new TempGame and a window over it, and cleanup deletes the window, the data and then the game,
 * so no test sees another's edits. Tests use the window's widgets, actions and signals the way a
 * user would. DialogDriver answers modal dialogs in the order they were queued and records each
 * one, and StderrCapture collects error output around loading and drawing. The helpers open files
 * in the two panels by clicking their rows, and the exit test runs last because leaving stops
 * every later event loop.
 */
#include "demowindow.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "idechooser.h"
#include "idefile.h"
#include "idemodel.h"
#include "idetree.h"
#include "ideview.h"
#include "iplfile.h"
#include "ipllists.h"
#include "ipltree.h"
#include "iplviewer.h"
#include "mainwindow.h"
#include "maplist.h"
#include "mapview.h"
#include "panelkit.h"
#include "testmain.h"
#include "testsupport.h"
#include "txdcache.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

// The main window on the demo installation: its structure, its commands and the scene.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function, so each test starts from an unedited demo
    // game.
    void init();
    // Qt Test calls this after every test function. It deletes what init made.
    void cleanup();
    void toolBar();
    void menus();
    void docksAndStatus();
    void everyTabInView_data();
    void everyTabInView();
    void missingArchivesNamed_data();
    void missingArchivesNamed();
    void about();
    void tickingFilesDrawsTheMap();
    void hourAndDistance();
    void lightLevelByHour();
    void refreshKeepsEditedPlacementSelected();
    void refreshDropsUndrawnSelection_data();
    void refreshDropsUndrawnSelection();
    void cancelAfterRefresh_data();
    void cancelAfterRefresh();
    void selectDragAndSave();
    void pasteInTheSkyIsReported();
    void ctrlSWithMapFocusSaves_data();
    void ctrlSWithMapFocusSaves();
    void showItemCentresAndSelects();
    void addItemPlacesAtCentre();
    void panelNewAddsChosenItem();
    void panelsFollowTheKeys();
    void cameraModeCycle();
    void saveAsksEveryTime();
    void failedSaveIsReported();
    void refreshListAddsABox();
    void keyReachingWindowHandledOnce();
    void deletedDefinitionsOutOfReach();
    void deletingAFileClosesItsEditorsAndSaves();
    void removedDefinitionFreesItsModel_data();
    void removedDefinitionFreesItsModel();
    void cancelledDefinitionTakesItsPlacements_data();
    void cancelledDefinitionTakesItsPlacements();
    void saveTakesOpenDefinitionEdits();
    void saveTellsOfRefusedText();
    // Leaving ends every later event loop of the process: this one comes last.
    void exitWithoutChangesAsksNothing();

private:
    // Finds one of the window's actions by its visible text.
    QAction *action(const QString &text) const;
    // Makes a placement file the panel's current one by clicking its row in the file view.
    void openPlacementFile(int row);
    // Makes a definition file the panel's current one by pressing and releasing on its row in the
    // file list.
    void openDefinitionFile(int row);
    // Definition editors currently shown by the definitions panel.
    QList<IDEView *> editors() const;
    // Temporary game directory. It is owned here and replaced by every init.
    TempGame *m_game = nullptr;
    // Loaded game data the window works on. openDemoWindow is handed it, and the tests read it
    // afterwards.
    CGameData *m_data = nullptr;
    MainWindow *m_window = nullptr;
};

void TestMainWindow::init()
{
    // A fresh copy of the demo game for this test, so files saved by one test never reach the
    // next.
    m_game = new TempGame;
    m_window = openDemoWindow(*m_game, m_data);
    // If the window cannot be opened, the test function stops here.
    QVERIFY(m_window);
}

void TestMainWindow::cleanup()
{
    // Quit-on-close is turned off first, so removing the window cannot end the application the way
    // a closing last window would. Later tests still need the event loop.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    // The window goes first because it was built over m_data. The temporary game goes last, after
    // everything that refers to its files.
    delete m_window;
    delete m_data;
    delete m_game;
}

QAction *TestMainWindow::action(const QString &text) const
{
    return windowAction(m_window, text);
}

void TestMainWindow::openPlacementFile(int row)
{
    CIPLTree *panel = m_window->iplTree;
    // The panel's tab must be current before its view has usable geometry for visualRect.
    m_window->tabs->setCurrentWidget(panel);
    // Lets the tab switch lay out the view before the row's rectangle is read.
    QApplication::processEvents();
    const QRect r = panel->fileView->visualRect(panel->fileView->model()->index(row, 0));
    // Opening the file loads it, and whatever that prints to the error stream is collected here
    // instead of reaching the test log.
    StderrCapture err;
    QTest::mouseClick(panel->fileView->viewport(), Qt::LeftButton, {}, r.center());
}

void TestMainWindow::openDefinitionFile(int row)
{
    CIDETree *panel = m_window->ideTree;
    m_window->tabs->setCurrentWidget(panel);
    QApplication::processEvents();
    const QRect r = panel->fileList->visualItemRect(panel->fileList->topLevelItem(row));
    // The press and the release are sent as two events on the list's viewport, both at the row's
    // centre.
    QTest::mousePress(panel->fileList->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseRelease(panel->fileList->viewport(), Qt::LeftButton, {}, r.center());
}

QList<IDEView *> TestMainWindow::editors() const
{
    QList<IDEView *> out;
    // findChildren also returns editors that have been hidden. Only visible ones count as open.
    for (IDEView *e : m_window->ideTree->findChildren<IDEView *>())
        if (e->isVisible()) out << e;
    return out;
}

void TestMainWindow::toolBar()
{
    // Takes the first tool bar found. The checks below assume it is the viewing-options bar.
    auto *bar = m_window->findChild<QToolBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->windowTitle(), QString("Viewing Options"));
    QCOMPARE(bar->iconSize(), QSize(20, 20));
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    const QList<QComboBox *> combos = bar->findChildren<QComboBox *>();
    QCOMPARE(combos.size(), 2);
    QComboBox *time = combos[0], *distance = combos[1];
    // Twenty-three hours from 09:00 round to 08:00 with midnight left out: 09..23 fill indices
    // 0-14, and 01..08 fill 15-22.
    QCOMPARE(time->count(), 23);
    QCOMPARE(time->itemText(0), QString("09:00"));
    QCOMPARE(time->itemText(14), QString("23:00"));
    QCOMPARE(time->itemText(15), QString("01:00"));
    QCOMPARE(time->itemText(22), QString("08:00"));
    // findText gives -1 when no entry has the text, so this checks that 00:00 is absent.
    QCOMPARE(time->findText("00:00"), -1);
    QCOMPARE(time->toolTip(), QString("Set Time for Time Controlled Objects (TOBJ)"));
    QCOMPARE(distance->count(), 3);
    QCOMPARE(distance->itemText(1), QString("Long Distance (LOD)"));
    QCOMPARE(distance->statusTip(), QString("Set Viewing Distance"));

    QStringList texts;
    // Actions without text are skipped, so only the named buttons are compared, in their order.
    for (QAction *a : bar->actions())
        if (!a->text().isEmpty()) texts << a->text();
    QCOMPARE(texts, QStringList({"Player View", "Reset View", "Zoom In", "Zoom Out"}));
    QAction *reset = action("Reset View");
    QCOMPARE(reset->shortcut(), QKeySequence("Ctrl+R"));
    QCOMPARE(reset->toolTip(), QString("Reset the map to central co-ordinates"));
    QCOMPARE(action("Zoom In")->statusTip(), QString("Zoom map viewer in"));
    QCOMPARE(action("Zoom Out")->toolTip(), QString("Zoom Out"));
    for (const char *name : {"Player View", "Reset View", "Zoom In", "Zoom Out"})
        QVERIFY2(!action(name)->icon().isNull(), name);
}

void TestMainWindow::menus()
{
    QStringList titles;
    for (QAction *a : m_window->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, QStringList({"File", "Edit", "View", "Help"}));
    // Edit is the second entry of the menu bar. Its first item is a separator and its second opens
    // the Item Definitions submenu.
    QMenu *edit = m_window->menuBar()->actions()[1]->menu();
    QVERIFY(edit->actions()[0]->isSeparator());
    QMenu *definitions = edit->actions()[1]->menu();
    QVERIFY(definitions);
    QCOMPARE(edit->actions()[1]->text(), QString("Item Definitions"));
    QStringList entries;
    for (QAction *a : definitions->actions())
        entries << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(entries, QStringList({"New File", "Delete File", "-", "New Object", "Edit Object",
                                   "Delete Object"}));
    QAction *save = action("Save");
    QCOMPARE(save->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(save->toolTip(), QString("Save All Changes"));
    QCOMPARE(save->statusTip(), QString("Save All changes"));
    QVERIFY(!save->icon().isNull());
    QVERIFY(action("Exit"));
    // Wireframe and 2DFX lighting can be toggled and start off, while textures and alpha start on.
    QVERIFY(action("Wireframe Models")->isCheckable() && !action("Wireframe Models")->isChecked());
    QVERIFY(action("2DFX Lighting")->isCheckable() && !action("2DFX Lighting")->isChecked());
    QVERIFY(m_window->showTexturesAction->isChecked());
    QVERIFY(m_window->showAlphaAction->isChecked());
    QVERIFY(action("About"));
}

void TestMainWindow::docksAndStatus()
{
    QStringList docks;
    for (QDockWidget *d : m_window->findChildren<QDockWidget *>()) {
        docks << d->windowTitle();
        // No dock has the closable feature, so neither panel can be closed from its title bar.
        QVERIFY(!(d->features() & QDockWidget::DockWidgetClosable));
    }
    QCOMPARE(docks, QStringList({"Control Panel", "3D View"}));
    QCOMPARE(m_window->tabs->count(), 3);
    QCOMPARE(m_window->tabs->tabText(0), QString("Item Definitions"));
    QCOMPARE(m_window->tabs->tabText(1), QString("Item Placements"));
    QCOMPARE(m_window->tabs->tabText(2), QString("Visible Files"));
    // The starting hour matches the first time entry, "09:00". The starting distance, 300, is the
    // value the "Near" entry gives in hourAndDistance.
    QCOMPARE(m_window->hour, 9);
    QCOMPARE(m_window->distanceMode, 300);
    QCOMPARE(m_window->statusBar()->currentMessage(), QString("GTA San Andreas Map Loaded"));
    QCOMPARE(m_window->statusLabel->size(), QSize(200, 17));
    // Once coordinates go to the status label, the bar's own message drops "Map Loaded" and keeps
    // the game's name.
    m_window->setStatusText("1,2,3");
    QCOMPARE(m_window->statusBar()->currentMessage(), QString("GTA San Andreas"));
    QCOMPARE(m_window->statusLabel->text(), QString("1,2,3"));
}

void TestMainWindow::everyTabInView_data()
{
    // The control panel keeps its 300 pixels however wide the window is; "Visible Files" is
    // added again when the file list is made again.
    QTest::addColumn<bool>("fillScreen");
    // refreshed rebuilds the file list before the check. fillScreen picks the largest window
    // instead of the smallest.
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("smallest window") << false << false;
    QTest::newRow("window filling the screen") << true << false;
    QTest::newRow("file list made again") << false << true;
}

void TestMainWindow::everyTabInView()
{
    QFETCH(bool, fillScreen);
    QFETCH(bool, refreshed);
    // refreshList rebuilds the "Visible Files" tab. The check then runs on the tab made again.
    if (refreshed) m_window->refreshList();
    // The two extremes: the window's minimum size, or everything the screen offers.
    m_window->resize(fillScreen ? m_window->screen()->availableSize() : m_window->minimumSize());
    // Every tab widget seen visible at some point. The count at the end proves none was skipped.
    QSet<const QTabWidget *> checked;
    // A panel's own tabs are laid out while the panel is shown.
    for (int shown = 0; shown < m_window->tabs->count(); ++shown) {
        m_window->tabs->setCurrentIndex(shown);
        QApplication::processEvents();
        for (const QTabWidget *tabs : m_window->findChildren<QTabWidget *>()) {
            // Hidden tab widgets belong to panels that are not current. They are checked when
            // their panel is shown.
            if (!tabs->isVisible()) continue;
            checked << tabs;
            // Each tab bar must be PanelKit's CPanelTabBar. A failure names the widget by its
            // first tab's text.
            const auto *bar = qobject_cast<const PanelKit::CPanelTabBar *>(tabs->tabBar());
            QVERIFY2(bar, qPrintable(tabs->tabText(0)));
            const QRegion seen = bar->visibleRegion();
            // Visible scroll arrows would mean the tabs do not fit the bar.
            for (const QToolButton *arrow : bar->findChildren<QToolButton *>())
                QVERIFY2(!arrow->isVisible(), qPrintable(tabs->tabText(0)));
            for (int i = 0; i < tabs->count(); ++i) {
                const QString name = tabs->tabText(i);
                // Subtracting the visible region from a tab's rectangle must leave nothing: no
                // part of any tab lies outside what is seen.
                QVERIFY2(QRegion(bar->tabRect(i)).subtracted(seen).isEmpty(), qPrintable(name));
                // What the tab reads: its name, or the name's start and an ellipsis, never its
                // end or its middle, and at least a few letters of it.
                const QString shown = bar->shownText(i);
                // Example: "Item Placements" shown as "Item Pl…" gives start "Item Pl". It begins
                // the name, has at least 3 letters and differs from the shown text, so it passes.
                // "…ments" would fail the startsWith check.
                QString start = shown;
                // Both the single ellipsis character and three dots are accepted as the cut mark.
                // Nothing is chopped when the full name is shown.
                for (const QString &ellipsis : {QString(QChar(0x2026)), QString("...")}) {
                    if (shown != name && shown.endsWith(ellipsis)) start.chop(ellipsis.size());
                }
                const QString message = name + " shows as " + shown;
                QVERIFY2(name.startsWith(start), qPrintable(message));
                QVERIFY2(start.size() >= qMin(3, int(name.size())), qPrintable(message));
                // A cut text must end in an ellipsis. For example, "Item" shown for "Item
                // Placements" leaves start equal to shown with shown differing from name, and so
                // fails.
                QVERIFY2(shown == name || start != shown, qPrintable(message));
                // The tool tip always carries the full name, whatever the tab shows.
                QCOMPARE(bar->tabToolTip(i), name);
            }
        }
    }
    // Every tab widget in the window must have been visible under one of the main tabs.
    QCOMPARE(checked.size(), int(m_window->findChildren<QTabWidget *>().size()));
}

void TestMainWindow::missingArchivesNamed_data()
{
    // kind is handed to CGameData. The row with 2 expects Vice City messages, and the rows with 3
    // expect San Andreas ones.
    QTest::addColumn<int>("kind");
    // removed is a demo file deleted before loading. loaded is the status right after opening, and
    // later is the status once the camera text has taken the label.
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("later");
    // Names appear as the loader spells them. The data list's "MODELS\BTTF.IMG" is shown as
    // "MODELS/BTTF.IMG", the default archive is shown in lower case, and that default comes first.
    const QString note = " - archives that could not be opened: ";
    QTest::newRow("Vice City without archives")
        << 2 << QString() << "GTA Vice City Map Loaded" + note + "models/gta3.img, MODELS/BTTF.IMG"
        << "GTA Vice City" + note + "models/gta3.img, MODELS/BTTF.IMG";
    QTest::newRow("data list's archive gone")
        << 3 << "models/demo.img"
        << "GTA San Andreas Map Loaded" + note + "MODELS/DEMO.IMG"
        << "GTA San Andreas" + note + "MODELS/DEMO.IMG";
    QTest::newRow("default archive gone") << 3 << "models/gta3.img"
                                          << "GTA San Andreas Map Loaded" + note + "models/gta3.img"
                                          << "GTA San Andreas" + note + "models/gta3.img";
    // With every archive present, no note is added.
    QTest::newRow("all there") << 3 << QString() << "GTA San Andreas Map Loaded"
                               << "GTA San Andreas";
}

void TestMainWindow::missingArchivesNamed()
{
    QFETCH(int, kind);
    QFETCH(QString, removed);
    QFETCH(QString, loaded);
    QFETCH(QString, later);
    // This test builds its own game, data and window, separate from the fixture's.
    TempGame game;
    if (kind == 2) {
        // As the real Vice City files come: a data list and its text files, no archive.
        game.write("data/gta_vc.dat", "CDIMAGE MODELS\\BTTF.IMG\nIDE DATA\\X.IDE\n");
        // One definition, id 7, so the load has a map to show without any archive.
        game.write("data/x.ide", "objs\n7, box, tex, 100, 0\nend\n");
    } else {
        QVERIFY(writeDemoGame(game.path()));
        // remove fails when the file is absent, so a row naming a file the demo lacks fails here
        // instead of passing silently.
        if (!removed.isEmpty()) QVERIFY(QFile::remove(game.file(removed)));
    }
    CGameData data(game.path(), kind);
    StderrCapture err;
    // A missing archive does not fail the load. The definitions still arrive.
    QVERIFY(data.load());
    // The rest of the map is there, and the error stream still tells.
    QCOMPARE(int(data.ides.size()), 1);
    QVERIFY(!data.ides[0]->objects.isEmpty());
    // The error line appears exactly in the rows whose status carries a note.
    QCOMPARE(err.text().contains("Cannot Open image File\n"),
             loaded != "GTA San Andreas Map Loaded");
    MainWindow window(nullptr, &data);
    // Same reason as in cleanup: this window must not end the application when it goes.
    window.setAttribute(Qt::WA_QuitOnClose, false);
    // The status message is checked on a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.statusBar()->currentMessage(), loaded);
    // Still said once the camera's position takes the status bar, as while the map stays black.
    QTest::keyClick(window.mapView, Qt::Key_Q);
    QVERIFY(!window.statusLabel->text().isEmpty());
    QCOMPARE(window.statusBar()->currentMessage(), later);
    // And again once a tool's status tip or a notice has gone; without a note the bar is empty
    // then, as before.
    const QString afterwards = later.contains("could not be opened") ? later : QString();
    QWidget *tool = nullptr;
    for (QToolBar *bar : window.findChildren<QToolBar *>())
        if (QWidget *w = bar->widgetForAction(windowAction(&window, "Zoom In"))) tool = w;
    QVERIFY(tool && !tool->statusTip().isEmpty());
    QTest::mouseMove(tool);
    // QTRY_COMPARE polls while events run, since hovering shows the status tip asynchronously.
    QTRY_COMPARE(window.statusBar()->currentMessage(), tool->statusTip());
    QTest::mouseMove(window.menuBar());
    // Leaving the tool ends its tip, and the bar falls back to the note or to nothing.
    QTRY_COMPARE(window.statusBar()->currentMessage(), afterwards);
    // A notice shown for 10 milliseconds expires, and the same fallback must follow.
    window.statusBar()->showMessage("notice", 10);
    QTRY_COMPARE(window.statusBar()->currentMessage(), afterwards);
}

void TestMainWindow::about()
{
    DialogDriver driver;
    // The answer is queued before the trigger, because the message box runs modally inside
    // trigger().
    driver.clickButton("OK");
    action("About")->trigger();
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].title, QString("Tolvane v0.1a"));
    QCOMPARE(driver.seen[0].text,
             QString("<div align='center'><b>Tolvane v0.1a</b> - <font color='dark blue'>For GTA "
                     "III, Vice City and San Andreas</font><br /><br /><b>Remember! Always "
                     "perform a backup before using this tool.</b></div>"));
}

void TestMainWindow::tickingFilesDrawsTheMap()
{
    CMapView *view = m_window->mapView;
    // Only red, green and blue are compared. Alpha is ignored.
    auto black = [](const QColor &c) { return c.red() == 0 && c.green() == 0 && c.blue() == 0; };
    // With no file ticked, the centre of the map is still black.
    QVERIFY(black(view->grabFramebuffer().pixelColor(view->width() / 2, view->height() / 2)));
    StderrCapture err;
    // Ticking the first box makes the first placement file visible and draws it.
    m_window->mapList->boxes[0]->click();
    // The captured output is read and left unchecked.
    err.text();
    QVERIFY(m_data->ipls[0]->visible);
    QVERIFY(view->mapList != 0);
    // The first drawn placement became home and camera target.
    const TIPLInstance &first = m_data->ipls[0]->instances[0];
    QCOMPARE(view->homeX, float(first.x));
    QCOMPARE(view->centreY, float(first.y));
    const QImage frame = view->grabFramebuffer();
    // The frame is kept in the temporary directory for a person to look at. Nothing checks the
    // file.
    frame.save(QDir::tempPath() + "/tolvane-map.png");
    int lit = 0;
    // Every eighth pixel in both directions is sampled. A 640 by 480 view gives 80 times 60 = 4800
    // samples, and more than 50 lit ones count as a drawn map.
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8)
            if (!black(frame.pixelColor(x, y))) ++lit;
    QVERIFY2(lit > 50, qPrintable(QString::number(lit)));
    // Unticking empties the scene again.
    m_window->mapList->boxes[0]->click();
    QVERIFY(!m_data->ipls[0]->visible);
    const QImage empty = view->grabFramebuffer();
    QVERIFY(black(empty.pixelColor(view->width() / 2, view->height() / 2)));
}

void TestMainWindow::hourAndDistance()
{
    // The first combo box is the hour and the second the distance, in tool-bar order as toolBar
    // checks.
    auto *time = m_window->findChildren<QComboBox *>()[0];
    auto *distance = m_window->findChildren<QComboBox *>()[1];
    StderrCapture err;
    // Emitting textActivated does what choosing the entry in the combo box does.
    emit time->textActivated("23:00");
    QCOMPARE(m_window->hour, 23);
    emit time->textActivated("01:00");
    QCOMPARE(m_window->hour, 1);
    emit distance->textActivated("Long Distance (LOD)");
    QCOMPARE(m_window->distanceMode, 3000);
    emit distance->textActivated("Near and LOD");
    // "Near and LOD" sets the same 3000 as LOD alone.
    QCOMPARE(m_window->distanceMode, 3000);
    emit distance->textActivated("Near");
    QCOMPARE(m_window->distanceMode, 300);
    // The home stays where the first refresh put it.
    m_data->ipls[0]->visible = true;
    m_window->mapChange();
    const float homeX = m_window->mapView->homeX;
    m_window->mapView->centreX += 50;
    emit time->textActivated("12:00");
    QCOMPARE(m_window->mapView->homeX, homeX);
    // Changing the hour keeps both the home and the camera's 50-unit offset from it.
    QCOMPARE(m_window->mapView->centreX, homeX + 50);
    err.text();
}

void TestMainWindow::lightLevelByHour()
{
    // Daylight from 06:00 to 18:00, night otherwise: the level the models are compiled for.
    StderrCapture err;
    m_window->mapList->boxes[0]->click();
    auto *time = m_window->findChildren<QComboBox *>()[0];
    // Id 9000 is the demo box. Its built light level follows the hour.
    const TIDEObject &box = *m_data->findObject(9000);
    // Both ends are daylight: 06:00 and 18:00 give 200, while 05:00 and 19:00 give 30.
    const QList<QPair<QString, int>> table = {{"05:00", 30},  {"06:00", 200}, {"12:00", 200},
                                              {"18:00", 200}, {"19:00", 30},  {"01:00", 30}};
    for (const auto &row : table) {
        emit time->textActivated(row.first);
        // The model stays loaded through every rebuild for a new hour.
        QVERIFY(box.loaded);
        QCOMPARE(box.builtLight, row.second);
    }
    err.text();
}

void TestMainWindow::refreshKeepsEditedPlacementSelected()
{
    StderrCapture err;
    m_window->mapList->boxes[0]->click();
    CMapView *view = m_window->mapView;
    const int uid = m_data->ipls[0]->instances[0].uid;
    // selectedUid is set first, and selectObject then opens the placement's editor.
    view->selectedUid = uid;
    view->selectObject(uid);
    QVERIFY(view->editor);
    // While an editor is open on it, a redraw keeps the selection.
    m_window->drawMap();
    QCOMPARE(view->selectedUid, uid);
    // closeIPL closes the editor. The uid is then set again by hand.
    view->closeIPL();
    view->selectedUid = uid; // selected without an editor: the refresh clears it
    m_window->drawMap();
    QCOMPARE(view->selectedUid, -1);
    err.text();
}

void TestMainWindow::refreshDropsUndrawnSelection_data()
{
    QTest::addColumn<bool>("untick");
    QTest::newRow("its file unticked") << true;
    QTest::newRow("out of the draw distance") << false;
}

void TestMainWindow::refreshDropsUndrawnSelection()
{
    QFETCH(bool, untick);
    StderrCapture err;
    m_window->mapList->boxes[0]->click();
    CMapView *view = m_window->mapView;
    // A lamp (draw distance 150): gone from the map once only LOD objects are drawn.
    CIPLFile *ipl = m_data->ipls[0].get();
    // Searches for the lamp, id 9002. The loop assumes the demo file holds one.
    int index = 0;
    while (ipl->instances[index].id != 9002)
        ++index;
    TIPLInstance &lamp = ipl->instances[index];
    view->selectedUid = lamp.uid;
    view->selectObject(lamp.uid);
    // QPointer becomes null if the editor is deleted, so the later check sees whether it survived.
    QPointer<CIPLViewer> editor = view->editor;
    QVERIFY(editor);
    if (untick)
        m_window->mapList->boxes[0]->click();
    else
        emit m_window->findChildren<QComboBox *>()[1]->textActivated("Long Distance (LOD)");
    // Each row checks its own cause: either the file is hidden or the lamp is not drawn.
    QVERIFY(untick ? !ipl->visible : lamp.drawn == 0);
    err.text();

    // Neither highlighted nor dragged, and quiet frame after frame.
    QCOMPARE(view->selectedUid, -1);
    const double x = lamp.x, y = lamp.y;
    // Cleared so that any change made by the drag below shows as modified again.
    ipl->modified = false;
    // A fresh capture that must stay empty through the frames and the drag.
    StderrCapture frames;
    for (int i = 0; i < 3; ++i)
        view->grabFramebuffer();
    // The drag starts near the bottom centre of the view and moves 40 right and 20 down.
    const QPoint from(view->width() / 2, view->height() - 60), to = from + QPoint(40, 20);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    // QTest::mouseMove carries no held button, so the move is built with the left button held and
    // sent directly.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    view->grabFramebuffer();
    QCOMPARE(frames.text(), QString());
    QCOMPARE(lamp.x, x);
    QCOMPARE(lamp.y, y);
    QVERIFY(!ipl->modified);

    // The editor stays open on its record and still edits it.
    QVERIFY(editor && editor->isVisible());
    // The editor's x-plus button adds 1 to the record's x.
    auto *plus = editor->findChild<QPushButton *>("xPlus");
    QVERIFY(plus);
    plus->click();
    QCOMPARE(lamp.x, x + 1);

    // Drawn again: selected again, so its edits show.
    if (untick)
        m_window->mapList->boxes[0]->click();
    else
        emit m_window->findChildren<QComboBox *>()[1]->textActivated("Near");
    // Once the lamp is drawn again, the selection returns to it.
    QCOMPARE(view->selectedUid, lamp.uid);
}

void TestMainWindow::cancelAfterRefresh_data()
{
    QTest::addColumn<bool>("untick");
    QTest::newRow("hour changed") << false;
    QTest::newRow("its file unticked") << true;
}

void TestMainWindow::cancelAfterRefresh()
{
    QFETCH(bool, untick);
    CIPLTree *panel = m_window->iplTree;
    m_window->tabs->setCurrentWidget(panel);
    QApplication::processEvents();
    const QRect row = panel->fileView->visualRect(panel->fileView->model()->index(0, 0));
    StderrCapture err;
    // Clicking the first file makes it the panel's current placement file, the destination of
    // addItem.
    QTest::mouseClick(panel->fileView->viewport(), Qt::LeftButton, {}, row.center());
    CIPLFile *ipl = m_data->ipls[0].get();
    const int before = ipl->instances.size();
    // The new placement is appended, so it sits at index before.
    m_window->addItem(9001);
    QCOMPARE(ipl->instances.size(), before + 1);
    const int made = ipl->instances[before].uid;
    CMapView *view = m_window->mapView;
    // Either refresh may clear the selection, but the editor of the new placement must stay.
    if (untick)
        m_window->mapList->boxes[0]->click();
    else
        emit m_window->findChildren<QComboBox *>()[0]->textActivated("13:00");
    // Cancel takes away the new placement, whatever the refresh did with the selection.
    view->editor->findChild<QPushButton *>("cancelButton")->click();
    err.text();
    QCOMPARE(ipl->instances.size(), before);
    // indexOfUid gives -1 once no placement has the uid.
    QCOMPARE(ipl->indexOfUid(made), -1);
    QVERIFY(!view->editor);
    QCOMPARE(view->selectedUid, -1);
}

// The file as it was with one line replaced: what a save of one moved placement writes.
static QByteArray withLine(const QByteArray &text, const QString &old, const QString &now)
{
    QByteArray result = text;
    // Only the first occurrence is replaced. When old is absent the result is empty, which the
    // caller checks.
    const int at = result.indexOf(old.toLatin1());
    if (at < 0) return QByteArray();
    // The replaced length is old.size() in characters, which equals its Latin-1 byte count.
    result.replace(at, old.size(), now.toLatin1());
    return result;
}

void TestMainWindow::selectDragAndSave()
{
    // What a user does: show the map, double-click a drawn placement, drag it, save with
    // Ctrl+S while the map has the keyboard focus. At QT_SCALE_FACTOR 2 too (CTest).
    const QByteArray original = m_game->read("data/maps/demo/demo.ipl");
    StderrCapture err;
    m_window->mapList->boxes[0]->click();
    CMapView *view = m_window->mapView;
    // Tilts the camera down, so the lower half of the view shows placements to pick.
    view->pitch = 20; // look down on the district
    // Repaints at once, so picking works on the tilted view.
    view->repaint();
    QPoint hit;
    // Scans from the middle row downward in 10-pixel steps, stopping at the first point where a
    // placement is picked.
    for (int y = view->height() / 2; y < view->height() && hit.isNull(); y += 10)
        for (int x = 10; x < view->width() && hit.isNull(); x += 10)
            if (view->pickObject(x, y) != -1) hit = QPoint(x, y);
    QVERIFY(!hit.isNull());
    // Double-clicking a drawn placement selects it and opens its editor.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, hit);
    QVERIFY(view->editor);
    TIPLInstance *inst = view->selectedInstance;
    QVERIFY(inst);
    const double x0 = inst->x, y0 = inst->y;
    CIPLFile *file = m_data->findIPLByUid(inst->uid);
    QVERIFY(!file->modified);
    // The placement's line as written before the move, looked up later in the original bytes.
    const QString before = CIPLFile::instanceText(*inst, 3);

    const QPoint to = hit + QPoint(40, 15);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, hit);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    // The drag must have moved the placement in x or in y.
    QVERIFY(inst->x != x0 || inst->y != y0);
    QVERIFY(file->modified);
    const QString line = CIPLFile::instanceText(*inst, 3);

    DialogDriver driver;
    // Answers the "Save Changes?" question that Ctrl+S raises.
    driver.clickButton("Yes");
    // Focus on the map, so Ctrl+S starts from the map view.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    err.text();
    QCOMPARE(driver.seen.size(), 1);
    QVERIFY(!file->modified);
    // Every other byte as it was: only the moved line changes.
    const QByteArray expected = withLine(original, before, line);
    // Empty would mean the old line was not found in the original file.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(m_game->read("data/maps/demo/demo.ipl"), expected);
}

void TestMainWindow::pasteInTheSkyIsReported()
{
    CMapView *view = m_window->mapView;
    view->setContext(0);
    // A copied placement, so the context menu's Paste has something to place.
    view->copiedUid = m_data->ipls[0]->instances[0].uid;
    const int before = m_data->ipls[0]->instances.size();
    DialogDriver driver;
    // The context menu arrives here. It is closed before Paste is triggered so no popup stays
    // open.
    driver.then([](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        QVERIFY(menu);
        QAction *paste = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == "Paste") paste = a;
        menu->close();
        QVERIFY(paste);
        paste->trigger();
    });
    // A point 2 pixels below the top of the view, where nothing lies under the cursor.
    const QPoint sky(view->width() / 2, 2);
    StderrCapture err;
    // Right press and release open the map's context menu.
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, sky);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, sky);
    err.text();
    // Nothing was added, and the status bar reports it.
    QCOMPARE(m_data->ipls[0]->instances.size(), before);
    const QString notice = m_window->statusBar()->currentMessage();
    QVERIFY2(notice.startsWith("Nothing placed"), qPrintable(notice));
    // The camera text follows the mouse; the notice stays for its time.
    const QPointF to(60, 60);
    // A move with no buttons held updates the camera text in the label, while the bar keeps the
    // notice.
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QCOMPARE(m_window->statusBar()->currentMessage(), notice);
    QVERIFY(!m_window->statusLabel->text().isEmpty());
}

void TestMainWindow::ctrlSWithMapFocusSaves_data()
{
    // Without a window manager no window is active, nor is one after a dialog has closed:
    // the keys must work either way, and once.
    QTest::addColumn<bool>("active");
    QTest::newRow("no active window") << false;
    QTest::newRow("window active") << true;
}

void TestMainWindow::ctrlSWithMapFocusSaves()
{
    QFETCH(bool, active);
    CMapView *view = m_window->mapView;
    // An unsaved edit, so the save has something to write.
    m_data->ipls[0]->instances[0].x = 77;
    m_data->ipls[0]->modified = true;
    // Sets the active window, or none, and gives the map the keyboard focus.
    auto activate = [&] {
        QApplication::setActiveWindow(active ? m_window : nullptr);
        view->setFocus();
    };
    activate();
    {
        // Ctrl+S is the menu's Save, not a step of the camera.
        DialogDriver driver;
        driver.clickButton("Yes");
        // A second "Yes" is queued, so a second question would be answered and show up in the
        // count.
        driver.clickButton("Yes"); // a second question would be a second save
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        // Gives any later queued handling time to run before the count is checked.
        QTest::qWait(100);
        QCOMPARE(driver.seen.size(), 1);
        QCOMPARE(driver.seen[0].text, QString("Save Changes?"));
    }
    // centreY stays 0: the S of Ctrl+S did not step the camera.
    QCOMPARE(view->centreY, 0.0f);
    QVERIFY(!m_data->ipls[0]->modified);
    // The saved line carries the edited x of 77.
    QVERIFY(m_game->read("data/maps/demo/demo.ipl").contains("9000, demo_box, 0, 77,"));
    activate();
    // Shift still takes the fast step.
    QTest::keyClick(view, Qt::Key_S, Qt::ShiftModifier);
    // Shift+S moves centreY by -3.7, and Shift+W brings it back to 0. A float tolerance is used
    // for both.
    QVERIFY(qAbs(view->centreY + 3.7f) < 1e-5f);
    QTest::keyClick(view, Qt::Key_W, Qt::ShiftModifier);
    QVERIFY(qAbs(view->centreY) < 1e-5f);
    // Ctrl+R resets the view from the map as well.
    view->homeX = 5;
    view->yaw = 30;
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    // Ctrl+R on the map sets the centre back to home and yaw to 0.
    QCOMPARE(view->centreX, 5.0f);
    QCOMPARE(view->yaw, 0.0f);
}

void TestMainWindow::showItemCentresAndSelects()
{
    CIPLFile *ipl = m_data->ipls[0].get();
    QVERIFY(!ipl->visible);
    // The third placement of a file that is not yet shown.
    const TIPLInstance &inst = ipl->instances[2];
    // A height that showItem must keep.
    m_window->mapView->centreZ = 33;
    m_window->mapView->homeX = 1; // a home is set, so the refresh leaves the camera alone
    StderrCapture err;
    // showItem ticks the file, places the camera 100 units below the placement in y and selects
    // it. For example, y 50 gives centreY -50.
    m_window->showItem(inst.uid);
    err.text();
    QVERIFY(ipl->visible);
    QVERIFY(m_window->mapList->boxes[0]->isChecked());
    CMapView *view = m_window->mapView;
    QCOMPARE(view->centreX, float(inst.x));
    QCOMPARE(view->centreY, float(inst.y - 100));
    QCOMPARE(view->centreZ, 33.0f);
    QCOMPARE(view->yaw, 0.0f);
    QCOMPARE(view->heightOffset, -20.0f);
    QCOMPARE(view->selectedUid, inst.uid);
    // An editor is open, but the placement is not marked as being placed, unlike a new one.
    QVERIFY(view->editor && !view->placing);
    // An id that no placement has changes neither the camera nor the selection.
    m_window->showItem(987654); // nobody's uid: nothing changes
    QCOMPARE(view->selectedUid, inst.uid);
}

void TestMainWindow::addItemPlacesAtCentre()
{
    CIPLFile *ipl = m_data->ipls[0].get();
    const int before = ipl->instances.size();
    {
        // No file open in the panel: the user hears of it, as from the map's Paste and New.
        DialogDriver driver;
        driver.clickButton("OK");
        // With no current file in the panel, addItem only shows the message box.
        m_window->addItem(9001);
        QVERIFY(driver.finished());
        QCOMPARE(driver.seen.at(0).title, QString("Paste Item"));
        QCOMPARE(driver.seen.at(0).text,
                 QString("Please select a destination IPL from the Placements window"));
    }
    QCOMPARE(ipl->instances.size(), before);

    CIPLTree *panel = m_window->iplTree;
    m_window->tabs->setCurrentWidget(panel);
    QApplication::processEvents();
    const QRect row = panel->fileView->visualRect(panel->fileView->model()->index(0, 0));
    {
        StderrCapture err;
        QTest::mouseClick(panel->fileView->viewport(), Qt::LeftButton, {}, row.center());
    }
    QCOMPARE(panel->currentIPL(), ipl);
    CMapView *view = m_window->mapView;
    // A home is set, so the refresh leaves the camera centre where it is put next.
    view->homeX = 1;
    view->centreX = 12;
    view->centreY = -7;
    view->centreZ = 3;
    StderrCapture err;
    // An id with no definition adds nothing.
    m_window->addItem(424242); // no definition has it: nothing
    QCOMPARE(ipl->instances.size(), before);
    m_window->addItem(9001);
    QVERIFY(ipl->visible); // shown first
    QCOMPARE(ipl->instances.size(), before + 1);
    const TIPLInstance &made = ipl->instances[before];
    // The placement lands at the camera centre, with an identity rotation (w = 1).
    QCOMPARE(made.x, 12.0);
    QCOMPARE(made.y, -7.0);
    QCOMPARE(made.z, 3.0);
    QCOMPARE(made.rotation.w, 1.0);
    // The model name comes from definition 9001.
    QCOMPARE(made.model, QString("demo_tower"));
    QCOMPARE(made.definition, m_data->findObject(9001));
    // The new placement marks its file as modified and the view as placing.
    QVERIFY(ipl->modified && view->placing);
    QCOMPARE(view->selectedUid, made.uid);
    // The panel's placement list shows the new row.
    QCOMPARE(panel->placementModel->rowCount(), before + 1);

    // Cancel in its editor takes the new placement away again.
    auto *cancel = view->editor->findChild<QPushButton *>("cancelButton");
    QVERIFY(cancel);
    cancel->click();
    err.text();
    QCOMPARE(ipl->instances.size(), before);
    QVERIFY(!view->editor);
    QCOMPARE(panel->placementModel->rowCount(), before);
}

void TestMainWindow::panelNewAddsChosenItem()
{
    CIPLTree *panel = m_window->iplTree;
    m_window->tabs->setCurrentWidget(panel);
    QApplication::processEvents();
    const QRect file = panel->fileView->visualRect(panel->fileView->model()->index(0, 0));
    StderrCapture err;
    QTest::mouseClick(panel->fileView->viewport(), Qt::LeftButton, {}, file.center());
    CIPLFile *ipl = m_data->ipls[0].get();
    const int before = ipl->instances.size();
    DialogDriver driver;
    // The chooser dialog picks its first definition file, then its third item, then OK.
    driver.then([](QWidget *w) {
        auto *chooser = qobject_cast<CIDEChooser *>(w);
        QVERIFY(chooser);
        const QRect f = chooser->fileList->visualItemRect(chooser->fileList->topLevelItem(0));
        QTest::mousePress(chooser->fileList->viewport(), Qt::LeftButton, {}, f.center());
        QTest::mouseRelease(chooser->fileList->viewport(), Qt::LeftButton, {}, f.center());
        const QRect row = chooser->itemList->visualRect(chooser->itemList->model()->index(2, 0));
        QTest::mouseClick(chooser->itemList->viewport(), Qt::LeftButton, {}, row.center());
        chooser->okButton->click();
    });
    // New is enabled only while a file is open. Here one is.
    QVERIFY(panel->newButton->isEnabled());
    panel->newButton->click();
    err.text();
    QCOMPARE(ipl->instances.size(), before + 1);
    QVERIFY(ipl->instances[before].definition);
    QCOMPARE(m_window->mapView->selectedUid, ipl->instances[before].uid);
    // The panel's placement view highlights the new row.
    QCOMPARE(panel->placementView->currentIndex().row(), before);
}

void TestMainWindow::panelsFollowTheKeys()
{
    StderrCapture err;
    // A second placement file, which becomes ipls[1].
    QVERIFY(m_data->newIPL("DATA/MAPS/DEMO/MORE.IPL"));
    CIPLTree *placements = m_window->iplTree;
    // The panel's file list is rebuilt so the new file gets a row.
    placements->refreshFileList();
    openPlacementFile(0);
    // Down moves the highlight from row 0 to row 1, the new file.
    QTest::keyClick(placements->fileView, Qt::Key_Down);
    CIPLFile *more = m_data->ipls[1].get();
    const int before = m_data->ipls[0]->instances.size();
    // "Add to Map" of a definition goes into the file highlighted.
    emit m_window->ideTree->addItem(9001);
    QCOMPARE(m_data->ipls[0]->instances.size(), before);
    QCOMPARE(more->instances.size(), 1);
    QCOMPARE(m_window->mapView->selectedUid, more->instances[0].uid);
    // Ends the placing before the next steps.
    m_window->mapView->cancelAll();

    CIDETree *definitions = m_window->ideTree;
    openDefinitionFile(0);
    const QRect row = definitions->objsView->visualRect(definitions->objsModel->index(0, 0));
    // Selects the first definition of the open file.
    QTest::mouseClick(definitions->objsView->viewport(), Qt::LeftButton, {}, row.center());
    const int shown = definitions->objsModel->rowCount();
    DialogDriver driver;
    driver.clickButton("Yes");
    m_window->mapView->setFocus();
    QTest::keyClick(m_window->mapView, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(driver.finished());
    err.text();
    // After the save each panel still highlights the file whose contents it shows.
    QVERIFY(definitions->fileList->currentItem());
    QVERIFY(definitions->fileList->currentItem()->isSelected());
    QCOMPARE(definitions->currentIDE(), m_data->ides[0].get());
    QCOMPARE(definitions->objsModel->rowCount(), shown);
    for (QPushButton *b :
         {definitions->newItemButton, definitions->deleteFileButton, definitions->saveFileButton,
          definitions->editItemButton, definitions->deleteItemButton})
        QVERIFY2(b->isEnabled(), qPrintable(b->text()));
    // The placements panel keeps row 1 and the new file.
    QCOMPARE(placements->fileView->currentIndex().row(), 1);
    QCOMPARE(placements->currentIPL(), more);
    QVERIFY(placements->deleteFileButton->isEnabled() && placements->newButton->isEnabled());
}

void TestMainWindow::cameraModeCycle()
{
    QAction *mode = m_window->playerViewAction;
    CMapView *view = m_window->mapView;
    // Each trigger switches modes, and the action's text names the mode now active.
    mode->trigger();
    QCOMPARE(mode->text(), QString("Mode: Player View"));
    QCOMPARE(view->yaw, 0.0f);
    QCOMPARE(view->pitch, 0.0f);
    QCOMPARE(view->heightOffset, -10.0f);
    // The top-down mode sets these fixed camera values.
    mode->trigger();
    QCOMPARE(mode->text(), QString("Mode: Topdown View"));
    QCOMPARE(view->yaw, 5760.0f);
    QCOMPARE(view->pitch, 87.0f);
    QCOMPARE(view->heightOffset, -1475.0f);
    mode->trigger();
    QCOMPARE(mode->text(), QString("Mode: Player View"));
}

void TestMainWindow::saveAsksEveryTime()
{
    m_data->ipls[0]->instances[0].x = 77;
    m_data->ipls[0]->modified = true;
    {
        DialogDriver driver;
        // "No" leaves the file modified and unwritten.
        driver.clickButton("No");
        action("Save")->trigger();
        QCOMPARE(driver.seen.size(), 1);
        QCOMPARE(driver.seen[0].title, QString("Tolvane"));
        QCOMPARE(driver.seen[0].text, QString("Save Changes?"));
    }
    QVERIFY(m_data->ipls[0]->modified);
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        action("Save")->trigger();
        QCOMPARE(driver.seen.size(), 1);
    }
    QVERIFY(!m_data->ipls[0]->modified);
    QVERIFY(m_game->read("data/maps/demo/demo.ipl").contains("9000, demo_box, 0, 77,"));
    // Nothing left to save: it still asks.
    DialogDriver driver;
    driver.clickButton("Yes");
    action("Save")->trigger();
    QCOMPARE(driver.seen.size(), 1);
}

void TestMainWindow::failedSaveIsReported()
{
    m_data->ipls[0]->modified = true;
    // Every write fails while this is on.
    GameFiles::failWritesForTesting(true);
    DialogDriver driver;
    driver.clickButton("Yes");
    // The first answer goes to the question, the second to the error report.
    driver.clickButton("OK");
    StderrCapture err;
    action("Save")->trigger();
    // Turned off before any check, because a failed check returns at once and would leave writes
    // failing for later tests.
    GameFiles::failWritesForTesting(false);
    err.text();
    QCOMPARE(driver.seen.size(), 2);
    QCOMPARE(driver.seen[1].title, QString("Tolvane"));
    // The report names the file that failed, and the file stays modified.
    QVERIFY(driver.seen[1].text.contains(m_data->ipls[0]->name));
    QVERIFY(m_data->ipls[0]->modified);
}

void TestMainWindow::refreshListAddsABox()
{
    QVERIFY(m_data->newIPL("DATA/MAPS/demo/extra.ipl"));
    m_window->refreshList();
    // Still three tabs: "Visible Files" is replaced, not added again.
    QCOMPARE(m_window->tabs->count(), 3);
    QCOMPARE(m_window->tabs->tabText(2), QString("Visible Files"));
    // One box for each placement file, in the same order.
    QCOMPARE(m_window->mapList->boxes.size(), int(m_data->ipls.size()));
    QCOMPARE(m_window->mapList->boxes.last()->text(), m_data->ipls.back()->name);
    auto *slider = m_window->mapList->findChild<QSlider *>();
    // The slider starts at 20 and sets the map's mouse sensitivity.
    QCOMPARE(slider->value(), 20);
    slider->setValue(55);
    QCOMPARE(m_window->mapView->mouseSensitivity, 55.0f);

    // A file deleted and made again under its name: the box shown is the new file's.
    const QString name = m_data->ipls.back()->name;
    // After delete and new under the same name, the old file is second to last and the new one
    // last.
    QVERIFY(m_data->deleteIPL(name));
    QVERIFY(m_data->newIPL(name));
    CIPLFile *old = m_data->ipls[m_data->ipls.size() - 2].get();
    CIPLFile *made = m_data->ipls.back().get();
    made->visible = false;
    m_window->refreshList();
    // The deleted file's box is hidden.
    QVERIFY(m_window->mapList->boxes[m_window->mapList->boxes.size() - 2]->isHidden());
    StderrCapture err;
    // Clicking the last box shows only the new file.
    m_window->mapList->boxes.last()->click();
    err.text();
    QVERIFY(made->visible);
    QVERIFY(!old->visible);
}

void TestMainWindow::keyReachingWindowHandledOnce()
{
    CMapView *view = m_window->mapView;
    const float before = view->centreZ;
    // The key is sent to the window, not to the map.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier);
    QApplication::sendEvent(m_window, &press);
    // Q raises centreZ by exactly 1. Handled twice, it would raise it by 2.
    QCOMPARE(view->centreZ, before + 1);
}

void TestMainWindow::deletedDefinitionsOutOfReach()
{
    // A second file defines 9001 again; then the demo file goes.
    StderrCapture err;
    // The new file gets a second definition of 9001 with the tower's model.
    QVERIFY(m_data->newIDE("DATA\\MAPS\\demo\\more.ide"));
    CIDEFile *more = m_data->ides.back().get();
    more->addObject(9001);
    more->objects.last().model = "demo_tower";
    // The demo definition file goes, taking the only 9000.
    QVERIFY(m_data->deleteIDE(m_data->ides[0].get()));
    m_window->ideTree->refreshFileList();
    openPlacementFile(0);
    CIPLFile *ipl = m_data->ipls[0].get();
    const int before = ipl->instances.size();

    // "Add to Map" of an id that only the deleted file defines places nothing.
    emit m_window->ideTree->addItem(9000);
    QCOMPARE(ipl->instances.size(), before);
    emit m_window->ideTree->addItem(9001);
    QCOMPARE(ipl->instances.size(), before + 1);
    // The placement points at the new file's definition.
    QCOMPARE(ipl->instances[before].definition, &more->objects.last());

    // "Show Item Definition" on a placement of the deleted file's id opens an empty editor.
    emit m_window->mapView->showIDE(9000);
    QCOMPARE(editors().size(), 1);
    QVERIFY(!editors().first()->definition);
    editors().first()->close();
    err.text();
}

void TestMainWindow::deletingAFileClosesItsEditorsAndSaves()
{
    CIDETree *panel = m_window->ideTree;
    StderrCapture err;
    // Two editors are opened, for the box and for the tower.
    panel->showIDE(9000);
    panel->showIDE(9001);
    QCOMPARE(editors().size(), 2);
    // findChildren does not fix their order, so the 9000 editor is found by its definition's id.
    IDEView *saved = editors().at(0)->definition->id == 9000 ? editors().at(0) : editors().at(1);
    QPointer<IDEView> open = editors().at(0) == saved ? editors().at(1) : editors().at(0);
    saved->modelEdit->setText("demo_box2");
    // One edit is saved to the definition, and the other is left as unsaved text in its field.
    QTest::mouseClick(saved->saveButton, Qt::LeftButton);
    open->modelEdit->setText("demo_tower2");
    CIDEFile *demo = m_data->ides[0].get();
    QVERIFY(demo->modified);

    openDefinitionFile(0);
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        // Deleting the open file asks once, and the answer is "Yes".
        QTest::mouseClick(panel->deleteFileButton, Qt::LeftButton);
        QVERIFY(driver.finished());
    }
    // Closed editors are deleted later, so deferred deletes run before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(demo->deleted);
    QVERIFY(open.isNull());
    QVERIFY(editors().isEmpty());

    // Saving removes the file and leaves nothing to save; a second save finds it gone and
    // still succeeds.
    for (int round = 0; round < 2; ++round) {
        DialogDriver driver;
        driver.clickButton("Yes");
        action("Save")->trigger();
        QCOMPARE(driver.seen.size(), 1);
        QVERIFY(m_data->saveFailures.isEmpty());
        QVERIFY(!demo->modified && !m_data->dataListChanged);
        QVERIFY(!QFileInfo::exists(m_game->file("data/maps/demo/demo.ide")));
    }
    // The data list no longer names the deleted file.
    QVERIFY(!m_game->read("data/gta.dat").contains("DEMO.IDE"));
    err.text();
}

void TestMainWindow::removedDefinitionFreesItsModel_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Delete Item") << false;
    QTest::newRow("Cancel of a new definition") << true;
}

void TestMainWindow::removedDefinitionFreesItsModel()
{
    QFETCH(bool, cancel);
    StderrCapture err;
    CIDEFile *demo = m_data->ides[0].get();
    // The lamp alone names its dictionary; the box and the tower share theirs.
    demo->objects[2].txd = "lamp_only";
    // Ticking the file loads the models, their display lists and their dictionaries.
    m_window->mapList->boxes[0]->click();
    CIDETree *panel = m_window->ideTree;
    openDefinitionFile(0);
    TIDEObject *gone = nullptr;
    QPointer<IDEView> editor;
    if (cancel) {
        // A placement file is opened first, so the new definition can be added to the map as well.
        openPlacementFile(0);
        openDefinitionFile(0);
        QTest::mouseClick(panel->newItemButton, Qt::LeftButton);
        QCOMPARE(editors().size(), 1);
        editor = editors().first();
        editor->modelEdit->setText("demo_box");
        editor->txdEdit->setText("demo_tex");
        QTest::mouseClick(editor->addButton, Qt::LeftButton);
        gone = editor->definition;
    } else {
        gone = &demo->objects[2];
    }
    QVERIFY(gone->dff.loaded);
    // Display-list ids of the geometry and the corona, checked before and after removal.
    const GLuint geometry = gone->dff.displayList, corona = gone->dff.coronaList;
    // glIsList asks the current GL context, so the map view's context is made current first.
    m_window->mapView->makeCurrent();
    QVERIFY(glIsList(geometry) && glIsList(corona));

    if (cancel) {
        QTest::mouseClick(editor->cancelButton, Qt::LeftButton);
    } else {
        const QRect r = panel->objsView->visualRect(panel->objsModel->index(2, 0));
        QTest::mouseClick(panel->objsView->viewport(), Qt::LeftButton, {}, r.center());
        DialogDriver driver;
        driver.clickButton("Yes");
        QTest::mouseClick(panel->deleteItemButton, Qt::LeftButton);
        QVERIFY(driver.finished());
    }
    // The demo file has 3 definitions: Delete leaves 2, and Cancel removes only the one just
    // added.
    QCOMPARE(demo->objects.size(), 3 - (cancel ? 0 : 1));
    // Lets the release run before the lists are checked.
    QApplication::processEvents();
    m_window->mapView->makeCurrent();
    QVERIFY(!glIsList(geometry));
    QVERIFY(!glIsList(corona));
    // A dictionary goes with the last definition on the map that names it.
    const QVector<QString> &requested = m_data->mapCache->requested;
    // The shared dictionary stays requested. The lamp's own dictionary goes on Delete, and Cancel
    // may keep it.
    QVERIFY(requested.contains("demo_tex.txd"));
    QVERIFY(!requested.contains("lamp_only.txd") || cancel);
    QVERIFY(m_data->findObject(9000)->dff.loaded);
    // The map still draws what is left.
    m_window->mapView->repaint();
    int lit = 0;
    const QImage frame = m_window->mapView->grabFramebuffer();
    for (int y = 0; y < frame.height(); y += 8)
        for (int x = 0; x < frame.width(); x += 8)
            if (frame.pixelColor(x, y) != Qt::black) ++lit;
    QVERIFY(lit > 50);
    err.text();
}

void TestMainWindow::cancelledDefinitionTakesItsPlacements_data()
{
    QTest::addColumn<bool>("savedBetween");
    QTest::newRow("nothing saved") << false;
    QTest::newRow("saved while open") << true;
}

void TestMainWindow::cancelledDefinitionTakesItsPlacements()
{
    QFETCH(bool, savedBetween);
    const QString idePath = "data/maps/demo/demo.ide", iplPath = "data/maps/demo/demo.ipl";
    // Both files' bytes before the test. The final save must bring them back.
    const QByteArray ideBefore = m_game->read(idePath), iplBefore = m_game->read(iplPath);
    CIDETree *panel = m_window->ideTree;
    CIPLFile *ipl = m_data->ipls[0].get();
    CIDEFile *demo = m_data->ides[0].get();
    CMapView *view = m_window->mapView;
    const int placements = ipl->instances.size();
    // Saves through the menu and answers the question with "Yes".
    auto save = [&] {
        DialogDriver driver;
        driver.clickButton("Yes");
        action("Save")->trigger();
        QVERIFY(driver.finished());
    };
    StderrCapture err;
    openPlacementFile(0);
    openDefinitionFile(0);
    QTest::mouseClick(panel->newItemButton, Qt::LeftButton);
    QCOMPARE(editors().size(), 1);
    QPointer<IDEView> editor = editors().first();
    editor->modelEdit->setText("demo_box");
    editor->txdEdit->setText("demo_tex");
    // Adding the new definition also places it in the open placement file.
    QTest::mouseClick(editor->addButton, Qt::LeftButton);
    QCOMPARE(ipl->instances.size(), placements + 1);
    // The new definition gets id 9003, after the demo's 9000 to 9002.
    QCOMPARE(ipl->instances.last().id, 9003u);
    QVERIFY(view->editor);
    if (savedBetween) {
        save();
        // Saved while open: both files now contain the new definition and its placement.
        QVERIFY(m_game->read(iplPath).contains("9003, demo_box"));
        QVERIFY(m_game->read(idePath).contains("9003, demo_box, demo_tex"));
    }

    QTest::mouseClick(editor->cancelButton, Qt::LeftButton);
    // The closed editor is deleted later, so deferred deletes run before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());
    QCOMPARE(ipl->instances.size(), placements);
    for (const TIPLInstance &p : ipl->instances)
        QVERIFY(p.id != 9003 && p.definition);
    // Nothing is left pointing at the placement that went.
    QVERIFY(!view->editor);
    QVERIFY(!view->selectedInstance);
    QCOMPARE(view->selectedUid, -1);
    QCOMPARE(m_window->iplTree->placementModel->rowCount(), placements);
    // Only what a save wrote in between is left to save.
    QCOMPARE(ipl->modified, savedBetween);
    QCOMPARE(demo->modified, savedBetween);
    save();
    // Either way, after the final save both files match their original bytes.
    QCOMPARE(m_game->read(iplPath), iplBefore);
    QCOMPARE(m_game->read(idePath), ideBefore);
    err.text();
}

void TestMainWindow::saveTakesOpenDefinitionEdits()
{
    StderrCapture err;
    m_window->ideTree->showIDE(9001);
    QCOMPARE(editors().size(), 1);
    IDEView *editor = editors().first();
    // Waits until the editor is shown, so typing reaches its fields.
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // retype puts the text into the LOD field.
    retype(editor->lodEdit, "222");
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        // Ctrl+S in the editor's field starts the main window's save, with its usual question.
        QTest::keyClick(editor->lodEdit, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(driver.finished());
        QCOMPARE(driver.seen.at(0).text, QString("Save Changes?"));
    }
    // The typed 222 reached the file.
    QVERIFY(m_game->read("data/maps/demo/demo.ide").contains("9001, demo_tower, demo_tex, 222, 0"));
    QVERIFY(editor->isVisible());
    // What the file holds now is no change: closing leaves nothing to save.
    QVERIFY(!m_data->ides[0]->modified);
    // Closing the editor asks nothing, since no driver is set up to answer.
    closeFromTitleBar(editor);
    QVERIFY(!m_data->ides[0]->modified);
    err.text();
}

void TestMainWindow::saveTellsOfRefusedText()
{
    StderrCapture err;
    m_window->ideTree->showIDE(9001);
    QCOMPARE(editors().size(), 1);
    IDEView *editor = editors().first();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // 9000 is already the box's id, so the definition keeps 9001.
    retype(editor->idEdit, "9000");
    const QByteArray before = m_game->read("data/maps/demo/demo.ide");
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        QTest::keyClick(editor->idEdit, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(driver.finished());
        // The question adds the field whose text is not stored: the model name, the field and the
        // id it keeps.
        QCOMPARE(driver.seen.at(0).text,
                 QString("Save Changes?\n\nThese fields hold text that is not stored, and is not "
                         "saved:\n\"demo_tower\": ID Number \"9000\": the definition keeps 9001"));
    }
    // The definition holds what it held: there was nothing of it to write.
    QCOMPARE(m_game->read("data/maps/demo/demo.ide"), before);
    QVERIFY(editor->isVisible());
    // The field still shows the refused text.
    QCOMPARE(editor->idEdit->text(), QString("9000"));
    DialogDriver driver;
    driver.clickButton("Yes");
    // Closing now raises a question, answered with "Yes".
    closeFromTitleBar(editor);
    QVERIFY(driver.finished());
    err.text();
}

void TestMainWindow::exitWithoutChangesAsksNothing()
{
    DialogDriver driver;
    // A "No" is queued only to answer a question if one came. None may come.
    driver.clickButton("No");
    m_window->exitClicked();
    QCOMPARE(driver.seen.size(), 0);
}

TOLVANE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
