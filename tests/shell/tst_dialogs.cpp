/*
 * Checks where the program's dialogs come up while a definition or placement editor that stays on
 * top is open, and how they stay put when no editor is open. For each data row, init builds a
 * fresh demo game and main window, and cleanup tears them down. A test opens an editor with
 * openEditor and queues one handler per expected dialog or menu on a DialogDriver, in the order
 * they will appear. It then performs the command through run, waits for the driver to finish, and
 * compares the recorded Shown values with the row's expectations. Progress dialogs run no loop a
 * handler could catch, so ProgressWatch records them instead through an application-wide event
 * filter.
 */
#include "demowindow.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "idemodel.h"
#include "idetree.h"
#include "ideview.h"
#include "iplfile.h"
#include "ipllists.h"
#include "ipltree.h"
#include "iplviewer.h"
#include "mainwindow.h"
#include "mapview.h"
#include "testmain.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>

namespace {

// Each value is one user command that run performs. TextureViewer and ModelProperties do nothing
// in run, because aboveTheEditor triggers them from the editor's own actions. SaveFails and
// ExitSaveFails depend on aboveTheEditor first marking the first placement file modified and
// making writes fail.
enum Trigger {
    CtrlS,
    SaveFails,
    DeleteDefinitionFile,
    SaveDefinitionFile,
    DeleteDefinition,
    NewDefinitionFile,
    DeletePlacementFile,
    SavePlacementFile,
    NewPlacementFile,
    PanelNew,
    MapNew,
    MapPasteWithoutFile,
    AddToMapWithoutFile,
    About,
    ExitSaveFails,
    TextureViewer,
    ModelProperties,
};

// Chooses what openEditor brings up: the visible definition view for one definition id, or the
// map's editor on the first placement file's first instance.
enum Editor { Definition, Placement };

// What a user sees of one dialog: whether it comes up above the editor. A window manager keeps
// a dialog above the window it is transient for; and one that stays on top as the editor does
// is in the editor's layer under any window manager.
struct Shown
{
    // The title as it reads when the dialog is looked at, so a title changed later is not seen.
    QString title;
    // True when the editor's window appears anywhere in the transient-parent chain, not only as
    // the direct parent.
    bool belongsToEditor = false;
    bool staysOnTop = false;
};

// Below the horizon, where New and Paste have ground to place on.
void rightClick(QWidget *view)
{
    // Centred across and three quarters down; for example, an 800×600 view is clicked at (400,
    // 450).
    const QPoint at(view->width() / 2, view->height() * 3 / 4);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
}

// The map's object menu: runs the entry of that text.
void choose(QWidget *w, const QString &entry)
{
    // A failing QVERIFY here returns only from choose, not from the test that called it.
    auto *menu = qobject_cast<QMenu *>(w);
    QVERIFY(menu);
    QAction *chosen = nullptr;
    // There is no break, so if two entries share the text, the last one is taken.
    for (QAction *a : menu->actions())
        if (a->text() == entry) chosen = a;
    // The popup is closed before the action fires, so the command's dialog is not opened from
    // inside the open menu.
    menu->close();
    QVERIFY(chosen);
    chosen->trigger();
}

// If the dialog has no native window yet, the walk never starts and belongsToEditor stays false.
Shown look(QWidget *dialog, QWidget *editor)
{
    Shown s;
    s.title = dialog->windowTitle();
    QWindow *handle = dialog->windowHandle();
    for (QWindow *w = handle ? handle->transientParent() : nullptr; w; w = w->transientParent())
        if (w == editor->windowHandle()) s.belongsToEditor = true;
    s.staysOnTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    return s;
}

// Notes each progress dialog as it is shown: they have no loop of their own to be caught in.
class ProgressWatch : public QObject
{
public:
    // Installed on the application, so it sees the Show event of every object. The destructor
    // removes it, so a watch only records while it is in scope.
    explicit ProgressWatch(QWidget *editor) : m_editor(editor) { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    QList<Shown> shown;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *p = qobject_cast<QProgressDialog *>(o)) shown << look(p, m_editor);
        // Returning false lets every event go on to its receiver unchanged.
        return false;
    }

private:
    // Not owned; it is only compared against transient parents in look.
    QWidget *m_editor;
};

} // namespace

