/*
 * Tests the installation-choosing dialog: typing a folder name makes it look for a game data list
 * under that folder, set a coloured status line, the detected game number and whether Next is
 * enabled. Each test builds a folder with TempGame, creates an Intro, drives its widgets and reads
 * them back. Stored settings in "settings.cfg" are read when the dialog is built and written when
 * Next is clicked, so init and cleanup give each test an empty working directory.
 */
#include "intro.h"
#include "testmain.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

// The dialog keeps "settings.cfg" in the current directory: every test runs in its own.
class TestIntro : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void detection_data();
    void detection();
    void invalidAfterValidKeepsGame();
    void restoresSettings_data();
    void restoresSettings();
    void nextWritesSettings();
    void browseCancelledEmptiesFolder();
    void layout();
    void statusAndVersionReadable_data();
    void statusAndVersionReadable();

private:
    // Created in init and deleted in cleanup, so each test function gets a fresh directory that is
    // removed with it.
    QTemporaryDir *m_cwd = nullptr;
    QString m_oldCwd;
};

void TestIntro::init()
{
    m_oldCwd = QDir::currentPath();
    m_cwd = new QTemporaryDir;
    QDir::setCurrent(m_cwd->path());
}

void TestIntro::cleanup()
{
    // The old directory is restored before the temporary one is deleted, so the process never
    // stays in a removed directory.
    QDir::setCurrent(m_oldCwd);
    delete m_cwd;
}

// Writes into the current directory, which init has pointed at the test's own temporary folder.
static void writeSettings(const QByteArray &text)
{
    QFile f("settings.cfg");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void TestIntro::detection_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("game");
    QTest::addColumn<bool>("next");
    const QString blue = "<font color='dark blue'>%1 Found!</font>";
    // The last column is the expected game number: 3 for San Andreas, 1 for GTA III, 2 for Vice
    // City; it is checked only where Next ends up enabled.
    QTest::newRow("San Andreas") << QStringList{"gta.dat"} << blue.arg("San Andreas") << 3 << true;
    QTest::newRow("GTA III") << QStringList{"gta3.dat"} << blue.arg("GTA III") << 1 << true;
    QTest::newRow("Vice City") << QStringList{"gta_vc.dat"} << blue.arg("Vice City") << 2 << true;
    // With two data lists present, the row names the one expected to win: Vice City over GTA III,
    // and GTA III over San Andreas.
    QTest::newRow("III and VC: last wins")
        << QStringList{"gta3.dat", "gta_vc.dat"} << blue.arg("Vice City") << 2 << true;
    QTest::newRow("SA and III: last wins")
        << QStringList{"gta.dat", "gta3.dat"} << blue.arg("GTA III") << 1 << true;
    // A name with a leading slash is written as given under the folder root, here
    // "DATA/GTA_VC.DAT", so detection must match the file whatever its case.
    QTest::newRow("another case on disk")
        << QStringList{"/DATA/GTA_VC.DAT"} << blue.arg("Vice City") << 2 << true;
    QTest::newRow("no data list") << QStringList{"other.dat"}
                                  << "<font color='red'>Invalid GTA Installation!</font>" << 0
                                  << false;
}

void TestIntro::detection()
{
    QFETCH(QStringList, files);
    QFETCH(QString, status);
    QFETCH(int, game);
    QFETCH(bool, next);
    TempGame folder;
    for (const QString &f : files)
        folder.write(f.startsWith('/') ? f.mid(1) : "data/" + f, "");
    Intro intro;
    intro.folderEdit->setText(folder.path());
    QCOMPARE(intro.statusLabel->text(), status);
    QCOMPARE(intro.nextButton->isEnabled(), next);
    if (next) QCOMPARE(intro.game, game);

    // A text of one character or none names nothing and says nothing.
    intro.folderEdit->setText("/");
    // "/" is a single character, so it must clear the status rather than report an invalid folder.
    QCOMPARE(intro.statusLabel->text(), QString());
    QVERIFY(!intro.nextButton->isEnabled());
    intro.folderEdit->setText("");
    QCOMPARE(intro.statusLabel->text(), QString());
    QVERIFY(!intro.nextButton->isEnabled());
}

