#include "datalist.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "idefile.h"
#include "iplfile.h"
#include "records.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

// Creating, deleting and saving files, and the data-list edits behind them.
class TestSaveFiles : public QObject
{
    Q_OBJECT
private slots:
    void insertFile_data();
    void insertFile();
    void deleteDropsOnlyItsLines_data();
    void deleteDropsOnlyItsLines();
    void newIPLNamesAndNumbers();
    void uidsNeverGivenTwice();
    void newFileUnderLiveNameRefused();
    void newFileOutsideFolderRefused();
    void newFileThatCannotBeWrittenRefused();
    void deleteAndSave();
    void deletedFileNeverWritten();
    void fileNamedTwiceIsOneFile_data();
    void fileNamedTwiceIsOneFile();
    void readsBackAsHeld_data();
    void readsBackAsHeld();
    void recreatedFileSurvivesSave();
    void failedSaveKeepsMarks();
    void dataListKeepsLineEndings();

private:
    static std::unique_ptr<CGameData> load(const TempGame &game, const QByteArray &dataList,
                                           int kind = 3);
};

std::unique_ptr<CGameData> TestSaveFiles::load(const TempGame &game, const QByteArray &dataList,
                                               int kind)
{
    game.write(DataList::relativePath(kind), dataList);
    auto data = std::make_unique<CGameData>(game.path(), kind);
    StderrCapture err;
    if (!data->load()) return nullptr;
    return data;
}

void TestSaveFiles::insertFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Only the new line is added: no empty line, nothing else changed.
    QTest::newRow("before the first IPL line")
        << "IDE DATA\\A.IDE\nIPL DATA\\B.IPL\nIPL DATA\\C.IPL\n"
        << "IDE DATA\\A.IDE\nIPL DATA\\NEW.IPL\nIPL DATA\\B.IPL\nIPL DATA\\C.IPL\n";
    QTest::newRow("marker in lower case")
        << "IDE DATA\\A.IDE\nIPL data\\b.ipl\n"
        << "IDE DATA\\A.IDE\nIPL DATA\\NEW.IPL\nIPL data\\b.ipl\n";
    QTest::newRow("no marker: after the last of its kind")
        << "IPL DATA\\B\nIDE DATA\\A.IDE\nIPL DATA\\C\nIMG X\n"
        << "IPL DATA\\B\nIDE DATA\\A.IDE\nIPL DATA\\C\nIPL DATA\\NEW.IPL\nIMG X\n";
    QTest::newRow("none of its kind: at the end") << "IDE DATA\\A.IDE"
                                                  << "IDE DATA\\A.IDE\nIPL DATA\\NEW.IPL";
    QTest::newRow("comments are not file lines")
        << "# IPL DATA\\OLD.IPL\nIDE DATA\\A.IDE\n"
        << "# IPL DATA\\OLD.IPL\nIDE DATA\\A.IDE\nIPL DATA\\NEW.IPL\n";
    QTest::newRow("empty list") << ""
                                << "IPL DATA\\NEW.IPL\n";
}

void TestSaveFiles::insertFile()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(DataList::insertFile(text, "IPL ", ".IPL", "DATA/NEW.IPL"), expected);
}

void TestSaveFiles::deleteDropsOnlyItsLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("only the whole name") << "DATA/MAPS/LA/LAE.IDE"
                                         << "IDE DATA\\MAPS\\LA\\LAE2.IDE\nIDE "
                                            "DATA\\MAPS\\XLAE.IDE\nIPL DATA\\MAPS\\LA\\LAE.IDE\n";
    QTest::newRow("a name that names no file drops nothing")
        << "DATA/MAPS/LAE.IDE"
        << "IDE DATA\\MAPS\\LA\\LAE.IDE\nIDE DATA\\MAPS\\LA\\LAE2.IDE\n"
           "IDE DATA\\MAPS\\XLAE.IDE\nIPL DATA\\MAPS\\LA\\LAE.IDE\n";
}

