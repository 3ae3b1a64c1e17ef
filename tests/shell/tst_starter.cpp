/*
 * Drives the start-up sequence through Starter and its Intro dialog, with a temporary working
 * directory made current for the whole run and restored afterwards. One case fills in the folder,
 * presses Next, then finds the main window among the top-level widgets and checks what it loaded.
 * Another presses Cancel on a bare Intro and checks that no init signal is sent. The last points
 * the starter at an empty game folder and lets a DialogDriver answer the error box, while a local
 * event loop waits for the application to quit.
 */
#include "gamedata.h"
#include "intro.h"
#include "mainwindow.h"
#include "starter.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// The start-up sequence as the program runs it: the timer opens the dialog, "Next" loads the
// registry. The failing start quits the application, so it runs last.
class TestStarter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void nextOpensMainWindow();
    void cancelEmitsNothing();
    void missingDataListQuits();

private:
    // Made current in initTestCase, so anything read or written relative to the working directory
    // stays inside this temporary folder.
    QTemporaryDir m_cwd;
    QString m_oldCwd;
};

// The only handle the tests have on the main window is the list of top-level widgets; returns null
// when none is open.
static MainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<MainWindow *>(w)) return m;
    return nullptr;
}

void TestStarter::initTestCase()
{
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_cwd.path());
}

void TestStarter::cleanupTestCase()
{
    QDir::setCurrent(m_oldCwd);
}

void TestStarter::nextOpensMainWindow()
{
    TempGame game;
    game.write("data/gta_vc.dat", "IDE DATA\\X.IDE\n");
    Starter starter;
    // The Intro is created by a timer, so the event loop must spin until it exists and is shown; a
    // plain check here would run too early.
    QTRY_VERIFY(starter.intro && starter.intro->isVisible());
    QCOMPARE(starter.intro->windowModality(), Qt::ApplicationModal);
    StderrCapture err;
    starter.intro->folderEdit->setText(game.path());
    starter.intro->nextButton->click();
    err.text();
    QVERIFY(!starter.intro->isVisible());
    MainWindow *window = mainWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Tolvane v0.1a"));
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QCOMPARE(window->data->folder, game.path());
    QCOMPARE(int(window->data->game), 2);
    QCOMPARE(int(window->data->ides.size()), 1);
    // Deleted here so that neither the window, its game data nor the dialog is carried into the
    // next case.
    delete window->data;
    delete window;
    delete starter.intro;
}

void TestStarter::cancelEmitsNothing()
{
    Intro intro;
    QSignalSpy init(&intro, &Intro::init);
    intro.show();
    const QList<QPushButton *> buttons = intro.findChildren<QPushButton *>();
    for (QPushButton *b : buttons)
        if (b->text() == "Cancel") b->click();
    QVERIFY(!intro.isVisible());
    QCOMPARE(intro.result(), int(QDialog::Rejected));
    QCOMPARE(init.count(), 0);
}

void TestStarter::missingDataListQuits()
{
    TempGame game;
    Starter starter;
    QTRY_VERIFY(starter.intro);
    // Fields are set directly and startMapper is queued, skipping the Next button, so loading
    // fails on the empty folder for game kind 3.
    starter.intro->folder = game.path();
    starter.intro->game = 3;

    DialogDriver driver;
    driver.clickButton("OK");
    StderrCapture err;
    QEventLoop loop;
    bool timedOut = false;
    QTimer::singleShot(0, &starter, &Starter::startMapper);
    // If the application never quits, this ends the loop after ten seconds, and the timedOut check
    // fails instead of the test hanging.
    QTimer::singleShot(10000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // Quitting the application ends every running event loop, this one included.
    loop.exec();
    err.text();
    QVERIFY(!timedOut);
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].text, QString("Could not find gta3.dat file"));
    QVERIFY(!mainWindow());
    delete starter.intro;
}

TOLVANE_TEST_MAIN(TestStarter)
#include "tst_starter.moc"