// Every question, warning, chooser and viewer that the program opens while an editor that stays
// on top is up, reached by its real command.
class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every data row, so each row starts from an unmodified demo installation.
    void init();
    void cleanup();
    void aboveTheEditor_data();
    void aboveTheEditor();
    void editorDrawnAgainAfterTheChooser_data();
    void editorDrawnAgainAfterTheChooser();
    void progressAboveTheEditor();
    void withoutEditorAsBefore_data();
    void withoutEditorAsBefore();

private:
    QAction *action(const QString &text) const;
    QWidget *openEditor(Editor editor);
    void run(Trigger trigger);
    TempGame *m_game = nullptr;
    CGameData *m_data = nullptr;
    MainWindow *m_window = nullptr;
};

void TestDialogs::init()
{
    m_game = new TempGame;
    // m_data is set through the reference even when the window cannot be made.
    m_window = openDemoWindow(*m_game, m_data);
    QVERIFY(m_window);
}

void TestDialogs::cleanup()
{
    // Turns write failures off again, so a failing-save row does not carry over into the next row.
    GameFiles::failWritesForTesting(false);
    // Keeps the deleted main window from being taken as the last window closing, which would quit
    // the application.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    delete m_window;
    // Deleted after the window that was built on it, and before the game directory its files live
    // in.
    delete m_data;
    delete m_game;
}

QAction *TestDialogs::action(const QString &text) const
{
    return windowAction(m_window, text);
}

// Returns null when no editor turned up or it never became exposed on screen.
QWidget *TestDialogs::openEditor(Editor editor)
{
    StderrCapture err;
    QWidget *w = nullptr;
    if (editor == Definition) {
        // If several definition views are visible, the last one found is used.
        m_window->ideTree->showIDE(9000);
        for (IDEView *e : m_window->ideTree->findChildren<IDEView *>())
            if (e->isVisible()) w = e;
    } else {
        m_window->showItem(m_data->ipls[0]->instances[0].uid);
        w = m_window->mapView->editor;
    }
    if (!w || !QTest::qWaitForWindowExposed(w)) return nullptr;
    // Reads the captured stderr and drops it.
    err.text();
    return w;
}

void TestDialogs::run(Trigger trigger)
{
    CIDETree *definitions = m_window->ideTree;
    CIPLTree *placements = m_window->iplTree;
    // Each helper switches to the panel's tab, selects its first file, and calls the panel's
    // selection handler itself, so the file counts as chosen without a mouse click.
    auto chooseDefinitionFile = [&] {
        m_window->tabs->setCurrentWidget(definitions);
        definitions->fileList->setCurrentItem(definitions->fileList->topLevelItem(0));
        definitions->ideSelected();
    };
    auto choosePlacementFile = [&] {
        m_window->tabs->setCurrentWidget(placements);
        placements->fileView->setCurrentIndex(placements->fileView->model()->index(0, 0));
        placements->iplSelected();
    };
    switch (trigger) {
    case CtrlS:
    case SaveFails:
        // The keystroke goes to the focused map view. SaveFails differs from CtrlS only in the
        // failing writes the caller set up.
        m_window->mapView->setFocus();
        QTest::keyClick(m_window->mapView, Qt::Key_S, Qt::ControlModifier);
        break;
    case DeleteDefinitionFile:
        chooseDefinitionFile();
        action("Delete File")->trigger();
        break;
    case SaveDefinitionFile:
        chooseDefinitionFile();
        QTest::mouseClick(definitions->saveFileButton, Qt::LeftButton);
        break;
    case DeleteDefinition:
        chooseDefinitionFile();
        definitions->objsView->setCurrentIndex(definitions->objsView->model()->index(0, 0));
        definitions->objSelected();
        QTest::mouseClick(definitions->deleteItemButton, Qt::LeftButton);
        break;
    case NewDefinitionFile:
        action("New File")->trigger();
        break;
    case DeletePlacementFile:
        choosePlacementFile();
        QTest::mouseClick(placements->deleteFileButton, Qt::LeftButton);
        break;
    case SavePlacementFile:
        choosePlacementFile();
        QTest::mouseClick(placements->saveFileButton, Qt::LeftButton);
        break;
    case NewPlacementFile:
        QTest::mouseClick(placements->newFileButton, Qt::LeftButton);
        break;
    case PanelNew:
        choosePlacementFile();
        QTest::mouseClick(placements->newButton, Qt::LeftButton);
        break;
    case MapNew:
        choosePlacementFile();
        // After picking a file, MapNew shares the right click with Paste, and the first driver
        // handler picks the menu entry.
        [[fallthrough]];
    case MapPasteWithoutFile: {
        CMapView *view = m_window->mapView;
        if (trigger == MapPasteWithoutFile) {
            // Sets the map's context to -1 and fills the copy buffer with the first instance's
            // uid, so Paste has something to paste but no file to paste into.
            view->setContext(-1);
            view->copiedUid = m_data->ipls[0]->instances[0].uid;
        }
        rightClick(view);
        break;
    }
    case AddToMapWithoutFile:
        // No file is chosen first; the add button of every visible definition view is clicked.
        for (IDEView *e : definitions->findChildren<IDEView *>())
            if (e->isVisible()) QTest::mouseClick(e->addButton, Qt::LeftButton);
        break;
    case About:
        action("About")->trigger();
        break;
    case ExitSaveFails:
        action("Exit")->trigger();
        break;
    case TextureViewer:
    // aboveTheEditor triggers these itself from the editor's actions, once its preview cache
    // exists.
    case ModelProperties:
        break;
    }
}

