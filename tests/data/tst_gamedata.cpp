/*
 * Tests how CGameData loads a game folder: the data list of each game kind (the rows take 1, 2 and
 * 3 for GTA III, Vice City and San Andreas), the IDE and IPL files and IMG archives the list
 * names, and which IDs the game's own lists and the map's definitions hold. Each test writes a
 * small installation into a TempGame, loads it with the error stream captured and compares
 * registry names, archive order, missing archives, uid bases or the answers of idHeld.
 * realDataListsResolve runs on real game lists when they are present and skips otherwise. The
 * helpers at the top turn the loaded registries into plain name lists.
 */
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
#include <QMap>
#include <QRegularExpression>
#include <algorithm>

namespace {

// IDE names in load order, as the loader stored them.
QStringList idesOf(const CGameData &data)
{
    QStringList names;
    for (const auto &ide : data.ides)
        names << ide->name;
    return names;
}

// IPL names in load order, which the IPL reader keeps with forward slashes.
QStringList iplsOf(const CGameData &data)
{
    QStringList names;
    for (const auto &ipl : data.ipls)
        names << ipl->name;
    return names;
}

// Strips the game folder and its slash, so "<folder>/models/gta3" becomes "models/gta3".
QStringList archivesOf(const CGameData &data, const QString &folder)
{
    QStringList bases;
    for (const CIMGArchive *a : *data.archives)
        bases << a->basePath.mid(folder.size() + 1);
    return bases;
}

// An empty version 2 archive, just enough for the loader to open.
void writeArchive(const TempGame &game, const QString &relative)
{
    game.write(relative, ImgWriter::version2({}));
}

// Every IDE and IPL line of a data list, as the loader would name the file.
QStringList namedFiles(const QString &dataList, const QString &kind)
{
    // Builds the expected names on its own, apart from the loader, so the two can be compared; an
    // unreadable list gives an empty result.
    QFile f(dataList);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList names;
    for (const QString &line : QString::fromLatin1(f.readAll()).split('\n')) {
        // A line with a '#' anywhere is dropped whole, and a kind word anywhere in the line
        // counts, so "IDE IPL DATA\BOTH" is both an IDE and an IPL line.
        if (line.contains('#') || !line.contains(kind + " ")) continue;
        // "IPL " alone is 4 characters and names nothing, and zone files are not placement files.
        if (kind == "IPL" && (line.size() <= 4 || line.contains(".ZON"))) continue;
        // remove() takes out every "IPL ", so "IDE IPL DATA\BOTH" becomes "IDE DATA\BOTH", the
        // name the loader gives that line.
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
    void gameListsHoldIds_data();
    void gameListsHoldIds();
    void definitionsHoldIds_data();
    void definitionsHoldIds();
};

// Shows how the loader treats each kind of data list line: comments, trailing comments, empty
// names, zone files and lines carrying both kind words.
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

    // "IDE " gives an IDE named "", and "IDE IPL DATA\BOTH" gives "IPL DATA\BOTH"; the commented
    // line and the line with a trailing comment give no IDE at all.
    QCOMPARE(idesOf(data), QStringList({"DATA\\MAPS\\B.IDE", "", "IPL DATA\\BOTH"}));
    // The IPL reader stores its name in slash form.
    QCOMPARE(iplsOf(data), QStringList({"DATA/MAPS/C.IPL", "IDE DATA/BOTH"}));
    // The archive line names MODELS/GTA_INT; the disk has models/gta_int.img.
    QCOMPARE(archivesOf(data, game.path()), QStringList({"models/gta3", "MODELS/GTA_INT"}));
    // The log names the archive by the spelling the list gave.
    QVERIFY(log.contains(game.path() + "/MODELS/GTA_INT\n"));
    QVERIFY(log.contains("Read IDE's\n"));
    QVERIFY(data.dataListText.startsWith("# IDE DATA\\COMMENTED.IDE\n"));
    // findIDE matches names by exact case.
    QCOMPARE(data.findIDE("DATA\\MAPS\\B.IDE"), data.ides[0].get());
    QCOMPARE(data.findIDE("data\\maps\\b.ide"), nullptr);
    QCOMPARE(data.findIPL("IDE DATA/BOTH"), data.ipls[1].get());
    // Loading alone leaves the data list unchanged.
    QVERIFY(!data.dataListChanged);
}

// San Andreas puts gta_int and player after gta3, ahead of the list's own archives; GTA III and
// Vice City start with gta3 alone. The commented CDIMAGE line adds nothing, and BTTF keeps the
// spelling the list gave it.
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
    // All five archives exist, so only the order is under test.
    for (const char *name : {"gta3", "gta_int", "player", "extra", "bttf"})
        writeArchive(game, QString("models/%1.img").arg(name));
    game.write(dataList,
               "CDIMAGE MODELS\\BTTF.IMG\nIMG models\\extra.img\n#CDIMAGE MODELS\\NO.IMG\n");
    CGameData data(game.path(), kind);
    StderrCapture err;
    QVERIFY(data.load());
    QCOMPARE(archivesOf(data, game.path()), expected);
}

