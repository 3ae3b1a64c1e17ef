#include "demogame.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "idefile.h"
#include "idetree.h"
#include "ideview.h"
#include "iplfile.h"
#include "mainwindow.h"
#include "testmain.h"
#include "testsupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace {

struct Demo
{
    Demo()
    {
        if (!writeDemoGame(game.path())) qFatal("demo not written");
        data = std::make_unique<CGameData>(game.path(), 3);
        StderrCapture err;
        if (!data->load()) qFatal("demo did not load");
        window = std::make_unique<MainWindow>(nullptr, data.get());
        window->setAttribute(Qt::WA_QuitOnClose, false);
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    }
    TempGame game;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<MainWindow> window;
};

// Whether Qt has been asked to quit: a loop started after that returns at once, and so would
// every later one, a question's too, until the application's own loop has run again.
bool quitAsked()
{
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    return probe.exec() != 1;
}

// Runs `command` inside the application's own loop, as the program runs its commands: a quit
// ends that loop and is done with then, where one asked outside it stays asked. The loop ends
// once the command has returned, every question on its way answered. True when it quit.
bool quits(const std::function<void()> &command)
{
    bool quit = false;
    // The call goes with this frame, should the loop end before it ran.
    QObject frame;
    QTimer::singleShot(0, &frame, [&] {
        command();
        quit = quitAsked();
        if (!quit) QCoreApplication::exit(1);
    });
    QCoreApplication::exec();
    return quit;
}

// "Exit", as the program runs it.
bool leave(MainWindow &window)
{
    return quits([&window] { window.exitClicked(); });
}

// The main window's close button.
bool closeMain(MainWindow &window)
{
    return quits([&window] { closeFromTitleBar(&window); });
}

// The editor of `id` among the open ones.
IDEView *editorOf(const MainWindow &window, quint32 id)
{
    for (IDEView *e : window.ideTree->findChildren<IDEView *>())
        if (e->isVisible() && e->definition && e->definition->id == id) return e;
    return nullptr;
}

} // namespace

// Leaving with unsaved changes.
class TestExit : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void failedSaveAsksBeforeLeaving();
    void editorEditsReachExit_data();
    void editorEditsReachExit();
    void calledOffKeepsEveryEditor_data();
    void calledOffKeepsEveryEditor();
    void refusedTextKeptKeepsTheProgram();
    void questionClosedKeepsTheProgram_data();
    void questionClosedKeepsTheProgram();
};

// Whatever a test leaves behind, failed or not, the next one starts without it.
void TestExit::cleanup()
{
    GameFiles::failWritesForTesting(false);
    // A quit asked outside the application's loop would end every question of the tests after
    // it at once; that loop, run once, takes it back.
    const bool quitLeft = quitAsked();
    if (quitLeft) quits([] {});
    QStringList windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        windows << w->metaObject()->className() + QStringLiteral(" ") + w->windowTitle();
        // Hidden, not closed: an editor's close may ask, and no one would answer.
        w->hide();
        if (!w->parentWidget()) w->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(!quitLeft, "the test left a quit asked");
    QVERIFY2(windows.isEmpty(), qPrintable("windows left open: " + windows.join(", ")));
}

void TestExit::failedSaveAsksBeforeLeaving()
{
    Demo d;
    d.data->ipls[0]->modified = true;
    GameFiles::failWritesForTesting(true);
    StderrCapture err;

    // The close button: save, it fails, No to leaving anyway keeps the program and the changes.
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        driver.clickButton("No");
        QVERIFY(!closeMain(*d.window));
        QVERIFY(driver.finished());
        QCOMPARE(driver.seen.size(), 2);
        QCOMPARE(driver.seen[0].text, QString("Would you like to save your changes?"));
        QCOMPARE(driver.seen[1].title, QString("Tolvane"));
        QVERIFY(driver.seen[1].text.contains(d.data->ipls[0]->name));
        QVERIFY(driver.seen[1].text.contains("Leave anyway?"));
    }
    QVERIFY(d.window->isVisible());
    QVERIFY(d.data->ipls[0]->modified);

    // "Exit", the same answers but Yes to leaving anyway: the program ends.
    DialogDriver driver;
    driver.clickButton("Yes");
    driver.clickButton("Yes");
    const bool quit = leave(*d.window);
    GameFiles::failWritesForTesting(false);
    err.text();
    QVERIFY(quit);
    QCOMPARE(driver.seen.size(), 2);
    QCOMPARE(driver.seen[0].text, QString("Would you like to save your changes?"));
    QVERIFY(driver.seen[1].text.contains(d.data->ipls[0]->name));
    QVERIFY(d.data->ipls[0]->modified);
}