void TestDialogs::aboveTheEditor_data()
{
    QTest::addColumn<int>("editor");
    // Editor and Trigger values are stored as ints and cast back in the test.
    QTest::addColumn<int>("trigger");
    // The titles of the dialogs in the order they come. A message box is answered with the
    // button named; any other dialog is cancelled.
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("answer");

    // The same three commands are checked once for each editor.
    const QStringList save{"Tolvane"};
    for (int e : {Definition, Placement}) {
        const char *in = e == Definition ? "definition editor" : "placement editor";
        QTest::addRow("Ctrl+S, %s", in) << e << int(CtrlS) << save << "No";
        QTest::addRow("Delete File from the Edit menu, %s", in)
            << e << int(DeleteDefinitionFile) << QStringList{"Delete File"} << "No";
        QTest::addRow("placements panel New, %s", in)
            << e << int(PanelNew) << QStringList{"Item Chooser"} << "";
    }
    const int d = Definition, p = Placement;
    QTest::newRow("failed save's warning")
        << d << int(SaveFails) << QStringList{"Tolvane", "Tolvane"} << "Yes";
    QTest::newRow("definitions Save File")
        << d << int(SaveDefinitionFile) << QStringList{"Save Changes"} << "No";
    QTest::newRow("Delete Item") << d << int(DeleteDefinition) << QStringList{"Delete Items"}
                                 << "No";
    QTest::newRow("New File from the Edit menu")
        << d << int(NewDefinitionFile) << QStringList{"Please choose a name and location"} << "";
    QTest::newRow("placements Delete File")
        << p << int(DeletePlacementFile) << QStringList{"Delete File"} << "No";
    QTest::newRow("placements Save File")
        << p << int(SavePlacementFile) << QStringList{"Save Changes"} << "No";
    QTest::newRow("placements New File")
        << p << int(NewPlacementFile) << QStringList{"Please choose a name and location"} << "";
    QTest::newRow("map New") << p << int(MapNew) << QStringList{"Item Chooser"} << "";
    QTest::newRow("map Paste without a file")
        << p << int(MapPasteWithoutFile) << QStringList{"Paste Item"} << "OK";
    QTest::newRow("Add to Map without a file")
        << d << int(AddToMapWithoutFile) << QStringList{"Paste Item"} << "OK";
    QTest::newRow("About") << d << int(About) << QStringList{"Tolvane v0.1a"} << "OK";
    // The editors stay open until leaving is certain; the placement editor stays.
    QTest::newRow("Exit, save fails")
        << p << int(ExitSaveFails) << QStringList{"Tolvane", "Tolvane"} << "Yes";
    // The texture viewer is expected to have an empty title.
    QTest::newRow("View TXD") << d << int(TextureViewer) << QStringList{""} << "";
    QTest::newRow("DFF Properties")
        << d << int(ModelProperties) << QStringList{"3D Model Properties"} << "";
}