// Each missing archive appears under the spelling it was named by: the defaults in lower case, the
// list's own as written with forward slashes, such as "MODELS/BTTF.IMG".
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
    // A single placement of definition 7, written in the line shape of San Andreas or of the other
    // games.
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
    // The placement still finds its definition while archives are missing.
    QVERIFY(data.ipls[0]->instances[0].definition);
}

// Each IPL line takes the next base in steps of 10000 in list order (0, 10000, 20000), though none
// of the three files exists.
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

// With no data list, load fails after a single "Error" dialog, which the driver answers with OK;
// the registries stay empty, but the archive list and map cache are still created.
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
    // The message names gta3.dat whatever the game kind.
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
    // IDs that the game's own lists give: "id model file".
    QTest::addColumn<QStringList>("gameIds");
    QTest::newRow("San Andreas") << "sa" << 3 << "data/gta.dat"
                                 << QStringList({"models/gta3.img", "models/gta_int.img",
                                                 "models/player.img", "MODELS/cr.IMG"})
                                 << QStringList({"400 landstal DATA\\VEHICLES.IDE",
                                                 "7 male01 DATA\\PEDS.IDE",
                                                 "321 gun_dildo1 DATA\\DEFAULT.IDE"});
    QTest::newRow("Vice City") << "vc" << 2 << "data/gta_vc.dat"
                               << QStringList({"models/gta3.img", "MODELS/BTTF.IMG"})
                               << QStringList(
                                      {"0 null DATA\\DEFAULT.IDE", "7 male01 DATA\\DEFAULT.IDE"});
}

void TestGameData::realDataListsResolve()
{
    QFETCH(QString, folder);
    QFETCH(int, kind);
    QFETCH(QString, dataList);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, gameIds);
    // An empty path means the real files are absent, and the row is skipped.
    const QString root = realDataPath(folder);
    if (root.isEmpty()) QSKIP("real game files not present");

    CGameData data(root, kind);
    StderrCapture err;
    QVERIFY(data.load());
    err.text();
    QCOMPARE(data.missingArchives, missing);
    // The expected names come from namedFiles' own reading of the real list.
    const QStringList ides = namedFiles(root + "/" + dataList, "IDE");
    const QStringList ipls = namedFiles(root + "/" + dataList, "IPL");
    QVERIFY(!ides.isEmpty() && !ipls.isEmpty());
    QCOMPARE(idesOf(data), ides);
    // IPLs are compared by count only, since the loader keeps their names with forward slashes and
    // the list has backslashes.
    QCOMPARE(int(data.ipls.size()), ipls.size());
    int exact = 0;
    for (const QString &name : ides + ipls) {
        // Every name must resolve to a file on disk; exact counts the names whose spelling, with
        // slashes turned, already matches the disk.
        const QString path = GameFiles::resolve(root, name.trimmed());
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(name));
        if (QFileInfo::exists(root + "/" + QString(name.trimmed()).replace('\\', '/'))) ++exact;
    }
    // The point of the fixture: the lists' spelling differs from the disk.
    QVERIFY(exact < (ides.size() + ipls.size()) / 2);
    for (const QString &line : gameIds) {
        // The map is keyed by ID, with the model and the giving file as its value.
        const auto it = data.gameIds.constFind(line.section(' ', 0, 0).toUInt());
        QVERIFY2(it != data.gameIds.constEnd(), qPrintable(line));
        QCOMPARE(it->model + ' ' + it->file, line.section(' ', 1));
    }
}