void TestExit::editorEditsReachExit_data()
{
    QTest::addColumn<bool>("edits");
    QTest::addColumn<bool>("closed");
    QTest::newRow("with edits") << true << true;
    QTest::newRow("without edits") << false << true;
    QTest::newRow("with edits, left open") << true << false;
}

void TestExit::editorEditsReachExit()
{
    QFETCH(bool, edits);
    QFETCH(bool, closed);
    Demo d;
    StderrCapture err;
    d.window->ideTree->showIDE(9001);
    QPointer<IDEView> editor = d.window->ideTree->findChild<IDEView *>();
    QVERIFY(editor && QTest::qWaitForWindowExposed(editor));
    if (edits) editor->modelEdit->setText("demo_box");
    if (closed) {
        closeFromTitleBar(editor);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor.isNull());
        // The edit stays in the definition, and its file waits to be saved.
        QCOMPARE(d.data->ides[0]->objects[1].model, QString(edits ? "demo_box" : "demo_tower"));
        QCOMPARE(d.data->ides[0]->modified, edits);
    }

    DialogDriver driver;
    driver.clickButton("Yes");
    QVERIFY(leave(*d.window));
    err.text();
    QCOMPARE(driver.seen.size(), edits ? 1 : 0);
    if (!edits) return;
    QCOMPARE(driver.seen[0].text, QString("Would you like to save your changes?"));
    QVERIFY(d.game.read("data/maps/demo/demo.ide").contains("9001, demo_box, demo_tex"));
}

void TestExit::calledOffKeepsEveryEditor_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("failWrites");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");
    const QString save = "Would you like to save your changes?";
    const QString editor = "Item Definition";
    // Only the open editor's edit is pending: the question is asked all the same.
    for (const QString answer : {"Cancel", "Escape", "close button"})
        QTest::newRow(qPrintable(answer))
            << false << false << QStringList{answer} << QStringList{save};
    // The first editor agrees, the second keeps its text; no further question comes.
    QTest::newRow("No to the second editor")
        << true << false << QStringList{"Yes", "No"} << QStringList{editor, editor};
    QTest::newRow("Cancel after the editors agreed")
        << true << false << QStringList{"Yes", "Yes", "Cancel"}
        << QStringList{editor, editor, save};
    QTest::newRow("No to leaving anyway")
        << false << true << QStringList{"Yes", "No"} << QStringList{save, "Leave anyway?"};
}