void TestDialogs::aboveTheEditor()
{
    QFETCH(int, editor);
    QFETCH(int, trigger);
    QFETCH(QStringList, titles);
    QFETCH(QString, answer);

    // A QPointer becomes null if the editor is destroyed, which the last check relies on.
    QPointer<QWidget> up = openEditor(Editor(editor));
    QVERIFY(up);
    if (trigger == SaveFails || trigger == ExitSaveFails) {
        // A modified file plus failing writes sends both Ctrl+S and Exit down the path where
        // saving fails.
        m_data->ipls[0]->modified = true;
        GameFiles::failWritesForTesting(true);
    }

    QList<Shown> shown;
    DialogDriver driver;
    // The map commands open a context menu first; this handler picks the entry before any dialog
    // is handled.
    if (trigger == MapNew || trigger == MapPasteWithoutFile)
        driver.then([&](QWidget *w) { choose(w, trigger == MapNew ? "New" : "Paste"); });
    for (int i = 0; i < titles.size(); ++i) {
        const bool last = i == titles.size() - 1;
        // last is captured by value because i keeps changing; the remaining values are read by
        // reference and outlive the handlers.
        driver.then([&, last](QWidget *w) {
            shown << look(w, up);
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && !answer.isEmpty()) {
                // The last question of a failed exit is "Leave anyway?": staying keeps the run.
                const QString button = last && trigger == ExitSaveFails ? "No" : answer;
                for (QAbstractButton *b : box->buttons())
                    if (b->text().remove('&') == button) {
                        b->click();
                        return;
                    }
            }
            // A handler that does not match a button rejects a QDialog, or simply closes any other
            // kind of widget.
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
        });
    }

    StderrCapture err;
    if (trigger == TextureViewer || trigger == ModelProperties) {
        // Only Definition rows use these triggers, so the editor is a definition view.
        auto *view = static_cast<IDEView *>(up.data());
        // Polls until the preview cache exists, since the editor's actions act on it.
        QTRY_VERIFY(view->previewCache);
        const QString entry = trigger == TextureViewer ? "View TXD" : "DFF Properties";
        for (QAction *a : view->findChildren<QAction *>())
            if (a->text() == entry) a->trigger();
    } else {
        run(Trigger(trigger));
    }
    // The model properties are shown without a loop of their own.
    QTRY_VERIFY(driver.finished());
    // Gives events still queued after the last dialog 50 ms to run before the checks.
    QTest::qWait(50);
    err.text();

    QStringList seen;
    for (const Shown &s : shown)
        seen << s.title;
    // The comparison is in order, so a missing, extra or reordered dialog fails.
    QCOMPARE(seen, titles);
    for (const Shown &s : shown) {
        QVERIFY2(s.belongsToEditor,
                 qPrintable("\"" + s.title + "\" does not belong to the editor"));
        QVERIFY2(s.staysOnTop, qPrintable("\"" + s.title + "\" does not stay on top"));
    }
    QVERIFY(up); // still there to be worked in
}

// Whether the X server shows `w` as it draws itself now.
static bool shownAsDrawn(QWidget *w)
{
    // The screen is grabbed at the widget's global position and size, then compared with what the
    // widget paints of itself now.
    const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QImage shown =
        w->screen()->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage();
    const QImage drawn = w->grab().toImage();
    // Both images are converted to RGB32 first, so only the pixels are compared and a differing
    // format or alpha does not matter.
    return shown.convertToFormat(QImage::Format_RGB32) ==
           drawn.convertToFormat(QImage::Format_RGB32);
}

