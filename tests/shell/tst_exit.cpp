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
    void yesSavesReportsFailuresAndQuits();
};

void TestExit::yesSavesReportsFailuresAndQuits()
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

    DialogDriver driver;
    driver.clickButton("Yes");
    driver.clickButton("OK");
    StderrCapture err;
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
    QCOMPARE(driver.seen[0].text, QString("Would you like to save your changes?"));
    QVERIFY(driver.seen[1].text.contains(data.ipls[0]->name));
    QVERIFY(data.ipls[0]->modified);
}

TOLVANE_TEST_MAIN(TestExit)
#include "tst_exit.moc"
