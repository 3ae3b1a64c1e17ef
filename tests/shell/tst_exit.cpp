#include "demogame.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "iplfile.h"
#include "mainwindow.h"
#include "testmain.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QTimer>

// Leaving with unsaved changes. Quitting ends every event loop of the process, so this runs
// on its own.
class TestExit : public QObject
{
    Q_OBJECT
private slots:
    void failedSaveAsksBeforeLeaving();
};

void TestExit::failedSaveAsksBeforeLeaving()
{
    TempGame game;
    QVERIFY(writeDemoGame(game.path()));
    CGameData data(game.path(), 3);
    {
        StderrCapture err;
        QVERIFY(data.load());
    }
    MainWindow window(nullptr, &data);
    window.setAttribute(Qt::WA_QuitOnClose, false);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    data.ipls[0]->modified = true;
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
        QTimer::singleShot(0, &window, [&] { closed = window.close(); });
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
        QVERIFY(driver.seen[1].text.contains(data.ipls[0]->name));
        QVERIFY(driver.seen[1].text.contains("Leave anyway?"));
    }
    QVERIFY(window.isVisible());
    QVERIFY(data.ipls[0]->modified);

    // "Exit", the same answers but Yes to leaving anyway: the program ends.
    DialogDriver driver;
    driver.clickButton("Yes");
    driver.clickButton("Yes");
    QEventLoop loop;
    bool timedOut = false;
    QTimer::singleShot(0, &window, &MainWindow::exitClicked);
    QTimer::singleShot(10000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    GameFiles::failWritesForTesting(false);
    err.text();
    QVERIFY(!timedOut);
    QCOMPARE(driver.seen.size(), 2);
    QVERIFY(driver.seen[1].text.contains(data.ipls[0]->name));
    QVERIFY(data.ipls[0]->modified);
}

TOLVANE_TEST_MAIN(TestExit)
#include "tst_exit.moc"