void TestDialogs::editorDrawnAgainAfterTheChooser_data()
{
    QTest::addColumn<int>("trigger");
    QTest::newRow("map New") << int(MapNew);
    QTest::newRow("placements panel New") << int(PanelNew);
}

// The chooser and then a question open over the placement editor and close again (with no
// window manager they come up over it too): each time the X server uncovers the editor, the
// editor draws itself there again.
void TestDialogs::editorDrawnAgainAfterTheChooser()
{
    QFETCH(int, trigger);
    QPointer<QWidget> up = openEditor(Placement);
    QVERIFY(up);
    // The editor must already be on screen as drawn before any dialog covers it, or a later match
    // would prove nothing.
    QTRY_VERIFY(shownAsDrawn(up));

    DialogDriver driver;
    if (trigger == MapNew) driver.then([](QWidget *w) { choose(w, "New"); });
    bool covered = false;
    driver.then([&](QWidget *w) {
        // The chooser must cover the editor entirely; the question that follows only has to
        // overlap it.
        covered = w->frameGeometry().contains(up->frameGeometry());
        QTest::keyClick(w, Qt::Key_Escape);
    });
    StderrCapture err;
    run(Trigger(trigger));
    QTRY_VERIFY(driver.finished());
    QVERIFY(covered);
    QTRY_VERIFY(shownAsDrawn(up));

    DialogDriver question;
    question.then([&](QWidget *w) {
        covered = w->frameGeometry().intersects(up->frameGeometry());
        // Answering No keeps the placement file.
        static_cast<QMessageBox *>(w)->button(QMessageBox::No)->click();
    });
    run(DeletePlacementFile);
    QTRY_VERIFY(question.finished());
    QVERIFY(covered);
    QTRY_VERIFY(shownAsDrawn(up));
    err.text();
}

void TestDialogs::progressAboveTheEditor()
{
    QPointer<QWidget> up = openEditor(Placement);
    QVERIFY(up);
    // No DialogDriver is used, because the progress dialog runs no loop of its own.
    ProgressWatch watch(up);
    StderrCapture err;
    action("Show Textures")->trigger(); // a refresh loads the visible file's models
    err.text();
    // Exactly one progress dialog is expected during the refresh.
    QCOMPARE(watch.shown.size(), 1);
    QCOMPARE(watch.shown[0].title, QString("Tolvane - Please Wait"));
    QVERIFY(watch.shown[0].belongsToEditor);
    QVERIFY(watch.shown[0].staysOnTop);
}

void TestDialogs::withoutEditorAsBefore_data()
{
    QTest::addColumn<int>("trigger");
    QTest::addColumn<QString>("title");
    // Whether the dialog belongs to the main window; else it has no parent.
    QTest::addColumn<bool>("inWindow");
    QTest::newRow("Ctrl+S") << int(CtrlS) << "Tolvane" << true;
    QTest::newRow("map New") << int(MapNew) << "Item Chooser" << false;
}

// With no editor up, each dialog belongs where it always did, and none stays on top.
void TestDialogs::withoutEditorAsBefore()
{
    QFETCH(int, trigger);
    QFETCH(QString, title);
    QFETCH(bool, inWindow);
    // A non-null pointer that is never dereferenced: if the handler never runs, parent matches
    // neither expected value.
    QWidget *parent = reinterpret_cast<QWidget *>(1);
    // Starts true, so the final check only passes once the handler has read the real flags.
    bool onTop = true;
    QString seen;
    DialogDriver driver;
    if (trigger == MapNew) driver.then([](QWidget *w) { choose(w, "New"); });
    driver.then([&](QWidget *w) {
        seen = w->windowTitle();
        parent = w->parentWidget();
        onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->button(QMessageBox::No)->click();
        else
            static_cast<QDialog *>(w)->reject();
    });
    StderrCapture err;
    run(Trigger(trigger));
    err.text();
    // This is checked right away, without QTRY waiting as the tests above do.
    QVERIFY(driver.finished());
    QCOMPARE(seen, title);
    QCOMPARE(parent, inWindow ? static_cast<QWidget *>(m_window) : nullptr);
    QVERIFY(!onTop);
}

TOLVANE_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
