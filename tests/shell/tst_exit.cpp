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

#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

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

// Runs "Exit" as the program does, inside the application's own loop, which its quit ends.
// That loop, unlike a nested one, leaves later loops of the process free to run again.
// False when it did not quit.
bool leave(MainWindow &window)
{
    bool timedOut = false;
    QTimer::singleShot(0, &window, &MainWindow::exitClicked);
    QTimer::singleShot(10000, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return !timedOut;
}

} // namespace

// Leaving with unsaved changes.
class TestExit : public QObject
{
    Q_OBJECT
private slots:
    void failedSaveAsksBeforeLeaving();
    void editorEditsReachExit_data();
    void editorEditsReachExit();
    void refusedTextKeptKeepsTheProgram();
    void questionClosedKeepsTheProgram_data();
    void questionClosedKeepsTheProgram();
};

void TestExit::failedSaveAsksBeforeLeaving()
{
    Demo d;
    d.data->ipls[0]->modified = true;
    GameFiles::failWritesForTesting(true);
    StderrCapture err;

    // The close button: save, it fails, No to leaving anyway keeps the editor and the changes.
    {
        DialogDriver driver;
        driver.clickButton("Yes");
        driver.clickButton("No");
        // Run inside a loop of our own: had the program been told to quit, it would end early.
        QEventLoop loop;
        bool closed = true, ranOut = false;
        QTimer::singleShot(0, d.window.get(), [&] { closed = d.window->close(); });
        QTimer::singleShot(1500, &loop, [&] {
            ranOut = true;
            loop.quit();
        });
        loop.exec();
        QVERIFY(ranOut);
        QVERIFY(!closed);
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
        closeFromTitleBar(d.window.get());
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
    closeFromTitleBar(d.window.get());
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
