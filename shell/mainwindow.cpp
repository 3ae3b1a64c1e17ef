/*
 * Main editor window: a left dock of tabs holds the definition tree, the placement tree and the
 * visible-files list, and a right dock holds the 3D map view, all wired to each other and to this
 * window's slots. The window owns the map's hour and draw distance. drawMap passes both through
 * the game data to decide and load what is visible, then has the view rebuild its display list.
 * The status bar shows the game name, timed notices from the view and any archives that failed to
 * open. Save and exit go through confirmation dialogs, and leave uses the leaving and asking flags
 * so its questions are never stacked or asked twice.
 */
#include "mainwindow.h"

#include "gamedata.h"
#include "gametext.h"
#include "idefile.h"
#include "idetree.h"
#include "iplfile.h"
#include "ipltree.h"
#include "maplist.h"
#include "mapview.h"
#include "panelkit.h"
#include "txdcache.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

// Maps the game number to its title, with 1, 2 and 3 giving the three games. Any other number
// gives an empty string, which the constructor takes as no game loaded, so it shows no load
// message.
static QString gameName(int game)
{
    switch (game) {
    case 3:
        return QStringLiteral("GTA San Andreas");
    case 2:
        return QStringLiteral("GTA Vice City");
    case 1:
        return QStringLiteral("GTA III");
    default:
        return QString();
    }
}

// The status bar keeps naming the archives the load could not open: without their models and
// textures the map may stay black, and nothing else in the window says why.
static QString missingArchivesNote(const CGameData *data)
{
    // With no missing archives the suffix is empty, so the idle text is just the game title.
    if (data->missingArchives.isEmpty()) return QString();
    return QStringLiteral(" - archives that could not be opened: ") +
           data->missingArchives.join(QStringLiteral(", "));
}

// What the status bar says between notices.
static QString idleMessage(const CGameData *data)
{
    return gameName(data->game) + missingArchivesNote(data);
}