// Deleting an IDE file drops its own line from the data list, and no line of a file whose
// name only contains its name, nor an IPL line.
void TestSaveFiles::deleteDropsOnlyItsLines()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TempGame game;
    auto data = load(game, "IDE DATA\\MAPS\\LA\\LAE.IDE\nIDE DATA\\MAPS\\LA\\LAE2.IDE\n"
                           "IDE DATA\\MAPS\\XLAE.IDE\nIPL DATA\\MAPS\\LA\\LAE.IDE\n");
    QVERIFY(data);
    StderrCapture err;
    data->deleteIDE(name);
    QCOMPARE(data->dataListText, expected);
}

void TestSaveFiles::newIPLNamesAndNumbers()
{
    TempGame game;
    game.write("data/maps/a.ipl", "inst\n1, a, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                                  "2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\nend\n");
    auto data = load(game, "IPL DATA\\MAPS\\A.IPL\n");
    QVERIFY(data);
    CIPLFile *first = data->ipls[0].get();
    // A file holding more uids than the spacing between bases.
    first->nextUid = 25000;
    QVERIFY(data->newIPL("data/maps/new.ipl"));
    CIPLFile *made = data->ipls[1].get();
    QCOMPARE(made->name, QString("DATA/MAPS/new.IPL"));
    QCOMPARE(made->uidBase, 25000);
    QCOMPARE(made->nextUid, 25000);
    QVERIFY(made->modified && made->visible);
    QVERIFY(QFileInfo::exists(game.file("data/maps/new.IPL")));
    QVERIFY(data->dataListChanged);
    QCOMPARE(data->dataListText, QString("IPL DATA\\MAPS\\new.IPL\nIPL DATA\\MAPS\\A.IPL\n"));

    first->nextUid = 2;
    QVERIFY(data->newIPL("data/maps/other.ipl"));
    QCOMPARE(data->ipls[2]->uidBase, 35000); // largest base plus 10000
}

void TestSaveFiles::uidsNeverGivenTwice()
{
    TempGame game;
    game.write("data/maps/a.ipl", "inst\n1, a, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                                  "2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\nend\n");
    game.write("data/maps/b.ipl", "inst\n3, c, 0, 0, 0, 0, 0, 0, 0, 1, -1\nend\n");
    auto data = load(game, "IPL DATA\\MAPS\\A.IPL\nIPL DATA\\MAPS\\B.IPL\n");
    QVERIFY(data);
    CIPLFile *a = data->ipls[0].get();
    CIPLFile *b = data->ipls[1].get();
    QCOMPARE(b->uidBase, 10002);
    QSet<int> given;
    for (const auto &ipl : data->ipls)
        for (const TIPLInstance &p : ipl->instances)
            given.insert(p.uid);
    auto add = [&](CIPLFile *file) {
        const int uid = file->instances[file->addInstance()].uid;
        QVERIFY2(!given.contains(uid), qPrintable(QString::number(uid)));
        given.insert(uid);
    };

    // The last file has given more uids than the spacing between bases: the new file's numbers
    // lie above them, and the last file's next placement does not take the new file's first uid.
    b->nextUid = 25000;
    QVERIFY(data->newIPL("data/maps/c.ipl"));
    CIPLFile *c = data->ipls[2].get();
    QCOMPARE(c->uidBase, 25000);
    add(b);
    add(c);
    add(b);
    // A file whose numbers run into the next file's goes on above every uid given.
    a->nextUid = 10001;
    add(a);
    add(a);
    add(c);
    add(a);
    QVERIFY(data->newIPL("data/maps/d.ipl"));
    add(data->ipls[3].get());
    add(a);
    add(b);
    QCOMPARE(given.size(), 3 + 10);
}

void TestSaveFiles::newFileUnderLiveNameRefused()
{
    TempGame game;
    game.write("data/maps/a.ide", "objs\nend\n");
    auto data = load(game, "IDE DATA\\MAPS\\A.IDE\n");
    QVERIFY(data);
    const QByteArray before = game.read("data/maps/a.ide");
    StderrCapture err;
    QVERIFY(!data->newIDE("data\\maps\\a.ide"));
    QVERIFY(err.text().contains("already"));
    QCOMPARE(int(data->ides.size()), 1);
    QCOMPARE(game.read("data/maps/a.ide"), before);
    QVERIFY(!data->dataListChanged);

    // Once deleted, the name is free again.
    QVERIFY(data->deleteIDE("DATA\\MAPS\\A.IDE"));
    QVERIFY(data->newIDE("DATA\\MAPS\\A.IDE"));
    QCOMPARE(int(data->ides.size()), 2);
}

void TestSaveFiles::newFileThatCannotBeWrittenRefused()
{
    TempGame game;
    auto data = load(game, "IPL DATA\\A.IPL\n");
    QVERIFY(data);
    StderrCapture err;
    QVERIFY(!data->newIPL("data/nofolder/new.ipl")); // its folder does not exist
    QVERIFY(!data->newIDE("data\\nofolder\\new.ide"));
    QVERIFY(err.text().contains("Could not create"));
    QCOMPARE(int(data->ipls.size()), 1);
    QVERIFY(data->ides.empty());
    QVERIFY(!data->dataListChanged);
}

void TestSaveFiles::newFileOutsideFolderRefused()
{
    TempGame game;
    auto data = load(game, "");
    QVERIFY(data);
    StderrCapture err;
    QVERIFY(!data->newIPL("../escape.ipl"));
    QVERIFY(!data->newIDE("..\\escape.ide"));
    err.text();
    QVERIFY(data->ipls.empty() && data->ides.empty());
    QVERIFY(!QFileInfo::exists(game.path() + "/../escape.IPL"));
}

void TestSaveFiles::deleteAndSave()
{
    TempGame game;
    game.write("data/maps/a.ipl", "inst\nend\n");
    auto data =
        load(game, "IDE DATA\\MAPS\\B.IDE\nIPL DATA\\MAPS\\A.IPL\nIPL DATA\\MAPS\\XA.IPL\n");
    QVERIFY(data);
    QVERIFY(!data->deleteIPL("DATA/MAPS/NONE.IPL"));
    QVERIFY(!data->dataListChanged);
    QVERIFY(data->deleteIPL("DATA/MAPS/A.IPL"));
    QVERIFY(data->ipls[0]->deleted && !data->ipls[0]->visible);
    StderrCapture err;
    QVERIFY(data->deleteIDE("DATA/MAPS/B.IDE"));
    QCOMPARE(err.text(), QString("DATA\\MAPS\\B.IDE\n"));
    QCOMPARE(data->dataListText, QString("IPL DATA\\MAPS\\XA.IPL\n"));

    QVERIFY(data->saveAll());
    QVERIFY(data->saveFailures.isEmpty());
    QVERIFY(!data->dataListChanged);
    QCOMPARE(game.read("data/gta.dat"), QByteArray("IPL DATA\\MAPS\\XA.IPL\n"));
    QVERIFY(!QFileInfo::exists(game.file("data/maps/a.ipl")));
    QVERIFY(!QFileInfo::exists(game.file("data/maps/b.ide")));
    QCOMPARE(int(data->ipls.size()), 2); // deleted files stay listed
}

void TestSaveFiles::deletedFileNeverWritten()
{
    TempGame game;
    game.write("data/maps/a.ide", "objs\n1, a, t, 10, 0\nend\n");
    auto data = load(game, "IDE DATA\\MAPS\\A.IDE\n");
    QVERIFY(data);
    CIDEFile &a = *data->ides[0];
    a.modified = true;
    StderrCapture err;
    QVERIFY(data->deleteIDE(&a));
    QVERIFY(!data->deleteIDE(&a));
    QVERIFY(data->saveAll());
    QVERIFY(!QFileInfo::exists(game.file("data/maps/a.ide")));
    QVERIFY(!a.modified);
    // Marked again after it went, as a window still holding one of its definitions would: the
    // save neither writes it back nor fails.
    a.modified = true;
    QVERIFY(data->saveAll());
    QVERIFY(data->saveFailures.isEmpty());
    QVERIFY(!a.modified);
    QVERIFY(!QFileInfo::exists(game.file("data/maps/a.ide")));
    // Nor does a lookup by id reach it.
    QCOMPARE(data->findIDEById(1), nullptr);
    err.text();
}

void TestSaveFiles::fileNamedTwiceIsOneFile_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("the same line twice") << QByteArray("DATA\\MAPS\\A");
    QTest::newRow("other letters and slashes") << QByteArray("data/maps/a");
}

// A data list that names one IDE file and one IPL file twice: each is one file of the registry,
// edits made through either listing all reach the disk, and deleting the file drops both lines.
void TestSaveFiles::fileNamedTwiceIsOneFile()
{
    QFETCH(QByteArray, second);
    TempGame game;
    game.write("data/maps/a.ide", "objs\n1, one, t, 10, 0\n2, two, t, 20, 0\nend\n");
    game.write("data/maps/a.ipl", "inst\n1, one, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                                  "2, two, 0, 0, 0, 0, 0, 0, 0, 1, -1\nend\n");
    const QByteArray list = "IDE DATA\\MAPS\\A.IDE\nIDE " + second +
                            ".IDE\nIDE DATA\\MAPS\\B.IDE\n"
                            "IPL DATA\\MAPS\\A.IPL\nIPL " +
                            second + ".IPL\n";
    game.write("data/maps/b.ide", "objs\n3, three, t, 30, 0\nend\n");
    auto data = load(game, list);
    QVERIFY(data);
    QCOMPARE(int(data->ides.size()), 2);
    QCOMPARE(int(data->ipls.size()), 1);
    QCOMPARE(data->dataListText.toLatin1(), list);
    // Each placement once, linked to its one definition.
    QCOMPARE(data->ipls[0]->instances.size(), 2);
    QCOMPARE(data->ipls[0]->instances[1].definition, &data->ides[0]->objects[1]);

    // One edit through the first listing's file, one through the last's.
    data->ides.front()->objects[0].drawDistance = 11;
    data->ides.front()->modified = true;
    data->ides[data->ides.size() - 2]->objects[1].drawDistance = 22;
    data->ides[data->ides.size() - 2]->modified = true;
    data->ipls.front()->instances[0].x = 5;
    data->ipls.front()->markMoved(data->ipls.front()->instances[0]);
    data->ipls.back()->instances[1].y = 6;
    data->ipls.back()->markMoved(data->ipls.back()->instances[1]);
    QVERIFY(data->saveAll());
    QCOMPARE(game.read("data/maps/a.ide"),
             QByteArray("objs\n1, one, t, 11, 0\n2, two, t, 22, 0\nend\n"));
    QCOMPARE(game.read("data/maps/a.ipl"), QByteArray("inst\n1, one, 0, 5, 0, 0, 0, 0, 0, 1, -1\n"
                                                      "2, two, 0, 0, 6, 0, 0, 0, 0, 1, -1\nend\n"));
    // The list keeps both lines while the file is there.
    QCOMPARE(game.read("data/gta.dat"), list);

    // Deleting the file: it is gone from the disk, so neither of its lines may stay.
    StderrCapture err;
    QVERIFY(data->deleteIDE(data->ides.front().get()));
    QVERIFY(data->deleteIPL("DATA/MAPS/A.IPL"));
    QCOMPARE(data->dataListText, QString("IDE DATA\\MAPS\\B.IDE\n"));
    QVERIFY(data->saveAll());
    err.text();
    QVERIFY(!QFileInfo::exists(game.file("data/maps/a.ide")));
    QVERIFY(!QFileInfo::exists(game.file("data/maps/a.ipl")));
    QCOMPARE(game.read("data/gta.dat"), QByteArray("IDE DATA\\MAPS\\B.IDE\n"));
    // Another spelling of a live file is that file: it is not made again over it.
    QVERIFY(!data->newIDE("data/maps/./b.ide"));
    QCOMPARE(game.read("data/maps/b.ide"), QByteArray("objs\n3, three, t, 30, 0\nend\n"));
}

void TestSaveFiles::readsBackAsHeld_data()
{
    QTest::addColumn<bool>("definitions");
    QTest::addColumn<int>("game");
    QTest::addColumn<QByteArray>("text");
    // Each edit is followed by a save and a fresh read of the file, which finds the records
    // written out for that edit; after the last one the file is `saved`.
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QList<QStringList>>("reads");
    QTest::addColumn<QByteArray>("saved");

    // Turns are made with the editor's degree factor, 3.14159 / 180.
    QTest::newRow("VC line without scale, turned")
        << false << 2 << QByteArray("inst\n1234, foo, 0, 1.5, 2, 3\nend\n")
        << QStringList{"turn 0 90"}
        << QList<QStringList>{{"1234, foo, 0, 1.5, 2, 3, 1, 1, 1, 0, 0, 0.7071063, 0.70710725"}}
        << QByteArray("inst\n1234, foo, 0, 1.5, 2, 3, 1, 1, 1, 0, 0, 0.7071063, 0.70710725\nend\n");
    QTest::newRow("III line without scale, turned")
        << false << 1 << QByteArray("inst\n1234, foo, 1.5, 2, 3\nend\n")
        << QStringList{"turn 0 45", "move 0 z 1"}
        << QList<QStringList>{{"1234, foo, 1.5, 2, 3, 1, 1, 1, 0, 0, 0.38268313, 0.9238797"},
                              {"1234, foo, 1.5, 2, 4, 1, 1, 1, 0, 0, 0.38268313, 0.9238797"}}
        << QByteArray("inst\n1234, foo, 1.5, 2, 4, 1, 1, 1, 0, 0, 0.38268313, 0.9238797\nend\n");
    QTest::newRow("VC line too short once moved")
        << false << 2 << QByteArray("inst\n1,a,0,-1e-10\nend\n") << QStringList{"move 0 x 1"}
        << QList<QStringList>{{"1, a, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1"}}
        << QByteArray("inst\n1, a, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1\nend\n");
    QTest::newRow("SA last line ends in a bare CR")
        << false << 3
        << QByteArray("inst\n1, a, 0, 0, 0, 0, 0, 0, 0, 1, 2\n2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                      "3, alod, 0, 0, 0, 0, 0, 0, 0, 1, -1\r")
        << QStringList{"add 4 new 1 2 3", "move 1 x 1"}
        << QList<QStringList>{{"1, a, 0, 0, 0, 0, 0, 0, 0, 1, 2",
                               "2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1",
                               "3, alod, 0, 0, 0, 0, 0, 0, 0, 1, -1",
                               "4, new, 0, 1, 2, 3, 0, 0, 0, 1, -1"},
                              {"1, a, 0, 0, 0, 0, 0, 0, 0, 1, 2",
                               "2, b, 0, 1, 0, 0, 0, 0, 0, 1, -1",
                               "3, alod, 0, 0, 0, 0, 0, 0, 0, 1, -1",
                               "4, new, 0, 1, 2, 3, 0, 0, 0, 1, -1"}}
        << QByteArray("inst\n1, a, 0, 0, 0, 0, 0, 0, 0, 1, 2\n2, b, 0, 1, 0, 0, 0, 0, 0, 1, -1\n"
                      "3, alod, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\r\n"
                      "4, new, 0, 1, 2, 3, 0, 0, 0, 1, -1\n");
    QTest::newRow("VC last line of ten characters with its bare CR")
        << false << 2 << QByteArray("inst\n1,a,0,1,2\r") << QStringList{"add 5 box 1 2 3"}
        << QList<QStringList>{{"1, a, 0, 1, 2, 0, 1, 1, 1, 0, 0, 0, 1",
                               "5, box, 0, 1, 2, 3, 1, 1, 1, 0, 0, 0, 1"}}
        << QByteArray("inst\n1,a,0,1,2\r\r\n5, box, 0, 1, 2, 3, 1, 1, 1, 0, 0, 0, 1\n");
    const QString a = "1, a, 0, 1, 2, 3, 0, 0, 0, 1, ",
                  alod = "3, alod, 0, 0, 0, 0, 0, 0, 0, 1, -1";
    QTest::newRow("SA copies, removals and LODs")
        << false << 3
        << QByteArray("# map\r\ninst\r\n1, a, 0, 1, 2, 3, 0, 0, 0, 1, 2\r\n"
                      "2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\n3, alod, 0, 0, 0, 0, 0, 0, 0, 1, -1\r\n"
                      "end\r\n")
        << QStringList{"copy 0", "remove 1", "lod -1 0", "retype 0 9 other", "interior 1 13"}
        << QList<QStringList>{{a + "2", "2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1", alod, a + "2"},
                              {a + "1", alod, a + "1"},
                              {a + "1", alod, a + "0"},
                              {"9, other, 0, 1, 2, 3, 0, 0, 0, 1, 1", alod, a + "0"},
                              {"9, other, 0, 1, 2, 3, 0, 0, 0, 1, 1",
                               "3, alod, 13, 0, 0, 0, 0, 0, 0, 1, -1", a + "0"}}
        << QByteArray("# map\r\ninst\r\n9, other, 0, 1, 2, 3, 0, 0, 0, 1, 1\r\n"
                      "3, alod, 13, 0, 0, 0, 0, 0, 0, 1, -1\r\n1, a, 0, 1, 2, 3, 0, 0, 0, 1, 0\r\n"
                      "end\r\n");
    QTest::newRow("SA file without an inst section")
        << false << 3 << QByteArray("cull\n1, 2, 3\nend") << QStringList{"add 7 box 1 2 3"}
        << QList<QStringList>{{"7, box, 0, 1, 2, 3, 0, 0, 0, 1, -1"}}
        << QByteArray("cull\n1, 2, 3\nend\ninst\n7, box, 0, 1, 2, 3, 0, 0, 0, 1, -1\nend\n");

    QTest::newRow("VC fraction draw distance")
        << true << 2 << QByteArray("objs\n4170, nbmiamiland048, nbeachgen, 1, 149.5, 0\nend\n")
        << QStringList{"flags 0 4", "distance 0 150"}
        << QList<QStringList>{{"objs 4170, nbmiamiland048, nbeachgen, 1, 149, 4"},
                              {"objs 4170, nbmiamiland048, nbeachgen, 1, 150, 4"}}
        << QByteArray("objs\n4170, nbmiamiland048, nbeachgen, 1, 150, 4\nend\n");
    // Lowered to 1, the second definition's line loses its second distance; memory keeps it.
    QTest::newRow("VC object count raised and lowered")
        << true << 2 << QByteArray("objs\n1, a, b, 1, 100, 0\n2, c, d, 2, 100, 200\nend\n")
        << QStringList{"count 0 2", "count 1 1", "flags 1 3", "count 1 3"}
        << QList<QStringList>{{"objs 1, a, b, 2, 100, 100, 0", "objs 2, c, d, 2, 100, 200, 0"},
                              {"objs 1, a, b, 2, 100, 100, 0", "objs 2, c, d, 1, 100, 0"},
                              {"objs 1, a, b, 2, 100, 100, 0", "objs 2, c, d, 1, 100, 3"},
                              {"objs 1, a, b, 2, 100, 100, 0", "objs 2, c, d, 3, 100, 200, 100, 3"}}
        << QByteArray("objs\n1, a, b, 2, 100, 100, 0\n2, c, d, 3, 100, 200, 100, 3\nend\n");
    // The earlier definition joins "tobj" after the later one did: it goes before it there.
    QTest::newRow("SA earlier definition given hours after a later one")
        << true << 3 << QByteArray("objs\n1, a, b, 100, 0,\n2, c, d, 1, 100, 0\nend\ntobj\nend\n")
        << QStringList{"hours 1 20 6", "hours 0 5 6"}
        << QList<QStringList>{{"objs 1, a, b, 1, 100, 0", "tobj 2, c, d, 1, 100, 0, 20, 6"},
                              {"tobj 1, a, b, 1, 100, 0, 5, 6", "tobj 2, c, d, 1, 100, 0, 20, 6"}}
        << QByteArray("objs\nend\ntobj\n1, a, b, 100, 0, 5, 6,\n2, c, d, 1, 100, 0, 20, 6\nend\n");
    // A San Andreas line of five fields has no count column: a count of 2 needs the longer form.
    QTest::newRow("SA count raised, last line ends in a bare CR")
        << true << 3 << QByteArray("objs\n1, a, b, 100, 0\n2, c, d, 100, 0\r")
        << QStringList{"add 3", "count 0 2", "model 1 e"}
        << QList<QStringList>{{"objs 1, a, b, 1, 100, 0", "objs 2, c, d, 1, 100, 0",
                               "objs 3, , , 1, 299, 0"},
                              {"objs 1, a, b, 2, 100, 0", "objs 2, c, d, 1, 100, 0",
                               "objs 3, , , 1, 299, 0"},
                              {"objs 1, a, b, 2, 100, 0", "objs 2, e, d, 1, 100, 0",
                               "objs 3, , , 1, 299, 0"}}
        << QByteArray("objs\n1, a, b, 2, 100, 0\n2, e, d, 100, 0\r\r\n3, , , 299, 0\n");
    // The line given hours ends in a bare CR when it goes to "tobj", so the reader finds it
    // without; the second save must still know that line for the definition's own, and leave it
    // where it is rather than move it past a comment.
    QTest::newRow("VC second save after a line was read back otherwise than written")
        << true << 2
        << QByteArray("tobj\n# first\n2, t, x, 1, 100, 0, 1, 2\n# second\n"
                      "3, u, x, 1, 100, 0, 1, 2\nend\nobjs\n1, a, b, 1, 100, 0, 0\r")
        << QStringList{"hours 0 5 6", "remove 1"}
        << QList<QStringList>{{"tobj 1, a, b, 1, 100, 0, 5, 6", "tobj 2, t, x, 1, 100, 0, 1, 2",
                               "tobj 3, u, x, 1, 100, 0, 1, 2"},
                              {"tobj 1, a, b, 1, 100, 0, 5, 6", "tobj 3, u, x, 1, 100, 0, 1, 2"}}
        << QByteArray("tobj\n# first\n1, a, b, 1, 100, 0, 5, 6, 0\r\n# second\n"
                      "3, u, x, 1, 100, 0, 1, 2\nend\nobjs\n");
    // A space beside a number that the number reader does not take (0xA0, no-break space) is
    // no spacing for the writer either: the fields after it are not spaced with it.
    QTest::newRow("VC count of 290 and a no-break space, flags raised")
        << true << 2 << QByteArray("objs\n1, m, t, 290,\xA0 4\nend\n") << QStringList{"flags 0 1"}
        << QList<QStringList>{{"objs 1, m, t, 34, 0, 1"}}
        << QByteArray("objs\n1, m, t, 290,\xA0 4,1\nend\n");
    QTest::newRow("VC id -5 and a no-break space, flags raised")
        << true << 2 << QByteArray("objs\n-5, m, t, 1,\xA0 4\nend\n") << QStringList{"flags 0 1"}
        << QList<QStringList>{{"objs 4294967291, m, t, 1, 0, 1"}}
        << QByteArray("objs\n-5, m, t, 1,\xA0 4,1\nend\n");
}

template <typename File>
static void checkReadsBackAsHeld(const TempGame &game, const QString &name, int kind,
                                 const QStringList &edits, const QList<QStringList> &reads,
                                 const QByteArray &saved,
                                 const std::function<bool(File &, const QString &)> &edit)
{
    auto open = [&] {
        auto file = std::make_unique<File>(game.path(), name, nullptr, kind);
        StderrCapture err;
        file->read();
        return file;
    };
    QCOMPARE(reads.size(), edits.size());
    auto file = open();
    for (int i = 0; i < edits.size(); ++i) {
        QVERIFY2(edit(*file, edits.at(i)), qPrintable(edits.at(i)));
        QVERIFY(file->save());
        QCOMPARE(readRecords(*open()), reads.at(i));
    }
    QCOMPARE(game.read(name), saved);
}

// Edits saved and read again, one after the other in one run: every record reads back as
// written out, in its place, and every line that was not edited keeps its text.
void TestSaveFiles::readsBackAsHeld()
{
    QFETCH(bool, definitions);
    QFETCH(int, game);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, edits);
    QFETCH(QList<QStringList>, reads);
    QFETCH(QByteArray, saved);
    TempGame folder;
    const QString name = definitions ? "data/x.ide" : "data/x.ipl";
    folder.write(name, text);
    if (definitions) {
        struct File : CIDEFile
        {
            File(const QString &folder, const QString &name, QVector<CIMGArchive *> *, int game)
                : CIDEFile(folder, name, nullptr, game, nullptr)
            {
            }
        };
        checkReadsBackAsHeld<File>(folder, name, game, edits, reads, saved,
                                   [](File &f, const QString &e) { return editDefinitions(f, e); });
    } else {
        checkReadsBackAsHeld<CIPLFile>(folder, name, game, edits, reads, saved, editPlacements);
    }
}

void TestSaveFiles::recreatedFileSurvivesSave()
{
    TempGame game;
    game.write("data/maps/a.ipl", "inst\nend\n");
    auto data = load(game, "IPL DATA\\MAPS\\A.IPL\n");
    QVERIFY(data);
    QVERIFY(data->deleteIPL("DATA/MAPS/A.IPL"));
    QVERIFY(data->saveAll());
    QVERIFY(!QFileInfo::exists(game.file("data/maps/a.ipl")));
    QVERIFY(data->newIPL("DATA/MAPS/A.IPL"));
    QVERIFY(data->saveAll());
    QVERIFY(data->saveAll());
    QVERIFY(QFileInfo::exists(game.file("data/maps/A.IPL")));

    // Deleted and made again before any save: the new file is what the disk keeps.
    QVERIFY(data->newIDE("DATA\\MAPS\\C.IDE"));
    QVERIFY(data->deleteIDE("DATA\\MAPS\\C.IDE"));
    QVERIFY(data->newIDE("DATA\\MAPS\\C.IDE"));
    StderrCapture err;
    QVERIFY(data->saveAll());
    QVERIFY(data->saveAll());
    err.text();
    QVERIFY(QFileInfo::exists(game.file("data/maps/C.IDE")));
}

void TestSaveFiles::failedSaveKeepsMarks()
{
    TempGame game;
    game.write("data/maps/a.ipl", "inst\nend\n");
    auto data = load(game, "IPL DATA\\MAPS\\A.IPL\n");
    QVERIFY(data);
    QVERIFY(data->newIPL("DATA/MAPS/B.IPL"));
    data->ipls[0]->modified = true;
    const QByteArray listBefore = game.read("data/gta.dat");
    const QByteArray fileBefore = game.read("data/maps/a.ipl");

    StderrCapture err;
    GameFiles::failWritesForTesting(true);
    const bool saved = data->saveAll();
    GameFiles::failWritesForTesting(false);
    err.text();
    QVERIFY(!saved);
    QVERIFY(data->saveFailures.contains("data/gta.dat"));
    QVERIFY(data->saveFailures.contains("DATA/MAPS/A.IPL"));
    QVERIFY(data->dataListChanged);
    QVERIFY(data->ipls[0]->modified && data->ipls[1]->modified);
    QCOMPARE(game.read("data/gta.dat"), listBefore);
    QCOMPARE(game.read("data/maps/a.ipl"), fileBefore);

    QVERIFY(data->saveAll());
    QVERIFY(!data->dataListChanged && !data->ipls[0]->modified);
}

void TestSaveFiles::dataListKeepsLineEndings()
{
    TempGame game;
    game.write("data/maps/a.ipl", "inst\nend\n");
    auto data = load(game, "IMG X.IMG\r\nIPL DATA\\MAPS\\A.IPL\r\n");
    QVERIFY(data);
    QVERIFY(data->newIPL("DATA/MAPS/B.IPL"));
    QVERIFY(data->saveAll());
    QCOMPARE(game.read("data/gta.dat"),
             QByteArray("IMG X.IMG\r\nIPL DATA\\MAPS\\B.IPL\r\nIPL DATA\\MAPS\\A.IPL\r\n"));
    // Made and deleted again: the list is as it was, without an empty line per edit.
    QVERIFY(data->newIDE("DATA\\MAPS\\C.IDE"));
    QVERIFY(data->deleteIDE("DATA\\MAPS\\C.IDE"));
    QVERIFY(data->deleteIPL("DATA/MAPS/B.IPL"));
    StderrCapture err;
    QVERIFY(data->saveAll());
    err.text();
    QCOMPARE(game.read("data/gta.dat"), QByteArray("IMG X.IMG\r\nIPL DATA\\MAPS\\A.IPL\r\n"));
}

TOLVANE_TEST_MAIN(TestSaveFiles)
#include "tst_savefiles.moc"