using TFiles = QMap<QString, QString>;

void TestGameData::gameListsHoldIds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TFiles>("files");
    // "id model file" for each ID held, then the IDs that are not.
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QList<int>>("free");
    // IDs 0, 90 and 258 come from the peds, cars and objs sections; the 2dfx line's 300 is held by
    // no one.
    const QString defaultIde = "peds\n0, null, generic, PLAYER1, STAT_PLAYER, player, 0\nend\n"
                               "cars\n90,\tcar1, \tcar1,\tcar, CAR1\nend\n"
                               "objs\n258, wheel, generic, 1, 20, 0\nend\n"
                               "2dfx\n300, 0, 0, 0, 255, 255, 255, 200, 0\nend\n";
    // Lines starting with '#' are skipped, a TXDP line names no IDE, and spaces around "IDE" and
    // its file are allowed, so only default.ide and extra.ide give IDs and 95 and 96 stay free.
    QTest::newRow("default.dat names the files")
        << 2
        << TFiles{{"data/default.dat", "# the game's own\nIDE DATA\\DEFAULT.IDE\n"
                                       "#IDE DATA\\NOT.IDE\nTXDP DATA\\X.IDE\n"
                                       "  IDE   DATA\\EXTRA.IDE \n"},
                  {"data/default.ide", defaultIde},
                  {"data/not.ide", "cars\n95, not, not, car\nend\n"},
                  {"data/x.ide", "cars\n96, x, x, car\nend\n"},
                  {"data/extra.ide", "weap\n259, colt45, colt45, colt45, 1, 30, 0\nend\n"}}
        << QStringList{"0 null DATA\\DEFAULT.IDE", "90 car1 DATA\\DEFAULT.IDE",
                       "258 wheel DATA\\DEFAULT.IDE", "259 colt45 DATA\\EXTRA.IDE"}
        << QList<int>{95, 96, 300};
    // Without default.dat, GTA III reads default.ide directly.
    QTest::newRow("default.ide without default.dat")
        << 1 << TFiles{{"data/default.ide", defaultIde}}
        << QStringList{"0 null DATA\\DEFAULT.IDE", "90 car1 DATA\\DEFAULT.IDE",
                       "258 wheel DATA\\DEFAULT.IDE"}
        << QList<int>{300};
    // A list long enough that the memory of a text freed before its lines are read goes back to
    // the system at once (a damaged one, or one with a long comment).
    QTest::newRow("a long default.dat")
        << 2
        << TFiles{{"data/default.dat", "#" + QString(17'000'000, 'x') + "\nIDE DATA\\EXTRA.IDE\n"},
                  {"data/extra.ide", "weap\n259, colt45, colt45\nend\n"}}
        << QStringList{"259 colt45 DATA\\EXTRA.IDE"} << QList<int>{0};
    // Once default.dat exists, default.ide counts only if the list names it, so 0 and 90 are free
    // here.
    QTest::newRow("default.dat without default.ide")
        << 2
        << TFiles{{"data/default.dat", "IDE DATA\\EXTRA.IDE\n"},
                  {"data/default.ide", defaultIde},
                  {"data/extra.ide", "weap\n259, colt45, colt45\nend\n"}}
        << QStringList{"259 colt45 DATA\\EXTRA.IDE"} << QList<int>{0, 90};
    // Sections in any case, comments, blanks and commas between the fields; a file named twice
    // and an ID given twice count once, the first time.
    QTest::newRow("San Andreas, vehicles and peds")
        << 3
        << TFiles{{"data/default.ide", "WEAP\n321, gun_dildo1, gun_dildo1, null, 1, 50, 0\n"
                                       "# 330, comment\nend\n"},
                  {"data/vehicles.ide", "cars\n# Id, Model\n400,\tlandstal, \tlandstal,\tcar\n"
                                        "401 bravura bravura car # comment\nend\n"},
                  {"data/peds.ide", "peds\n0, null, generic\n321, again, again\nend\n"
                                    "hier\n290, cutobj01, generic\nend\n"}}
        << QStringList{"0 null DATA\\PEDS.IDE", "290 cutobj01 DATA\\PEDS.IDE",
                       "321 gun_dildo1 DATA\\DEFAULT.IDE", "400 landstal DATA\\VEHICLES.IDE",
                       "401 bravura DATA\\VEHICLES.IDE"}
        << QList<int>{330};
    // vehicles.ide is read only for San Andreas, so under Vice City 400 stays free.
    QTest::newRow("vehicles.ide only for San Andreas")
        << 2 << TFiles{{"data/vehicles.ide", "cars\n400, landstal, landstal, car\nend\n"}}
        << QStringList() << QList<int>{400};
}

