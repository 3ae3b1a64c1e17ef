#include "datalist.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "idefile.h"
#include "imgarchive.h"
#include "imgwriter.h"
#include "iplfile.h"
#include "testmain.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

QStringList idesOf(const CGameData &data)
{
    QStringList names;
    for (const auto &ide : data.ides)
        names << ide->name;
    return names;
}

QStringList iplsOf(const CGameData &data)
{
    QStringList names;
    for (const auto &ipl : data.ipls)
        names << ipl->name;
    return names;
}

QStringList archivesOf(const CGameData &data, const QString &folder)
{
    QStringList bases;
    for (const CIMGArchive *a : *data.archives)
        bases << a->basePath.mid(folder.size() + 1);
    return bases;
}

void writeArchive(const TempGame &game, const QString &relative)
{
    game.write(relative, ImgWriter::version2({}));
}

// Every IDE and IPL line of a data list, as the loader would name the file.
QStringList namedFiles(const QString &dataList, const QString &kind)
{
    QFile f(dataList);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList names;
    for (const QString &line : QString::fromLatin1(f.readAll()).split('\n')) {
        if (line.contains('#') || !line.contains(kind + " ")) continue;
        if (kind == "IPL" && (line.size() <= 4 || line.contains(".ZON"))) continue;
        const QString name = QString(line).remove(kind + " ");
        // A file the list names twice is one file of the registry.
        if (!names.contains(name)) names << name;
    }
    return names;
}

} // namespace

class TestGameData : public QObject
{
    Q_OBJECT
private slots:
    void passesOverTheDataList();
    void archiveSearchOrder_data();
    void archiveSearchOrder();
    void missingArchivesNamed_data();
    void missingArchivesNamed();
    void uidBasesAdvancePerFile();
    void missingDataList_data();
    void missingDataList();
    void realDataListsResolve_data();
    void realDataListsResolve();
};

void TestGameData::passesOverTheDataList()
{
    TempGame game;
    writeArchive(game, "models/gta3.img");
    writeArchive(game, "models/gta_int.img");
    game.write("data/gta3.dat", "# IDE DATA\\COMMENTED.IDE\n"
                                "IMG MODELS\\GTA_INT.IMG\n"
                                "IDE DATA\\A.IDE # trailing comment\n"
                                "IDE DATA\\MAPS\\B.IDE\n"
                                "IDE \n"
                                "IPL DATA\\MAP.ZON\n"
                                "IPL \n"
                                "IPL DATA\\MAPS\\C.IPL\n"
                                "IDE IPL DATA\\BOTH\n"
                                "\n");
    CGameData data(game.path(), 1);
    StderrCapture err;
    QVERIFY(data.load());
    const QString log = err.text();

    QCOMPARE(idesOf(data), QStringList({"DATA\\MAPS\\B.IDE", "", "IPL DATA\\BOTH"}));
    // The IPL reader stores its name in slash form.
    QCOMPARE(iplsOf(data), QStringList({"DATA/MAPS/C.IPL", "IDE DATA/BOTH"}));
    // The archive line names MODELS/GTA_INT; the disk has models/gta_int.img.
    QCOMPARE(archivesOf(data, game.path()), QStringList({"models/gta3", "MODELS/GTA_INT"}));
    QVERIFY(log.contains(game.path() + "/MODELS/GTA_INT\n"));
    QVERIFY(log.contains("Read IDE's\n"));
    QVERIFY(data.dataListText.startsWith("# IDE DATA\\COMMENTED.IDE\n"));
    QCOMPARE(data.findIDE("DATA\\MAPS\\B.IDE"), data.ides[0].get());
    QCOMPARE(data.findIDE("data\\maps\\b.ide"), nullptr);
    QCOMPARE(data.findIPL("IDE DATA/BOTH"), data.ipls[1].get());
    QVERIFY(!data.dataListChanged);
}

void TestGameData::archiveSearchOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("dataList");
    QTest::addColumn<QStringList>("expected");
    // "CDIMAGE" lines name archives too, taken in the data list's order with the "IMG" lines.
    const QStringList sa = {"models/gta3", "models/gta_int", "models/player", "MODELS/BTTF",
                            "models/extra"};
    QTest::newRow("San Andreas") << 3 << "data/gta.dat" << sa;
    QTest::newRow("GTA III") << 1 << "data/gta3.dat"
                             << QStringList({"models/gta3", "MODELS/BTTF", "models/extra"});
    QTest::newRow("Vice City") << 2 << "data/gta_vc.dat"
                               << QStringList({"models/gta3", "MODELS/BTTF", "models/extra"});
}

void TestGameData::archiveSearchOrder()
{
    QFETCH(int, kind);
    QFETCH(QString, dataList);
    QFETCH(QStringList, expected);
    TempGame game;
    for (const char *name : {"gta3", "gta_int", "player", "extra", "bttf"})
        writeArchive(game, QString("models/%1.img").arg(name));
    game.write(dataList,
               "CDIMAGE MODELS\\BTTF.IMG\nIMG models\\extra.img\n#CDIMAGE MODELS\\NO.IMG\n");
    CGameData data(game.path(), kind);
    StderrCapture err;
    QVERIFY(data.load());
    QCOMPARE(archivesOf(data, game.path()), expected);
}

