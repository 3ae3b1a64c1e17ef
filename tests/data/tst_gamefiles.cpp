/*
 * Checks the helpers that map a relative game path onto the files on disk. The path may use
 * backslashes and any letter case, parts that do not exist keep the spelling given, and paths that
 * leave the game folder are refused. Files are written and removed only inside that folder. Each
 * test builds its own temporary game folder, so no state carries from one case to the next.
 */
#include "gamefiles.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>

class TestGameFiles : public QObject
{
    Q_OBJECT
private slots:
    void resolvesWithoutRegardToCase_data();
    void resolvesWithoutRegardToCase();
    void exactSpellingWins();
    void staysInsideFolder();
    void writesAtomicallyInsideFolder();
};

void TestGameFiles::resolvesWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << "data/maps/LA/LAwn.ide"
                           << "data/maps/LA/LAwn.ide";
    QTest::newRow("backslashes, other case") << "DATA\\MAPS\\la\\lawn.IDE"
                                             << "data/maps/LA/LAwn.ide";
    // The existing folders take their spelling on disk while the missing file name keeps the
    // caller's case, so a new file lands in the real folder.
    QTest::newRow("missing tail kept as given") << "DATA\\maps\\LA\\New.ipl"
                                                << "data/maps/LA/New.ipl";
    // When the first part already matches nothing, only the separators change.
    QTest::newRow("missing folder") << "Nope\\x.ide"
                                    << "Nope/x.ide";
}

void TestGameFiles::resolvesWithoutRegardToCase()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    TempGame game;
    game.write("data/maps/LA/LAwn.ide", "objs\n");
    QCOMPARE(GameFiles::resolve(game.path(), relative), game.path() + "/" + expected);
}

void TestGameFiles::exactSpellingWins()
{
    TempGame game;
    game.write("data/A.ide", "upper");
    game.write("data/a.ide", "lower");
    // Both files match without regard to case; the one spelled exactly as asked is chosen, so
    // neither hides the other.
    QCOMPARE(GameFiles::resolve(game.path(), "DATA/a.ide"), game.file("data/a.ide"));
    QCOMPARE(GameFiles::resolve(game.path(), "data/A.ide"), game.file("data/A.ide"));
}

void TestGameFiles::staysInsideFolder()
{
    TempGame game;
    game.write("data/x.ipl", "");
    QVERIFY(GameFiles::isInside(game.path(), game.file("data/x.ipl")));
    // A file that does not exist yet still counts as inside when its path stays in the folder.
    QVERIFY(GameFiles::isInside(game.path(), game.file("data/new.ipl")));
    QVERIFY(!GameFiles::isInside(game.path(), game.file("../elsewhere.ipl")));
    // A path that starts under data but climbs two levels up is refused.
    QVERIFY(!GameFiles::isInside(game.path(), game.file("data/../../x.ipl")));
}

void TestGameFiles::writesAtomicallyInsideFolder()
{
    TempGame game;
    game.write("data/maps/X.ipl", "old");
    StderrCapture err;
    // Existing files are written where they are, whatever case the caller used.
    QVERIFY(GameFiles::writeFile(game.path(), "DATA\\MAPS\\x.IPL", "new"));
    QCOMPARE(game.read("data/maps/X.ipl"), QByteArray("new"));
    QVERIFY(GameFiles::writeFile(game.path(), "data/maps/new.ipl", "made"));
    QCOMPARE(game.read("data/maps/new.ipl"), QByteArray("made"));
    // Writing does not create a missing folder.
    QVERIFY(!GameFiles::writeFile(game.path(), "data/nofolder/new.ipl", "x"));
    QVERIFY(!GameFiles::writeFile(game.path(), "../outside.ipl", "x"));
    QVERIFY(!QFileInfo::exists(game.path() + "/../outside.ipl"));
    // A folder in the file's place: the write fails and leaves it.
    QDir().mkpath(game.file("data/blocked.ide"));
    QVERIFY(!GameFiles::writeFile(game.path(), "data/blocked.ide", "x"));
    QVERIFY(QFileInfo(game.file("data/blocked.ide")).isDir());

    QVERIFY(GameFiles::removeFile(game.path(), "data/MAPS/x.ipl"));
    QVERIFY(!QFileInfo::exists(game.file("data/maps/X.ipl")));
    // Removing a file that is not there counts as success.
    QVERIFY(GameFiles::removeFile(game.path(), "data/maps/missing.ipl"));
    QVERIFY(!GameFiles::removeFile(game.path(), "../x"));
    // Each refused path is reported on standard error, which the capture made at the start has
    // collected.
    QVERIFY(err.text().contains("outside the game folder"));
}

TOLVANE_TEST_MAIN(TestGameFiles)
#include "tst_gamefiles.moc"