// The IDs the game gives before it reads the data list, each with the model and the file that
// gives it; a definition of the map may not take them.
void TestGameData::gameListsHoldIds()
{
    QFETCH(int, kind);
    QFETCH(TFiles, files);
    QFETCH(QStringList, held);
    QFETCH(QList<int>, free);
    TempGame game;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        game.write(it.key(), it.value().toLatin1());
    // The data list names one map IDE, whose definition 1000 is the one asking idHeld.
    game.write(DataList::relativePath(kind), "IDE DATA\\MAPS\\A.IDE\n");
    game.write("data/maps/a.ide", "objs\n1000, box, tex, 1, 100, 0\nend\n");
    CGameData data(game.path(), kind);
    StderrCapture err;
    QVERIFY(data.load());
    QStringList read;
    for (auto it = data.gameIds.cbegin(); it != data.gameIds.cend(); ++it)
        read << QStringLiteral("%1 %2 %3").arg(it.key()).arg(it->model, it->file);
    // Sorted by number so the comparison does not depend on the map's order; as text, "258" would
    // come before "90".
    std::sort(read.begin(), read.end(), [](const QString &a, const QString &b) {
        return a.section(' ', 0, 0).toUInt() < b.section(' ', 0, 0).toUInt();
    });
    QCOMPARE(read, held);
    const TIDEObject *box = &data.ides[0]->objects[0];
    for (const QString &line : held) {
        QString holder;
        // The holder is given as the quoted model, then "in" and the giving file.
        QVERIFY(data.idHeld(line.section(' ', 0, 0).toUInt(), box, &holder));
        QCOMPARE(
            holder,
            QStringLiteral("\"%1\" in %2").arg(line.section(' ', 1, 1), line.section(' ', 2, 2)));
    }
    for (int id : free)
        QVERIFY2(!data.idHeld(quint32(id), box), qPrintable(QString::number(id)));
}