MainWindow::MainWindow(QWidget *parent, CGameData *data) : QMainWindow(parent), data(data)
{
    setWindowTitle(QStringLiteral("Tolvane v0.1a"));
    setAttribute(Qt::WA_QuitOnClose);
    // The free desktop area sizes both docks: the tabs take its height less 200 pixels and the map
    // view its width less 300, so the 300-wide panel and the view fit side by side.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();

    auto *controlDock = new QDockWidget(QStringLiteral("Control Panel"), this);
    controlDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, controlDock);
    // The panels are made without a parent; adding them as tabs gives the tab widget their
    // ownership.
    tabs = new PanelKit::CPanelTabs;
    tabs->setMinimumSize(300, desktop.height() - 200);
    controlDock->setWidget(tabs);

    ideTree = new CIDETree(nullptr, data);
    tabs->addTab(ideTree, QStringLiteral("Item Definitions"));
    connect(ideTree, &CIDETree::addItem, this, &MainWindow::addItem);
    iplTree = new CIPLTree(nullptr, data);
    tabs->addTab(iplTree, QStringLiteral("Item Placements"));
    connect(iplTree, &CIPLTree::showItem, this, &MainWindow::showItem);
    connect(iplTree, &CIPLTree::addItem, this, &MainWindow::addItem);
    // refreshList throws the visible-files tab away and builds a new one from the current file
    // list.
    connect(iplTree, &CIPLTree::refreshList, this, &MainWindow::refreshList);
    mapList = new CMapList(nullptr, data);
    tabs->addTab(mapList, QStringLiteral("Visible Files"));
    // A click in the visible-files list redraws through mapChange, which also lets the camera jump
    // to the new home.
    connect(mapList, &CMapList::drawMap, this, &MainWindow::mapChange);

    auto *viewDock = new QDockWidget(QStringLiteral("3D View"), this);
    viewDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, viewDock);
    mapView = new CMapView(nullptr, data);
    auto *scroll = new QScrollArea;
    scroll->setWidget(mapView);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With resizing on and both scroll bars off, the view always fills the area, and the ignored
    // size policy keeps the view's size hints from pushing the dock's layout.
    scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    scroll->setMinimumSize(desktop.width() - 300, desktop.height() - 200);
    viewDock->setWidget(scroll);

    connect(mapView, &CMapView::statusText, this, &MainWindow::setStatusText);
    connect(mapView, &CMapView::showIDE, ideTree, &CIDETree::showIDE);
    connect(mapView, &CMapView::refreshIPL, iplTree, &CIPLTree::iplSelected);
    // The placement tree tells the view which file new and pasted placements go into. Its redraw
    // request reaches cancelAll, which closes any open placement editor before the list is
    // rebuilt.
    connect(iplTree, &CIPLTree::setContext, mapView, &CMapView::setContext);
    connect(iplTree, &CIPLTree::redraw, mapView, &CMapView::cancelAll);
    connect(mapView, &CMapView::statusMessage, this, &MainWindow::showNotice);
    connect(ideTree, &CIDETree::removePlacements, this, &MainWindow::removePlacements);
    // The menu's keys reach the map as plain key presses when no window is active.
    mapView->installEventFilter(this);
    mapView->show();
    showMaximized();
    // Creates the status bar now, before the label and messages below are added to it.
    statusBar();

    buildToolBar();
    buildMenus();
    // These match the first entries of the time and distance boxes, 09:00 and Near.
    distanceMode = 300;
    hour = 9;

    statusLabel = new QLabel;
    statusLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLabel->setFixedSize(200, 17);
    statusBar()->addPermanentWidget(statusLabel);
    // The game title also serves as the check that a game was loaded; an unknown number shows
    // nothing.
    if (!gameName(data->game).isEmpty())
        statusBar()->showMessage(gameName(data->game) + QStringLiteral(" Map Loaded") +
                                 missingArchivesNote(data));

    connect(mapList, &CMapList::changeMouse, this, &MainWindow::changeMouse);
    // A tool's status tip or a notice takes the status bar only while it lasts: the missing
    // archives are named again after it.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &message) {
        // An empty message means the notice or tip has gone. Only then, and only with archives
        // missing, is the idle text put back. With none missing, the bar stays blank until the
        // next camera update.
        if (message.isEmpty() && !this->data->missingArchives.isEmpty())
            statusBar()->showMessage(idleMessage(this->data));
    });
}