void TestIntro::invalidAfterValidKeepsGame()
{
    TempGame folder;
    folder.write("data/gta_vc.dat", "");
    Intro intro;
    intro.folderEdit->setText(folder.path());
    QVERIFY(intro.nextButton->isEnabled());
    // A subfolder that does not exist makes the text invalid after it was valid.
    intro.folderEdit->setText(folder.path() + "/nothing-here");
    QVERIFY(!intro.nextButton->isEnabled());
    QCOMPARE(intro.statusLabel->text(),
             QString("<font color='red'>Invalid GTA Installation!</font>"));
    // The game number found earlier is kept, not reset, when the folder turns invalid.
    QCOMPARE(intro.game, 2);
}

void TestIntro::restoresSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("checked");
    QTest::newRow("missing file") << QByteArray() << QString() << false;
    QTest::newRow("both tags") << QByteArray("<dir>C:/Games/GTA3</dir>\n<warning>true</warning>")
                               << "C:/Games/GTA3" << false;
    // Spaces around "false" still count as false, and a stored false leaves the box checked.
    QTest::newRow("warning false checks the box")
        << QByteArray("<dir>/x</dir>\n<warning> false </warning>") << "/x" << true;
    QTest::newRow("no dir restores nothing")
        << QByteArray("<warning>false</warning>") << QString() << false;
    // Without "</dir>" the folder is everything after "<dir>" to the end, newline and warning tag
    // included, and the warning tag is still read as false.
    QTest::newRow("no end of dir") << QByteArray("<dir>/x\n<warning>false</warning>")
                                   << "/x\n<warning>false</warning>" << true;
}

void TestIntro::restoresSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, folder);
    QFETCH(bool, checked);
    if (!content.isNull()) writeSettings(content);
    Intro intro;
    QCOMPARE(intro.folderEdit->text(), folder);
    QCOMPARE(intro.warningBox->isChecked(), checked);
    // In every row the check box stays hidden, whatever was stored.
    QVERIFY(intro.warningBox->isHidden());
}

void TestIntro::nextWritesSettings()
{
    TempGame folder;
    folder.write("data/gta.dat", "");
    writeSettings("<dir>" + folder.path().toUtf8() + "</dir>\n<warning>false</warning>");
    Intro intro;
    QVERIFY(intro.nextButton->isEnabled()); // restored folder is detected at once
    QCOMPARE(intro.game, 3);
    // Counts emissions of the dialog's init signal, which Next must send exactly once.
    QSignalSpy init(&intro, &Intro::init);
    intro.nextButton->click();
    QCOMPARE(init.count(), 1);
    QCOMPARE(intro.folder, folder.path());
    QFile f("settings.cfg");
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The never-shown check box keeps its stored state.
    QCOMPARE(f.readAll(), "<dir>" + folder.path().toUtf8() + "</dir>\n<warning>false</warning>");
}

void TestIntro::browseCancelledEmptiesFolder()
{
    TempGame folder;
    folder.write("data/gta3.dat", "");
    Intro intro;
    intro.show();
    intro.folderEdit->setText(folder.path());
    QVERIFY(intro.nextButton->isEnabled());
    DialogDriver driver;
    // The folder dialog opened by Browse is rejected, which must empty the folder text and disable
    // Next.
    driver.reject();
    intro.browseButton->click();
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].title, QString("Please choose your GTA installation"));
    QCOMPARE(intro.folderEdit->text(), QString());
    QVERIFY(!intro.nextButton->isEnabled());
}