// Rows with an empty how ask about the file as read; the others first change IDs, save or delete a
// file.
void TestGameData::definitionsHoldIds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("holder"); // empty when the box may take the ID
    QTest::newRow("another definition") << "" << 12 << "\"tree\" in DATA\\B.IDE";
    QTest::newRow("its own") << "" << 7 << "";
    QTest::newRow("free") << "" << 8 << "";
    QTest::newRow("a car of the data list's files") << "" << 95 << "\"car5\" in DATA\\B.IDE";
    QTest::newRow("a pedestrian of the data list's files") << "" << 96 << "\"ped6\" in DATA\\A.IDE";
    // Two that came with one ID keep it; one that took it since holds it against the other.
    QTest::newRow("its own, its file came with it twice") << "twice" << 7 << "";
    QTest::newRow("its own, taken since") << "taken" << 7 << "\"tree\" in DATA\\B.IDE";
    QTest::newRow("its own, taken since and saved")
        << "taken, saved" << 7 << "\"tree\" in DATA\\B.IDE";
    // Tree's line now gives 7, as box's still does: box gave it up, tree did not.
    QTest::newRow("its own, taken since, the holder's file saved")
        << "taken, holder saved" << 7 << "\"tree\" in DATA\\B.IDE";

    // ID 97 is both carbox in a.ide and car7 in b.ide; carbox asking for its own ID sees no
    // holder, but once it moves to 98 and its file is saved, car7 holds 97.
    QTest::newRow("its own, also a car's") << "" << 97 << "";
    QTest::newRow("a car's, its own no more") << "renumbered" << 97 << "\"car7\" in DATA\\B.IDE";
    // Deleting b.ide frees both its definition ID 12 and its car ID 95.
    QTest::newRow("held by a deleted file") << "deleted" << 12 << "";
    QTest::newRow("a car of a deleted file") << "deleted" << 95 << "";
}

// Which IDs the box (7) may take from the definitions of the data list's files and their other
// sections.
void TestGameData::definitionsHoldIds()
{
    QFETCH(QString, how);
    QFETCH(int, id);
    QFETCH(QString, holder);
    TempGame game;
    // A Vice City list of two files: a.ide gives box 7, carbox 97 and pedestrian 96; b.ide gives
    // tree 12 and cars 95 and 97.
    game.write("data/gta_vc.dat", "IDE DATA\\A.IDE\nIDE DATA\\B.IDE\n");
    game.write("data/a.ide", QByteArray("objs\n7, box, tex, 1, 100, 0\n") +
                                 (how == "twice" ? "7, box2, tex, 1, 100, 0\n" : "") +
                                 "97, carbox, tex, 1, 100, 0\nend\npeds\n96, ped6, ped6\nend\n");
    game.write("data/b.ide", "objs\n12, tree, veg, 1, 80, 0\nend\n"
                             "cars\n95, car5, car5, car\n97, car7, car7, car\nend\n");
    CGameData data(game.path(), 2);
    StderrCapture err;
    QVERIFY(data.load());
    CIDEFile &a = *data.ides[0];
    CIDEFile &b = *data.ides[1];
    TIDEObject *box = &a.objects[0];
    TIDEObject &tree = b.objects[0];
    // The "taken" rows move box to 8 and tree to 7 in memory before asking whether box may have 7
    // back.
    if (how.startsWith("taken")) {
        box->setId(8);
        tree.setId(7);
    }
    if (how == "taken, saved") QVERIFY(a.save());
    // Every row ending in "saved" saves b.ide; "taken, saved" has saved a.ide just before.
    if (how.endsWith("saved")) QVERIFY(b.save());
    if (how == "renumbered") {
        box = &a.objects[1];
        box->setId(98);
        QVERIFY(a.save());
    }
    if (how == "deleted") QVERIFY(data.deleteIDE(&b));
    // For ID 97 the asking definition is carbox, not box.
    if (id == 97 && how.isEmpty()) box = &a.objects[1];
    QString said;
    // idHeld answers true, and fills in the holder, exactly when the row names a holder; otherwise
    // the text stays empty.
    QCOMPARE(data.idHeld(quint32(id), box, &said), !holder.isEmpty());
    QCOMPARE(said, holder);
}

TOLVANE_TEST_MAIN(TestGameData)
#include "tst_gamedata.moc"