void TestGameData::missingArchivesNamed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("missing");
    const QStringList all = {"models/gta3.img", "models/gta_int.img", "models/player.img",
                             "models/bttf.img", "models/extra.img"};
    QTest::newRow("all there") << 3 << all << QStringList();
    QTest::newRow("named by the data list") << 2 << QStringList({"models/gta3.img"})
                                            << QStringList({"MODELS/BTTF.IMG", "models/extra.img"});
    QTest::newRow("default archive") << 1 << QStringList({"models/bttf.img", "models/extra.img"})
                                     << QStringList({"models/gta3.img"});
    QTest::newRow("San Andreas defaults")
        << 3 << QStringList({"models/gta3.img", "models/bttf.img", "models/extra.img"})
        << QStringList({"models/gta_int.img", "models/player.img"});
}

void TestGameData::missingArchivesNamed()
{
    QFETCH(int, kind);
    QFETCH(QStringList, present);
    QFETCH(QStringList, missing);
    TempGame game;
    for (const QString &archive : present)
        writeArchive(game, archive);
    // extra.img is named twice and told once.
    game.write(DataList::relativePath(kind),
               "CDIMAGE MODELS\\BTTF.IMG\nIMG models\\extra.img\nIMG models\\extra.img\n"
               "IDE DATA\\A.IDE\nIPL DATA\\B.IPL\n");
    game.write("data/a.ide", "objs\n7, box, tex, 100, 0\nend\n");
    game.write("data/b.ipl", kind == 3 ? "inst\n7, box, 0, 0, 0, 0, 0, 0, 0, 1, -1\nend\n"
                                       : "inst\n7, box, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1\nend\n");
    CGameData data(game.path(), kind);
    StderrCapture err;
    QVERIFY(data.load());
    const QString log = err.text();
    QCOMPARE(data.missingArchives, missing);
    // The rest loads as before, and the lines on the error stream stay.
    QCOMPARE(log.count("Cannot Open image File\n") > 0, !missing.isEmpty());
    QCOMPARE(int(data.ipls.size()), 1);
    QCOMPARE(data.ipls[0]->instances.size(), 1);
    QVERIFY(data.ipls[0]->instances[0].definition);
}

void TestGameData::uidBasesAdvancePerFile()
{
    // Files that cannot be opened use no uid but still take a base.
    TempGame game;
    game.write("data/gta.dat", "IPL DATA\\ONE.IPL\nIPL DATA\\TWO.IPL\nIPL DATA\\THREE.IPL\n");
    CGameData data(game.path(), 3);
    StderrCapture err;
    QVERIFY(data.load());
    QCOMPARE(int(data.ipls.size()), 3);
    QCOMPARE(data.ipls[0]->uidBase, 0);
    QCOMPARE(data.ipls[1]->uidBase, 10000);
    QCOMPARE(data.ipls[2]->uidBase, 20000);
}

void TestGameData::missingDataList_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("GTA III") << 1;
    QTest::newRow("Vice City") << 2;
    QTest::newRow("San Andreas") << 3;
}

void TestGameData::missingDataList()
{
    QFETCH(int, kind);
    TempGame game;
    CGameData data(game.path(), kind);
    DialogDriver driver;
    driver.clickButton("OK");
    StderrCapture err;
    QVERIFY(!data.load());
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].title, QString("Error"));
    QCOMPARE(driver.seen[0].text, QString("Could not find gta3.dat file"));
    QVERIFY(data.ides.empty() && data.ipls.empty());
    QVERIFY(data.archives && data.mapCache);
}

void TestGameData::realDataListsResolve_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("dataList");
    // Their large archives were not copied.
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("San Andreas") << "sa" << 3 << "data/gta.dat"
                                 << QStringList({"models/gta3.img", "models/gta_int.img",
                                                 "models/player.img", "MODELS/cr.IMG"});
    QTest::newRow("Vice City") << "vc" << 2 << "data/gta_vc.dat"
                               << QStringList({"models/gta3.img", "MODELS/BTTF.IMG"});
}

void TestGameData::realDataListsResolve()
{
    QFETCH(QString, folder);
    QFETCH(int, kind);
    QFETCH(QString, dataList);
    QFETCH(QStringList, missing);
    const QString root = realDataPath(folder);
    if (root.isEmpty()) QSKIP("real game files not present");

    CGameData data(root, kind);
    StderrCapture err;
    QVERIFY(data.load());
    err.text();
    QCOMPARE(data.missingArchives, missing);
    const QStringList ides = namedFiles(root + "/" + dataList, "IDE");
    const QStringList ipls = namedFiles(root + "/" + dataList, "IPL");
    QVERIFY(!ides.isEmpty() && !ipls.isEmpty());
    QCOMPARE(idesOf(data), ides);
    QCOMPARE(int(data.ipls.size()), ipls.size());
    int exact = 0;
    for (const QString &name : ides + ipls) {
        const QString path = GameFiles::resolve(root, name.trimmed());
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(name));
        if (QFileInfo::exists(root + "/" + QString(name.trimmed()).replace('\\', '/'))) ++exact;
    }
    // The point of the fixture: the lists' spelling differs from the disk.
    QVERIFY(exact < (ides.size() + ipls.size()) / 2);
}

TOLVANE_TEST_MAIN(TestGameData)
#include "tst_gamedata.moc"
