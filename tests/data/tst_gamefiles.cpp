#include "gamefiles.h"
#include "testmain.h"
#include "testsupport.h"

#include <QFileInfo>

class TestGameFiles : public QObject
{
    Q_OBJECT
private slots:
    void resolvesWithoutRegardToCase_data();
    void resolvesWithoutRegardToCase();
    void exactSpellingWins();
    void staysInsideFolder();
};

void TestGameFiles::resolvesWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << "data/maps/LA/LAwn.ide" << "data/maps/LA/LAwn.ide";
    QTest::newRow("backslashes, other case") << "DATA\\MAPS\\la\\lawn.IDE" << "data/maps/LA/LAwn.ide";
    QTest::newRow("missing tail kept as given") << "DATA\\maps\\LA\\New.ipl" << "data/maps/LA/New.ipl";
    QTest::newRow("missing folder") << "Nope\\x.ide" << "Nope/x.ide";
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
    QCOMPARE(GameFiles::resolve(game.path(), "DATA/a.ide"), game.file("data/a.ide"));
    QCOMPARE(GameFiles::resolve(game.path(), "data/A.ide"), game.file("data/A.ide"));
}

void TestGameFiles::staysInsideFolder()
{
    TempGame game;
    game.write("data/x.ipl", "");
    QVERIFY(GameFiles::isInside(game.path(), game.file("data/x.ipl")));
    QVERIFY(GameFiles::isInside(game.path(), game.file("data/new.ipl")));
    QVERIFY(!GameFiles::isInside(game.path(), game.file("../elsewhere.ipl")));
    QVERIFY(!GameFiles::isInside(game.path(), game.file("data/../../x.ipl")));
}

TOLVANE_TEST_MAIN(TestGameFiles)
#include "tst_gamefiles.moc"