void TestIntro::layout()
{
    Intro intro;
    // Minimum and maximum are both 533 x 403, the same size the intro picture is checked to have
    // below.
    QCOMPARE(intro.minimumSize(), QSize(533, 403));
    QCOMPARE(intro.maximumSize(), QSize(533, 403));
    QCOMPARE(intro.folderEdit->geometry(), QRect(178, 120, 280, 20));
    QCOMPARE(intro.browseButton->geometry(), QRect(460, 120, 60, 25));
    QCOMPARE(intro.nextButton->geometry(), QRect(439, 372, 90, 25));
    QCOMPARE(intro.nextButton->text(), QString("Next"));
    QVERIFY(!intro.nextButton->isEnabled());
    QVERIFY(!intro.nextButton->icon().isNull());
    QCOMPARE(intro.warningBox->text(), QString("Do not show this message again!"));
    QVERIFY(intro.welcomeLabel->text().contains("Welcome to Tolvane!"));
    QVERIFY(!(intro.windowFlags() & Qt::WindowContextHelpButtonHint));
    QStringList labels;
    for (QLabel *l : intro.findChildren<QLabel *>())
        labels << l->text();
    QVERIFY(labels.contains("Ver 0.1a"));
    const QPixmap picture(":/images/intro.png");
    QCOMPARE(picture.size(), QSize(533, 403));
}

void TestIntro::statusAndVersionReadable_data()
{
    QTest::addColumn<QString>("file"); // empty: a folder with no data list
    QTest::addColumn<QString>("text");
    QTest::newRow("San Andreas") << "gta.dat"
                                 << "San Andreas Found!";
    QTest::newRow("GTA III") << "gta3.dat"
                             << "GTA III Found!";
    QTest::newRow("Vice City") << "gta_vc.dat"
                               << "Vice City Found!";
    QTest::newRow("invalid") << QString() << "Invalid GTA Installation!";
}

// True when the widget's pixels in `intro` are mostly white, as a white background gives.
static bool onWhite(Intro &intro, QWidget *w)
{
    const QImage shot = intro.grab().toImage();
    // Clipped to the dialog so no pixel outside the grabbed image is read.
    const QRect r = w->geometry().intersected(intro.rect());
    int white = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // The grab is in device pixels, so logical coordinates are scaled: at a ratio of 2,
            // point (10, 5) reads pixel (20, 10).
            const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
            ++all;
            // A pixel counts as white when every channel is above 230.
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++white;
        }
    }
    // More than half of the pixels must be white; an empty rectangle gives false.
    return all > 0 && white * 2 > all;
}

void TestIntro::statusAndVersionReadable()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    TempGame folder;
    // An empty file name leaves the folder with no data list, which the dialog reports as invalid.
    if (!file.isEmpty()) folder.write("data/" + file, "");
    Intro intro;
    intro.show();
    QVERIFY(QTest::qWaitForWindowExposed(&intro));
    intro.folderEdit->setText(folder.path());
    QLabel *status = intro.statusLabel;
    QVERIFY(status->text().contains(text));
    // The whole text fits, and the label stays inside the dialog.
    const int needed = status->fontMetrics().horizontalAdvance(text);
    QVERIFY2(status->contentsRect().width() >= needed,
             qPrintable(QString("%1 < %2").arg(status->contentsRect().width()).arg(needed)));
    QVERIFY(intro.rect().contains(status->geometry()));
    QVERIFY(status->height() >= status->fontMetrics().height());
    // Dark text on white, not on the dark picture.
    QVERIFY(onWhite(intro, status));
    // Looked up by object name, since the version label has no member of its own.
    auto *version = intro.findChild<QLabel *>("versionLabel");
    QVERIFY(version);
    QCOMPARE(version->text(), QString("Ver 0.1a"));
    QVERIFY(version->contentsRect().width() >=
            version->fontMetrics().horizontalAdvance("Ver 0.1a"));
    QVERIFY(onWhite(intro, version));
    // The two do not cover each other.
    QVERIFY(!version->geometry().intersects(status->geometry()));
}

TOLVANE_TEST_MAIN(TestIntro)
#include "tst_intro.moc"