// Leaving called off, by whichever answer, leaves every editor open as it was.
void TestExit::calledOffKeepsEveryEditor()
{
    QFETCH(bool, refused);
    QFETCH(bool, failWrites);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    Demo d;
    StderrCapture err;
    const QByteArray before = d.game.read("data/maps/demo/demo.ide");
    d.window->ideTree->showIDE(9001);
    d.window->ideTree->showIDE(9002);
    QPointer<IDEView> tower = editorOf(*d.window, 9001), lamp = editorOf(*d.window, 9002);
    QVERIFY(tower && QTest::qWaitForWindowExposed(tower));
    QVERIFY(lamp && QTest::qWaitForWindowExposed(lamp));
    retype(tower->lodEdit, "77");
    if (refused) {
        // 9000 is demo_box's; a name cannot hold a space.
        retype(tower->idEdit, "9000");
        retype(lamp->modelEdit, "demo lamp");
    }
    QVERIFY(!d.data->ides[0]->modified);

    GameFiles::failWritesForTesting(failWrites);
    {
        DialogDriver driver;
        for (const QString &answer : answers)
            driver.answer(answer);
        QVERIFY(!closeMain(*d.window));
        QVERIFY(driver.finished());
        QCOMPARE(driver.seen.size(), asked.size());
        for (int i = 0; i < asked.size(); ++i)
            QVERIFY2((driver.seen[i].title + "\n" + driver.seen[i].text).contains(asked[i]),
                     qPrintable(driver.seen[i].text));
    }
    GameFiles::failWritesForTesting(false);
    QVERIFY(d.window->isVisible());
    QVERIFY(tower && tower->isVisible());
    QVERIFY(lamp && lamp->isVisible());
    QCOMPARE(tower->lodEdit->text(), QString("77"));
    QCOMPARE(tower->idEdit->text(), QString(refused ? "9000" : "9001"));
    QCOMPARE(lamp->modelEdit->text(), QString(refused ? "demo lamp" : "demo_lamp"));
    QCOMPARE(d.data->ides[0]->objects[1].drawDistance, qint16(77));
    // Nothing is marked before the user decides to save, nor written.
    QCOMPARE(d.data->ides[0]->modified, failWrites);
    QCOMPARE(d.game.read("data/maps/demo/demo.ide"), before);

    // Left for good: the editors close, unasked again, and their edits are saved.
    DialogDriver driver;
    if (refused) {
        driver.clickButton("Yes");
        driver.clickButton("Yes");
    }
    driver.clickButton("Yes");
    QVERIFY(leave(*d.window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.size(), refused ? 3 : 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(tower.isNull());
    QVERIFY(lamp.isNull());
    err.text();
    QVERIFY(d.game.read("data/maps/demo/demo.ide").contains("9001, demo_tower, demo_tex, 77, 0"));
}

void TestExit::refusedTextKeptKeepsTheProgram()
{
    Demo d;
    StderrCapture err;
    d.window->ideTree->showIDE(9001);
    QPointer<IDEView> editor = d.window->ideTree->findChild<IDEView *>();
    QVERIFY(editor && QTest::qWaitForWindowExposed(editor));
    retype(editor->idEdit, "9000");
    // A second editor with text that is not stored.
    d.window->ideTree->showIDE(9002);
    QPointer<IDEView> second;
    for (IDEView *e : d.window->ideTree->findChildren<IDEView *>())
        if (e != editor) second = e;
    QVERIFY(second && QTest::qWaitForWindowExposed(second));
    QApplication::setActiveWindow(second);
    second->modelEdit->setFocus();
    QTest::keyClicks(second->modelEdit, " x");

    // No to closing the first editor: the program stays, and so do both editors with their
    // text; the second is not asked.
    {
        DialogDriver driver;
        driver.clickButton("No");
        driver.clickButton("Yes");
        QVERIFY(!closeMain(*d.window));
        QCOMPARE(driver.seen.size(), 1);
        QCOMPARE(driver.seen[0].title, QString("Item Definition"));
    }
    QVERIFY(d.window->isVisible());
    QVERIFY(editor && editor->isVisible());
    QVERIFY(second && second->isVisible());
    QCOMPARE(editor->idEdit->text(), QString("9000"));
    QCOMPARE(d.data->ides[0]->objects[1].id, 9001u);

    // Yes to both: the definitions keep what they held, there is nothing to save, and the
    // program ends.
    DialogDriver driver;
    driver.clickButton("Yes");
    driver.clickButton("Yes");
    QVERIFY(leave(*d.window));
    err.text();
    QCOMPARE(driver.seen.size(), 2);
    QVERIFY(!d.data->ides[0]->modified);
}

void TestExit::questionClosedKeepsTheProgram_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close button") << "close button";
    QTest::newRow("Cancel") << "Cancel";
}

// A question closed without an answer is no answer: the program stays with its changes.
void TestExit::questionClosedKeepsTheProgram()
{
    QFETCH(QString, answer);
    Demo d;
    d.data->ipls[0]->modified = true;
    const QByteArray before = d.game.read("data/maps/demo/demo.ipl");
    QVERIFY(!before.isEmpty());
    DialogDriver driver;
    driver.answer(answer);
    QVERIFY(!closeMain(*d.window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].text, QString("Would you like to save your changes?"));
    QVERIFY(d.window->isVisible());
    QVERIFY(d.data->ipls[0]->modified);
    QCOMPARE(d.game.read("data/maps/demo/demo.ipl"), before);
    // Asked again, Yes saves and leaves.
    DialogDriver again;
    again.clickButton("Yes");
    QVERIFY(leave(*d.window));
    QVERIFY(!d.data->ipls[0]->modified);
}

TOLVANE_TEST_MAIN(TestExit)
#include "tst_exit.moc"