void MainWindow::buildToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Viewing Options"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(20, 20));

    bar->addWidget(new QLabel(QStringLiteral("Time: ")));
    auto *time = new QComboBox;
    time->setMinimumSize(100, 20);
    // Hours run from 9 up to 23 and then from 1 to 8, so the first entry matches the starting
    // hour; there is no 00:00 entry.
    for (int h :
         {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 1, 2, 3, 4, 5, 6, 7, 8})
        time->addItem(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    time->setToolTip(QStringLiteral("Set Time for Time Controlled Objects (TOBJ)"));
    time->setStatusTip(QStringLiteral("Set Time for Time Controlled Objects (TOBJ)"));
    bar->addWidget(time);
    // textActivated fires only for the user's choice, not when the box is set from code.
    connect(time, &QComboBox::textActivated, this, &MainWindow::TIMEchanged);

    // Adds a fixed 15 pixel gap between the tool bar's groups.
    auto spacer = [bar] {
        auto *w = new QWidget;
        w->setMinimumSize(15, 20);
        bar->addWidget(w);
    };
    spacer();
    bar->addWidget(new QLabel(QStringLiteral("Distance: ")));
    auto *distance = new QComboBox;
    distance->addItems({QStringLiteral("Near"), QStringLiteral("Long Distance (LOD)"),
                        QStringLiteral("Near and LOD")});
    distance->setToolTip(QStringLiteral("Set Viewing Distance"));
    distance->setStatusTip(QStringLiteral("Set Viewing Distance"));
    bar->addWidget(distance);
    // LODchanged looks for LOD in the text, so the second and third entries both give the long
    // distance.
    connect(distance, &QComboBox::textActivated, this, &MainWindow::LODchanged);
    spacer();

    // The action starts labelled Player View, which changeFormat does not compare against. The
    // first click takes its else branch and sets the player camera and the Mode: Player View
    // label.
    playerViewAction =
        bar->addAction(QIcon(QStringLiteral(":/images/claude.png")), QStringLiteral("Player View"));
    connect(playerViewAction, &QAction::triggered, this, &MainWindow::changeFormat);

    QAction *reset =
        bar->addAction(QIcon(QStringLiteral(":/images/home.png")), QStringLiteral("Reset View"));
    reset->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    // Wherever the keyboard focus is: the map itself takes plain keys.
    reset->setShortcutContext(Qt::ApplicationShortcut);
    // runShortcut looks only through this list, so an action left out of it answers its shortcut
    // only through the normal shortcut system.
    shortcutActions << reset;
    reset->setToolTip(QStringLiteral("Reset the map to central co-ordinates"));
    reset->setStatusTip(QStringLiteral("Reset the map to central co-ordinates"));
    connect(reset, &QAction::triggered, mapView, &CMapView::resetView);

    QAction *in =
        bar->addAction(QIcon(QStringLiteral(":/images/zoomin.png")), QStringLiteral("Zoom In"));
    in->setToolTip(QStringLiteral("Zoom In"));
    in->setStatusTip(QStringLiteral("Zoom map viewer in"));
    connect(in, &QAction::triggered, mapView, &CMapView::zoomin);

    QAction *out =
        bar->addAction(QIcon(QStringLiteral(":/images/zoomout.png")), QStringLiteral("Zoom Out"));
    out->setToolTip(QStringLiteral("Zoom Out"));
    out->setStatusTip(QStringLiteral("Zoom map viewer out"));
    connect(out, &QAction::triggered, mapView, &CMapView::zoomout);
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    QAction *save =
        file->addAction(QIcon(QStringLiteral(":/images/filesave.png")), QStringLiteral("Save"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    save->setShortcutContext(Qt::ApplicationShortcut);
    shortcutActions << save;
    save->setToolTip(QStringLiteral("Save All Changes"));
    save->setStatusTip(QStringLiteral("Save All changes"));
    connect(save, &QAction::triggered, this, &MainWindow::saveChanges);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("Exit"));
    connect(exit, &QAction::triggered, this, &MainWindow::exitClicked);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->addSeparator();
    QMenu *definitions = edit->addMenu(QStringLiteral("Item Definitions"));
    connect(definitions->addAction(QStringLiteral("New File")), &QAction::triggered, ideTree,
            &CIDETree::newFile);
    connect(definitions->addAction(QStringLiteral("Delete File")), &QAction::triggered, ideTree,
            &CIDETree::delFile);
    definitions->addSeparator();
    connect(definitions->addAction(QStringLiteral("New Object")), &QAction::triggered, ideTree,
            &CIDETree::newItem);
    // Left without a command in the original; editing the selected definition is what it says.
    connect(definitions->addAction(QStringLiteral("Edit Object")), &QAction::triggered, ideTree,
            &CIDETree::editItem);
    connect(definitions->addAction(QStringLiteral("Delete Object")), &QAction::triggered, ideTree,
            &CIDETree::delItem);

    QMenu *view = menuBar()->addMenu(QStringLiteral("View"));
    QAction *wire = view->addAction(QStringLiteral("Wireframe Models"));
    wire->setCheckable(true);
    // Wireframe and lights are the view's own state. Textures and alpha below go through
    // mapChange, because drawMap hands them to the game data before any model is loaded.
    connect(wire, &QAction::toggled, mapView, &CMapView::toggleWireFrame);
    view->addSeparator();
    QAction *fx = view->addAction(QStringLiteral("2DFX Lighting"));
    fx->setCheckable(true);
    connect(fx, &QAction::toggled, mapView, &CMapView::toggle2dfx);
    showTexturesAction = view->addAction(QStringLiteral("Show Textures"));
    showTexturesAction->setCheckable(true);
    showTexturesAction->setChecked(true);
    connect(showTexturesAction, &QAction::toggled, this, &MainWindow::mapChange);
    showAlphaAction = view->addAction(QStringLiteral("Show Alpha"));
    showAlphaAction->setCheckable(true);
    showAlphaAction->setChecked(true);
    connect(showAlphaAction, &QAction::toggled, this, &MainWindow::mapChange);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    QAction *about = help->addAction(QStringLiteral("About"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::setStatusText(const QString &text)
{
    // A notice stays until its time is up, though the camera text follows every mouse move.
    const bool noticeShown = !m_notice.isEmpty() && statusBar()->currentMessage() == m_notice;
    if (!noticeShown) statusBar()->showMessage(idleMessage(data));
    // The camera coordinates go to the fixed label on the right, not to the message area.
    statusLabel->setText(text);
}

void MainWindow::showNotice(const QString &text)
{
    m_notice = text;
    // Shown for six seconds. Remembering the text lets setStatusText leave the bar alone until it
    // times out.
    statusBar()->showMessage(text, 6000);
}

void MainWindow::changeMouse(int value)
{
    // The slider's 0 to 100 goes in unchanged, and the view divides it by 100 per pixel of
    // movement, so the default 20 turns the camera 0.2 degrees a pixel.
    mapView->mouseSensitivity = float(value);
}

bool MainWindow::runShortcut(QKeyEvent *event)
{
    // Only reached when the shortcut system let the key through: with no active window (no
    // window manager, or a dialog just closed) it matches nothing.
    const QKeySequence pressed(event->keyCombination());
    // The first enabled action whose shortcut equals the key with its modifiers is triggered, so
    // Ctrl+R runs Reset View; disabled actions are passed over.
    for (QAction *a : shortcutActions) {
        if (a->isEnabled() && a->shortcut() == pressed) {
            a->trigger();
            return true;
        }
    }
    return false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the map view are intercepted. A matched shortcut consumes the key, and
    // any other key goes on to the view's own keyPressEvent.
    if (watched == mapView && event->type() == QEvent::KeyPress)
        return runShortcut(static_cast<QKeyEvent *>(event));
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (runShortcut(event)) return;
    // Keys that reach the window itself and are not shortcuts move the camera as if the map view
    // had focus.
    mapView->keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window closes only when leave agrees, so a close arriving during leave's own questions
    // is ignored.
    if (leave())
        event->accept();
    else
        event->ignore();
}

void MainWindow::showAbout()
{
    // The toolkit's about box, made here so that it opens above the editors.
    auto *box = new QMessageBox(
        QMessageBox::Information, QStringLiteral("Tolvane v0.1a"),
        QStringLiteral("<div align='center'><b>Tolvane v0.1a</b> - <font color='dark blue'>For GTA "
                       "III, Vice City and San Andreas</font>") +
            QStringLiteral("<br /><br />") +
            QStringLiteral("<b>Remember! Always perform a backup before using this tool.</b>") +
            QStringLiteral("</div>"),
        QMessageBox::NoButton, PanelKit::dialogParent(this));
    // The box deletes itself once closed; exec blocks until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QIcon icon = box->windowIcon();
    // The message box's window icon, at up to 64 by 64, replaces the standard information icon.
    box->setIconPixmap(icon.pixmap(icon.actualSize(QSize(64, 64))));
    PanelKit::keepAbove(box);
    box->exec();
}

void MainWindow::saveAndReport()
{
    // saveAll returns true when every file was written; otherwise saveFailures names the files
    // that were not.
    if (data->saveAll()) return;
    PanelKit::message(this, QMessageBox::Warning, QStringLiteral("Tolvane"),
                      QStringLiteral("These files could not be saved and keep their changes:\n") +
                          data->saveFailures.join(QLatin1Char('\n')));
}

void MainWindow::saveChanges()
{
    // Text an editor shows but its definition does not hold is not saved: the user is told.
    const QStringList refused = ideTree->refusedEdits();
    QString question = QStringLiteral("Save Changes?");
    if (!refused.isEmpty())
        question += QStringLiteral("\n\nThese fields hold text that is not stored, and is not "
                                   "saved:\n") +
                    refused.join(QLatin1Char('\n'));
    const auto answer = PanelKit::message(this, QMessageBox::Question, QStringLiteral("Tolvane"),
                                          question, QMessageBox::Yes | QMessageBox::No);
    // Declining saves nothing and keeps every edit in memory.
    if (answer == QMessageBox::No) return;
    // What the open definition editors hold is in memory already; their files must be written.
    ideTree->markOpenEdits();
    saveAndReport();
    // Both trees reload their file lists even after a failed save, so they show what is still
    // modified.
    iplTree->refreshFileList();
    ideTree->refreshFileList();
}

void MainWindow::exitClicked()
{
    // The result is not needed here, because when leaving is agreed leave ends the program itself.
    leave();
}

bool MainWindow::leave()
{
    // Closing the window runs this again through closeEvent; ask once.
    if (leaving) return true;
    // While one of leave's questions is open, another close or Exit is refused instead of asking
    // again.
    if (asking) return false;
    // An editor the user keeps open, for text it holds that is not stored, keeps the program.
    // Each is only asked: until leaving is certain, every editor stays open as it is.
    asking = true;
    // askToCloseEditors may show its own dialogs, so asking is held across the call.
    const bool agreed = ideTree->askToCloseEditors();
    asking = false;
    if (!agreed) return false;
    // The open editors' edits are in their definitions already, their files not marked yet.
    bool pending = data->dataListChanged || ideTree->openEditsUnsaved();
    for (const auto &ipl : data->ipls)
        pending = pending || ipl->modified;
    for (const auto &ide : data->ides)
        pending = pending || ide->modified;
    if (pending) {
        asking = true;
        // Escape and the box's close button stay: leaving without the changes takes a No.
        const auto answer = PanelKit::message(
            this, QMessageBox::Question, QStringLiteral("Tolvane"),
            QStringLiteral("Would you like to save your changes?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Cancel stays, No leaves without saving, and Yes saves first.
        bool stay = answer == QMessageBox::Cancel;
        // As File > Save does, the open editors' files are written too.
        if (answer == QMessageBox::Yes) ideTree->markOpenEdits();
        if (answer == QMessageBox::Yes && !data->saveAll()) {
            // Leaving now would lose what could not be written: the user decides.
            stay = PanelKit::message(
                       this, QMessageBox::Warning, QStringLiteral("Tolvane"),
                       QStringLiteral("These files could not be saved:\n") +
                           data->saveFailures.join(QLatin1Char('\n')) +
                           QStringLiteral("\n\nLeave anyway? Their changes will be lost."),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes;
            // The trees are refreshed either way, so if the user stays they show which files still
            // hold changes.
            iplTree->refreshFileList();
            ideTree->refreshFileList();
        }
        asking = false;
        if (stay) return false;
    }
    // Set before the editors close and the loop exits, so the close event that follows is accepted
    // at once.
    leaving = true;
    ideTree->closeAllEditors();
    // Ends the event loop with status 0, which returns from app.exec in main.
    QCoreApplication::exit(0);
    return true;
}

void MainWindow::refreshList()
{
    // The new list is built from the current files, so its boxes again line up one to one with the
    // file list. It goes in as the last tab and needs both connections again.
    mapList->clear();
    tabs->removeTab(tabs->indexOf(mapList));
    mapList->deleteLater();
    mapList = new CMapList(nullptr, data);
    tabs->addTab(mapList, QStringLiteral("Visible Files"));
    connect(mapList, &CMapList::drawMap, this, &MainWindow::mapChange);
    connect(mapList, &CMapList::changeMouse, this, &MainWindow::changeMouse);
}

void MainWindow::drawMap()
{
    // The light level for the chosen hour, used when models are loaded.
    const int light = CIDEFile::lightAt(hour);
    // Loading models and textures creates OpenGL objects, so the view's context must be current.
    mapView->makeCurrent();
    // What is still drawn stays loaded; the rest is released once the new map is loaded.
    data->beginMapRefresh();
    data->setMapDisplay(showTexturesAction->isChecked(), showAlphaAction->isChecked());
    // particle.txd is always requested, because the view looks up its coronastar texture for the
    // lights' pass.
    data->mapCache->requestTXD(QStringLiteral("particle.txd"));
    // One blank texture is enough however often the map is refreshed.
    if (!data->mapCache->hasBlankTexture()) data->mapCache->addBlankTexture();
    for (size_t i = 0; i < data->ipls.size(); ++i) {
        CIPLFile *ipl = data->ipls[i].get();
        // Only files the user shows are filtered by draw distance and hour, and the box is set
        // from the flag after that call.
        if (ipl->visible) ipl->computeVisibility(distanceMode, hour);
        // Boxes were made one per file in the same order, and the bound check skips files added
        // since the list was built.
        if (int(i) < mapList->boxes.size()) mapList->boxes[int(i)]->setChecked(ipl->visible);
    }
    for (const auto &ipl : data->ipls) {
        // Models are loaded only after every file's visibility is settled.
        if (ipl->visible) ipl->loadVisible(light);
    }
    mapView->makeCurrent(); // the progress dialogs' events may have switched contexts
    data->endMapRefresh();
    // An open editor keeps its placement selected while it is drawn, or its edits would stop
    // showing; everything else is deselected.
    mapView->selectionAfterRefresh();
    mapView->buildDisplayList(hour);
}

void MainWindow::mapChange()
{
    // Zero home coordinates make the next display list take the first drawn placement as home and
    // move the camera there.
    mapView->homeX = mapView->homeY = mapView->homeZ = 0;
    drawMap();
}

void MainWindow::TIMEchanged(const QString &text)
{
    // The first two characters are the hour, so 14:00 gives 14.
    hour = text.left(2).toInt();
    drawMap();
}

void MainWindow::LODchanged(const QString &text)
{
    // Both LOD entries give 3000 and Near gives 300; drawMap passes the value as the draw
    // distance.
    distanceMode = text.contains(QLatin1String("LOD")) ? 3000 : 300;
    drawMap();
}

void MainWindow::showItem(int uid)
{
    CIPLFile *ipl = data->findIPLByUid(uid);
    // An unknown uid does nothing.
    if (!ipl) return;
    if (!ipl->visible) {
        ipl->visible = true;
        // A hidden file is shown and the map redrawn first, so the placement is drawn when it is
        // selected.
        drawMap();
    }
    const TIPLInstance &inst = ipl->instances[ipl->indexOfUid(uid)];
    // The camera sits 100 units back along y, level, looking toward the placement.
    mapView->centreX = float(inst.x);
    mapView->centreY = float(inst.y - 100);
    mapView->yaw = 0;
    mapView->pitch = 0;
    mapView->heightOffset = -20;
    mapView->placing = false;
    // Set before selectObject. Because placing is false, cancelling the editor will not remove the
    // placement.
    mapView->selectedUid = uid;
    mapView->selectObject(uid);
}

void MainWindow::addItem(int id)
{
    const int light = CIDEFile::lightAt(hour);
    mapView->makeCurrent();
    // The panel's own file: a deleted file may still carry the name of the one it shows.
    CIPLFile *ipl = iplTree->currentFile.isEmpty() ? nullptr : iplTree->currentIPL();
    if (!ipl) {
        // With no placement file chosen in the panel, the user is told to pick one and nothing is
        // added.
        CMapView::askForDestination();
        return;
    }
    CIDEFile *ide = data->findIDEById(id);
    if (!ide) return;
    if (!ipl->visible) {
        ipl->visible = true;
        drawMap();
        // drawMap may leave another context current.
        mapView->makeCurrent();
    }
    const int index = ide->indexOf(id);
    if (index < 0) return;
    TIDEObject &def = ide->objects[index];
    // The definition's model is loaded, at the current hour's light, before the placement refers
    // to it.
    CIDEFile::loadModel(def, light);
    // addInstance returns the new record's index, and the record starts at the camera centre.
    TIPLInstance &inst = ipl->instances[ipl->addInstance()];
    inst.x = double(mapView->centreX);
    inst.y = double(mapView->centreY);
    inst.z = double(mapView->centreZ);
    inst.id = quint32(id);
    inst.model = def.model;
    inst.interior = 0;
    // The record has no LOD link and is drawn, so the view includes it; it is not from a binary
    // stream, so the object menu allows deleting it.
    inst.lod = -1;
    inst.drawn = 1;
    inst.binary = 0;
    inst.definition = &def;
    // placing makes selectObject connect the editor's Cancelled to cancelPaste, so cancelling
    // removes the new placement again.
    mapView->placing = true;
    mapView->selectedUid = inst.uid;
    mapView->selectObject(inst.uid);
    // The placements panel shows the new record.
    iplTree->iplSelected();
}

void MainWindow::removePlacements(const QList<int> &uids)
{
    QList<CIPLFile *> touched;
    for (int uid : uids) {
        CIPLFile *ipl = data->findIPLByUid(uid);
        const int index = ipl ? ipl->indexOfUid(uid) : -1;
        // The binary streams name their LODs by position: such a placement stays.
        if (index < 0 || !ipl->removalRefusal(index).isEmpty()) continue;
        if (mapView->editor && mapView->selectedInstance == &ipl->instances[index])
            mapView->closeIPL();
        ipl->removeInstance(index);
        // Each file is recorded once for the check below.
        if (!touched.contains(ipl)) touched.append(ipl);
    }
    if (touched.isEmpty()) return;
    // A file that is back to what its disk holds has nothing left to save.
    for (CIPLFile *ipl : touched) {
        QByteArray current;
        // The flag is cleared only for a readable file on disk whose saved text equals it byte for
        // byte; a deleted or unreadable file keeps its flag.
        if (ipl->modified && !ipl->deleted && GameText::readFile(ipl->path(), current) &&
            ipl->saveText(current) == current)
            ipl->modified = false;
    }
    // One rebuild and one panel refresh serve the whole batch, and with nothing removed there is
    // no redraw at all.
    mapView->buildDisplayList(hour);
    iplTree->iplSelected();
}

void MainWindow::changeFormat()
{
    // The label text holds the current mode.
    if (playerViewAction->text() == QLatin1String("Mode: Player View")) {
        playerViewAction->setText(QStringLiteral("Mode: Topdown View"));
        playerViewAction->setIcon(QIcon(QStringLiteral(":/images/radar.png")));
        // 5760 is 16 whole turns, so the heading equals 0; pitch 87 looks almost straight down
        // from far above.
        mapView->yaw = 5760;
        mapView->pitch = 87;
        mapView->heightOffset = -1475;
    } else {
        playerViewAction->setText(QStringLiteral("Mode: Player View"));
        playerViewAction->setIcon(QIcon(QStringLiteral(":/images/claude.png")));
        mapView->yaw = 0;
        mapView->pitch = 0;
        mapView->heightOffset = -10;
    }
    // The display list does not depend on the camera, so a repaint is enough.
    mapView->update();
}
