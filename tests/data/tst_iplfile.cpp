/*
 * Tests CIPLFile, which reads the placements of an inst block in a text placement file, writes
 * them back and adds placements read from binary stream entries in archives. Parsed placements are
 * checked as dumpPlacement and dumpIPL strings, through lineText and through instanceText. Saves
 * go to a TempGame folder and are compared byte for byte. Edits assign fields of instances or call
 * addInstance, addCopy and removeInstance before save, and the expected bytes show that only
 * changed fields are rewritten, that other lines stay as read and that line endings are kept.
 * Stream cases build archive and stream bytes with ImgWriter and IplStreamWriter, damaged ones
 * included, and check what is printed to stderr.
 */
#include "gamefiles.h"
#include "gametext.h"
#include "imgarchive.h"
#include "imgwriter.h"
#include "iplfile.h"
#include "iplstream.h"
#include "records.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>

// Qt Test runs each private slot as a test function. A slot ending in _data fills a table, and
// each of its rows is fed, one run per row, to the slot of the same name without the suffix, which
// reads the row with QFETCH.
class TestIPLFile : public QObject
{
    Q_OBJECT
private slots:
    void readsAndWritesLines_data();
    void readsAndWritesLines();
    void changedFieldsOnly_data();
    void changedFieldsOnly();
    void numbersUids();
    void sections_data();
    void sections();
    void saveRoundTrip_data();
    void saveRoundTrip();
    void saveKeepsOtherLinesOfItsBlock();
    void copyOfARemovedPlacementGoesAtTheEnd();
    void saveKeepsWhatWasNotTouched();
    void saveOwnsOnlyItsBlock_data();
    void saveOwnsOnlyItsBlock();
    void saveSkipsStreamPlacements();
    void saveKeepsLineEndings();
    void saveFailureKeepsFile();
    void saveStaysInsideFolder();
    void writesEmptyFile();
    void listOperations();
    void removalRefusedForStreamLinks_data();
    void removalRefusedForStreamLinks();
    void streamKey_data();
    void streamKey();
    void readsStreamsFromArchives();
    void streamStaysInsideItsEntry();
    void damagedStreams_data();
    void damagedStreams();
};

// Builds a file held in memory, named x.ipl, with no folder and no archives, and parses the text
// with readText. uidBase and nextUid are both set before reading, so the first placement kept gets
// uid uidBase, as numbersUids expects with 20000.
static std::unique_ptr<CIPLFile> parse(int game, const QString &text, int uidBase = 0)
{
    auto ipl = std::make_unique<CIPLFile>(QString(), QStringLiteral("x.ipl"), nullptr, game);
    ipl->uidBase = uidBase;
    ipl->nextUid = uidBase;
    ipl->readText(text);
    return ipl;
}

void TestIPLFile::readsAndWritesLines_data()
{
    // game selects the line layout. 1 (row III) has twelve fields: id, model, position, scale,
    // rotation. 2 (VC) has thirteen, with interior after the model and scale before the rotation.
    // 3 (SA) has eleven: id, model, interior, position, rotation, lod.
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("line");
    // uid|id|model|interior|position|rotation|lod|binary|scale|definition
    QTest::addColumn<QString>("record");
    // The line written anew from the values, as for a new placement.
    QTest::addColumn<QString>("fresh");
    // The line once the placement is moved 1 along x: that field alone is written anew.
    QTest::addColumn<QString>("moved");

    // Written back unchanged, the line keeps the space in "box ,", while fresh text uses ", "
    // between fields. Moving x rewrites only the 1.5 field, which becomes 2.5.
    QTest::newRow("III") << 1 << "100, box , 1.5, -2, 3, 1, 1, 1, 0, 0, 0.7071068, 0.7071068"
                         << "0|100|box|0|1.5 -2 3|0 0 0.7071068 0.7071068|-1|0|1 1 1|none"
                         << "100, box, 1.5, -2, 3, 1, 1, 1, 0, 0, 0.7071068, 0.7071068"
                         << "100, box , 2.5, -2, 3, 1, 1, 1, 0, 0, 0.7071068, 0.7071068";
    // Fresh text writes values at float precision, so -924.0521851 becomes -924.0522. After the
    // move only x is rewritten (-923.0522), and the long scale digits stay as read.
    QTest::newRow("VC scale kept")
        << 2
        << "4665, concerth29, 8, -924.0521851, 1057.341064, 15.21374702, 0.633431077, "
           "0.633431077, 0.633431077, 0, 0, 0, 1"
        << "0|4665|concerth29|8|-924.0521851 1057.341064 15.21374702|0 0 0 1|-1|0|0.633431077 "
           "0.633431077 0.633431077|none"
        << "4665, concerth29, 8, -924.0522, 1057.3411, 15.213747, 0.6334311, 0.6334311, "
           "0.6334311, 0, 0, 0, 1"
        << "4665, concerth29, 8, -923.0522, 1057.341064, 15.21374702, 0.633431077, "
           "0.633431077, 0.633431077, 0, 0, 0, 1";
    // The line has no spaces after its commas. Fresh output adds them and writes 1234.5678 as
    // 1234.5677, while the moved line keeps the compact form and changes x alone, to 1235.5677.
    QTest::newRow("SA") << 3 << "1337,bin,3,1234.5678,-0.25,12.5,0,0,0.5,0.8660254,-1"
                        << "0|1337|bin|3|1234.5678 -0.25 12.5|0 0 0.5 0.8660254|-1|0|1 1 1|none"
                        << "1337, bin, 3, 1234.5677, -0.25, 12.5, 0, 0, 0.5, 0.8660254, -1"
                        << "1337,bin,3,1235.5677,-0.25,12.5,0,0,0.5,0.8660254,-1";
    // Interior 1024 and lod 40000 are kept whole in the record and in fresh text, not cut to a
    // smaller width.
    QTest::newRow("SA interior and lod at full width")
        << 3 << "10766, Airport_10_SFSe, 1024, 0.1, 0.2, 0.3, 0, 0, 0, 1, 40000"
        << "0|10766|Airport_10_SFSe|1024|0.1 0.2 0.3|0 0 0 1|40000|0|1 1 1|none"
        << "10766, Airport_10_SFSe, 1024, 0.1, 0.2, 0.3, 0, 0, 0, 1, 40000"
        << "10766, Airport_10_SFSe, 1024, 1.1, 0.2, 0.3, 0, 0, 0, 1, 40000";
    // Interior -1 survives the read and both ways of writing.
    QTest::newRow("VC interior -1") << 2 << "1, club, -1, 1, 2, 3, 1, 1, 1, 0, 0, 0, 1"
                                    << "0|1|club|-1|1 2 3|0 0 0 1|-1|0|1 1 1|none"
                                    << "1, club, -1, 1, 2, 3, 1, 1, 1, 0, 0, 0, 1"
                                    << "1, club, -1, 2, 2, 3, 1, 1, 1, 0, 0, 0, 1";
    // The eleventh field, 12, is the lod and shows in the record's lod column.
    QTest::newRow("SA lod index") << 3 << "7, m, 0, 1, 2, 3, 0, 0, 0, 1, 12"
                                  << "0|7|m|0|1 2 3|0 0 0 1|12|0|1 1 1|none"
                                  << "7, m, 0, 1, 2, 3, 0, 0, 0, 1, 12"
                                  << "7, m, 0, 2, 2, 3, 0, 0, 0, 1, 12";
    // NaN reads as nan and fresh text writes nan, but the untouched field keeps its spelling NaN.
    QTest::newRow("SA coordinate that is not a number") << 3 << "9,m,0,1,NaN,3,0,0,0,1,-1"
                                                        << "0|9|m|0|1 nan 3|0 0 0 1|-1|0|1 1 1|none"
                                                        << "9, m, 0, 1, nan, 3, 0, 0, 0, 1, -1"
                                                        << "9,m,0,2,NaN,3,0,0,0,1,-1";
    // An empty model field reads as an empty model and is written back as nothing between two
    // commas.
    QTest::newRow("SA empty model") << 3 << "2139, , 0, 1, 2, 3, 0, 0, 0, 1, -1"
                                    << "0|2139||0|1 2 3|0 0 0 1|-1|0|1 1 1|none"
                                    << "2139, , 0, 1, 2, 3, 0, 0, 0, 1, -1"
                                    << "2139, , 0, 2, 2, 3, 0, 0, 0, 1, -1";
    // The three-digit exponent e-008 is read. Fresh text writes e-08, while the untouched field
    // keeps e-008.
    QTest::newRow("exponents kept") << 3 << "5, m, 0, 1, 2, 3, -4.37114e-008, 0, 0, 1, -1"
                                    << "0|5|m|0|1 2 3|-4.37114e-08 0 0 1|-1|0|1 1 1|none"
                                    << "5, m, 0, 1, 2, 3, -4.37114e-08, 0, 0, 1, -1"
                                    << "5, m, 0, 2, 2, 3, -4.37114e-008, 0, 0, 1, -1";
    // Unparsable fields and the overflowing 1e999 all read as 0. After the move, the x field, read
    // as 0 from 1e999, is written as 1, and the other bad fields keep their text x, y and z.
    QTest::newRow("bad numbers give 0") << 2 << "9, m, x, 1e999, y, 3, 2, 2, 2, 0, 0, 0, z"
                                        << "0|9|m|0|0 0 3|0 0 0 0|-1|0|2 2 2|none"
                                        << "9, m, 0, 0, 0, 3, 2, 2, 2, 0, 0, 0, 0"
                                        << "9, m, x, 1, y, 3, 2, 2, 2, 0, 0, 0, z";
    // A game 1 line with only id, model and position is accepted, with scale 1 1 1 and rotation 0
    // 0 0 1. Fresh text writes all twelve fields, while the moved line keeps its five.
    QTest::newRow("III line cut short keeps neutral values")
        << 1 << "100, box, 1, 2, 3"
        << "0|100|box|0|1 2 3|0 0 0 1|-1|0|1 1 1|none"
        << "100, box, 1, 2, 3, 1, 1, 1, 0, 0, 0, 1"
        << "100, box, 2, 2, 3";
}

// Wraps each row's line in an inst block, then checks the parsed record, the unchanged line, the
// fresh line built from the values alone, and the line after a move. Indexes 1 and -1 fall outside
// the single placement, and lineText gives the text NULL for both.
void TestIPLFile::readsAndWritesLines()
{
    QFETCH(int, game);
    QFETCH(QString, line);
    QFETCH(QString, record);
    QFETCH(QString, fresh);
    QFETCH(QString, moved);
    auto ipl = parse(game, "inst\n" + line + "\nend\n");
    QCOMPARE(ipl->instances.size(), 1);
    QCOMPARE(dumpPlacement(ipl->instances[0]), record);
    // Unchanged, the line is written back as it was read.
    QCOMPARE(ipl->lineText(0), line);
    QCOMPARE(CIPLFile::instanceText(ipl->instances[0], game), fresh);
    QCOMPARE(ipl->lineText(1), QString("NULL"));
    QCOMPARE(ipl->lineText(-1), QString("NULL"));
    ipl->instances[0].x += 1;
    QCOMPARE(ipl->lineText(0), moved);
}

// Every row starts from one game 3 line with two spaces before the model and one after it. Each
// row names an edit and gives the line expected back, so edits that leave a value equal expect the
// original line.
void TestIPLFile::changedFieldsOnly_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("written");
    const QString line = "1412,  LODroad01 , 0, 12.3, 4.5, 6, 0, 0, 0, 1, -1";
    // Setting z to 7.25 rewrites only the sixth field, from 6 to 7.25.
    QTest::newRow("typed 12.3") << line << "typed"
                                << "1412,  LODroad01 , 0, 12.3, 4.5, 7.25, 0, 0, 0, 1, -1";
    // The dragged value 4.7368207350326825 is written at float precision as 4.7368207;
    // GameText::number is checked for the same value below.
    QTest::newRow("dragged") << line << "dragged"
                             << "1412,  LODroad01 , 0, 4.7368207, 4.5, 6, 0, 0, 0, 1, -1";
    // Passing 12.3 through float and back does not count as a change, so the line stays as read.
    QTest::newRow("same float is no change") << line << "float" << line;
    // Only the rotation fields differ from the original: the last two hold 0.70710677, the float
    // form of 0.7071067811865476.
    QTest::newRow("turned")
        << line << "turned"
        << "1412,  LODroad01 , 0, 12.3, 4.5, 6, 0, 0, 0.70710677, 0.70710677, -1";
    // A model name that differs from the line's only in letter case leaves the line as read.
    QTest::newRow("model of the definition") << line << "model" << line;
    // lod and interior edits are written into their own fields, with values wider than a byte,
    // 70000 and 256.
    QTest::newRow("lod") << line << "lod"
                         << "1412,  LODroad01 , 0, 12.3, 4.5, 6, 0, 0, 0, 1, 70000";
    QTest::newRow("interior") << line << "interior"
                              << "1412,  LODroad01 , 256, 12.3, 4.5, 6, 0, 0, 0, 1, -1";
}

void TestIPLFile::changedFieldsOnly()
{
    QFETCH(QString, line);
    QFETCH(QString, edit);
    QFETCH(QString, written);
    auto ipl = parse(3, "inst\n" + line + "\nend\n");
    QCOMPARE(ipl->instances.size(), 1);
    TIPLInstance &p = ipl->instances[0];
    if (edit == "typed") p.z = QString("7.25").toDouble();
    if (edit == "dragged") p.x = 4.7368207350326825;
    if (edit == "float") p.x = double(float(p.x)); // what a float-precision tool gives back
    if (edit == "turned") p.rotation = TQuaternion(0, 0, 0.7071067811865476, 0.7071067811865476);
    if (edit == "model") p.model = "lodroad01"; // the loader names it after its definition
    if (edit == "lod") p.lod = 70000;
    if (edit == "interior") p.interior = 256;
    QCOMPARE(ipl->lineText(0), written);
    // GameText::number is checked directly: -0.0 prints as 0, 1e-7 as 1e-07 with a two-digit
    // exponent, and 4.7368207350326825 as 4.7368207.
    QCOMPARE(GameText::number(12.3), QString("12.3"));
    QCOMPARE(GameText::number(-0.0), QString("0"));
    QCOMPARE(GameText::number(1e-7), QString("1e-07"));
    QCOMPARE(GameText::number(-2999.99), QString("-2999.99"));
    QCOMPARE(GameText::number(4.7368207350326825), QString("4.7368207"));
}

void TestIPLFile::numbersUids()
{
    // Three lines are kept as placements. The others have a single field, an id of 0, a negative
    // or non-numeric id, ten fields, or only two fields.
    const QString text = "inst\n"
                         "1, a, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                         "12345678\n"
                         "0, zero, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                         "-5, neg, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                         "abc, x, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                         "2, short, 0, 0, 0, 0, 0, 0, 0, 1\n"
                         "3, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                         "123456789, x\n"
                         "4, c, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                         "end\n";
    StderrCapture err;
    auto ipl = parse(3, text, 20000);
    // Only the ten-field line is reported, with its text and the count 10; the other rejected
    // lines are dropped without a message.
    QCOMPARE(err.text(), QString("Error with File x.ipl\n----- Entry: 2, short, 0, 0, 0, 0, 0, 0, "
                                 "0, 1\n----- Reason: Not Enough Parameters 10\n"));
    QStringList uids;
    for (const TIPLInstance &p : ipl->instances)
        uids << QString::number(p.uid);
    // Uids start at the base 20000 but leave a gap of one between the kept placements, so
    // numbering does not simply follow kept lines. nextUid ends at 20005, one past the last uid
    // given out.
    QCOMPARE(uids, (QStringList{"20000", "20002", "20004"}));
    QCOMPARE(ipl->nextUid, 20005);
}

void TestIPLFile::sections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    // Each row lists, in file order, the ids of the placements read, which shows where the inst
    // section begins and ends.
    const QString a = "1, a, 0, 0, 0, 0, 0, 0, 0, 1, -1\n";
    const QString b = "2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\n";
    // Copies of a before inst and after its end are not read; only b inside the block is.
    QTest::newRow("inst") << "# c\n" + a + "inst\n" + b + "end\n" + a << QStringList{"2"};
    // A file without "inst" has no placements: its other lines are not read as some.
    QTest::newRow("no inst") << "occl\n" + a + "end\n" << QStringList{};
    // Another section keyword such as cull closes the inst block without an end line, so a below
    // it is not read.
    QTest::newRow("inst runs into cull") << "inst\n" + b + "cull\n" + a + "end\n"
                                         << QStringList{"2"};
    // With no end line the block runs to the end of the file, so both b and a are read.
    QTest::newRow("inst runs to the end") << "inst\n" + b + a << QStringList{"2", "1"};
    // Sections start and end at whole lines only, as the writer finds them.
    QTest::newRow("comments end nothing")
        << "inst\n" + b + "# legend\n#end\n" + a + "end\n" + b << QStringList{"2", "1"};
    QTest::newRow("keyword inside a comment starts nothing") << "#inst\n" + a + "end\n"
                                                             << QStringList{};
    // end with spaces around it still closes the block.
    QTest::newRow("end with spaces around") << "inst\n" + b + " end \n" + a << QStringList{"2"};
}

void TestIPLFile::sections()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    auto ipl = parse(3, text);
    QStringList got;
    for (const TIPLInstance &p : ipl->instances)
        got << QString::number(p.id);
    QCOMPARE(got, ids);
}

// A three-section game 3 sample. The last field of 1338 is 0, which makes 1337 its LOD. The cull
// and enex blocks after inst must come through every save untouched.
static const QByteArray kSample = "# Harbour placements\n"
                                  "inst\n"
                                  "1337, bin, 0, 1234.5678, -0.25, 12.5, 0, 0, 0, 1, -1\n"
                                  "1338, crate, 3, 10, 20, 30, 0, 0, 0.5, 0.8660254, 0\n"
                                  "end\n"
                                  "cull\n"
                                  "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11\n"
                                  "end\n"
                                  "enex\n"
                                  "end\n";

void TestIPLFile::saveRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Rows cover LF, CR LF, and a file whose last line has no line break.
    QTest::newRow("LF") << kSample;
    QByteArray crlf = kSample;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CR LF") << crlf;
    QTest::newRow("no line break at the end") << kSample.left(kSample.size() - 1);
}

void TestIPLFile::saveRoundTrip()
{
    QFETCH(QByteArray, bytes);
    TempGame game;
    game.write("data/maps/harbour.ipl", bytes);
    // The name uses backslashes and a different letter case from the file written to disk. read
    // still finds the file, and name then holds the forward-slash form.
    CIPLFile ipl(game.path(), "DATA\\MAPS\\Harbour.IPL", nullptr, 3);
    QVERIFY(ipl.read());
    QCOMPARE(ipl.name, QString("DATA/MAPS/Harbour.IPL"));
    const QStringList before = dumpIPL(ipl);
    // Nothing changed, so the file comes back byte for byte, however often it is saved.
    QVERIFY(ipl.save());
    QCOMPARE(game.read("data/maps/harbour.ipl"), bytes);
    QVERIFY(ipl.save());
    QCOMPARE(game.read("data/maps/harbour.ipl"), bytes);

    // A second object reading the saved file gets the same dump, and its own save is again
    // byte-identical.
    CIPLFile again(game.path(), "DATA\\MAPS\\Harbour.IPL", nullptr, 3);
    QVERIFY(again.read());
    QCOMPARE(dumpIPL(again), before);
    QVERIFY(again.save());
    QCOMPARE(game.read("data/maps/harbour.ipl"), bytes);
}

void TestIPLFile::saveKeepsOtherLinesOfItsBlock()
{
    // Comments, blank lines and lines the reader skipped stay where they are while the
    // placements around them are moved, removed and added.
    const QByteArray file = "inst\n"
                            "# legend\n"
                            "1, a, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                            "\n"
                            "2, short, 0, 0, 0, 0, 0, 0, 0, 1\n"
                            "3, gone, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                            "0, zero, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                            "#end\n"
                            "4, b, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                            "end\n";
    TempGame game;
    game.write("x.ipl", file);
    CIPLFile ipl(game.path(), "x.ipl", nullptr, 3);
    StderrCapture err;
    QVERIFY(ipl.read());
    // The report on the ten-field "2, short" line is captured and not checked; that line stays in
    // the file as text only.
    err.text();
    // The three placements are a, gone and b. The id 0 line and the short line are not placements.
    QCOMPARE(ipl.instances.size(), 3);
    ipl.instances[0].y = 20;
    ipl.removeInstance(1);
    // addInstance returns the new index. The new placement's line goes after the last placement
    // line, 4 b, just above end.
    TIPLInstance &p = ipl.instances[ipl.addInstance()];
    p.id = 5;
    p.model = "new";
    p.z = 12.3;
    QVERIFY(ipl.save());
    const QByteArray expected = "inst\n"
                                "# legend\n"
                                "1, a, 0, 1, 20, 3, 0, 0, 0, 1, -1\n"
                                "\n"
                                "2, short, 0, 0, 0, 0, 0, 0, 0, 1\n"
                                "0, zero, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                                "#end\n"
                                "4, b, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                                "5, new, 0, 0, 0, 12.3, 0, 0, 0, 1, -1\n"
                                "end\n";
    QCOMPARE(game.read("x.ipl"), expected);
    // Saved again, nothing moves: every placement now owns its line as written.
    QVERIFY(ipl.save());
    QCOMPARE(game.read("x.ipl"), expected);
    // Index 2 is now the added placement, which owns the line it was written to, so moving it
    // edits that line in place.
    ipl.instances[2].x = 2;
    QVERIFY(ipl.save());
    QCOMPARE(game.read("x.ipl"), QByteArray(expected).replace("5, new, 0, 0,", "5, new, 0, 2,"));

    // A copy of a placement (a duplicate, a paste) is a new line; the original keeps its own.
    ipl.instances[ipl.addCopy(ipl.instances[0])].x = 9;
    QVERIFY(ipl.save());
    QCOMPARE(game.read("x.ipl"),
             QByteArray(expected)
                 .replace("5, new, 0, 0,", "5, new, 0, 2,")
                 .replace("\nend\n", "\n1, a, 0, 9, 20, 3, 0, 0, 0, 1, -1\nend\n"));
}

void TestIPLFile::copyOfARemovedPlacementGoesAtTheEnd()
{
    // San Andreas names LOD placements by their position: once the source of a copy is gone,
    // the lines after it move up as the LOD indexes did, and the copy is the last line.
    TempGame game;
    game.write("x.ipl", "inst\n"
                        "1, a, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                        "2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                        "3, c, 0, 0, 0, 0, 0, 0, 0, 1, 3\n"
                        "4, lod, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                        "end\n");
    CIPLFile ipl(game.path(), "x.ipl", nullptr, 3);
    QVERIFY(ipl.read());
    // The copy gets a uid of its own, not its source's.
    const int copy = ipl.addCopy(ipl.instances[1]);
    QVERIFY(ipl.instances[copy].uid != ipl.instances[1].uid);
    ipl.instances[copy].x = 9;
    // Removing b renumbers c's lod from 3 to 2, because the lod is an index into instances and the
    // placement it names, 4 lod, moves up one.
    ipl.removeInstance(1);
    QVERIFY(ipl.save());
    QCOMPARE(game.read("x.ipl"), QByteArray("inst\n"
                                            "1, a, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                                            "3, c, 0, 0, 0, 0, 0, 0, 0, 1, 2\n"
                                            "4, lod, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                                            "2, b, 0, 9, 0, 0, 0, 0, 0, 1, -1\n"
                                            "end\n"));
}

void TestIPLFile::saveKeepsWhatWasNotTouched()
{
    // Moving one placement must not round or resize the others.
    const QByteArray vc = "inst\n"
                          "4665, concerth29, 8, -924.0521851, 1057.341064, 15.21374702, "
                          "0.633431077, 0.633431077, 0.633431077, 0, 0, 0, 1\n"
                          "4666, box, 0, 1, 2, 3, 1, 1, 1, 0, 0, 0, 1\n"
                          "end\n";
    TempGame game;
    game.write("vc.ipl", vc);
    // Game 2 layout: the moved x is the fourth field, written 1.25, and the first placement's long
    // digits stay as read.
    CIPLFile ipl(game.path(), "vc.ipl", nullptr, 2);
    QVERIFY(ipl.read());
    ipl.instances[1].x = 1.25;
    QVERIFY(ipl.save());
    QByteArray expected = vc;
    expected.replace("4666, box, 0, 1, 2", "4666, box, 0, 1.25, 2");
    QCOMPARE(game.read("vc.ipl"), expected);
}

void TestIPLFile::saveOwnsOnlyItsBlock_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    // One placement (id 5 at 1, 2, 3) is added to each file before saving.
    const QByteArray added = "5, m, 0, 1, 2, 3, 0, 0, 0, 1, -1\n";
    // A file with no inst block gets one appended after all its lines, holding the new placement
    // and an end line. "occ l" is not a section keyword, and the occl block is left as it is.
    QTest::newRow("no inst line") << QByteArray("# occluders\nocc l\noccl\n1, 2\nend\n")
                                  << "# occluders\nocc l\noccl\n1, 2\nend\ninst\n" + added +
                                         "end\n";
    // An inst block that ends at cull gets the placement right after inst, and no end line is
    // added.
    QTest::newRow("no end") << QByteArray("inst\ncull\n1, 2\nend\n")
                            << "inst\n" + added + "cull\n1, 2\nend\n";
    // With nothing after inst, the file ends with the new line and still has no end.
    QTest::newRow("no end, nothing after") << QByteArray("inst\n") << "inst\n" + added;
    // The #inst comment is not taken as the block, and the #end after the real end stays where it
    // is.
    QTest::newRow("inst comment kept")
        << QByteArray("#inst\ninst\nend\n#end\n") << "#inst\ninst\n" + added + "end\n#end\n";
    // A final end without a line break keeps that form, while the inserted line ends in a line
    // break.
    QTest::newRow("no line break at the end")
        << QByteArray("# c\ninst\nend") << "# c\ninst\n" + added + "end";
}

void TestIPLFile::saveOwnsOnlyItsBlock()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    TempGame game;
    game.write("x.ipl", file);
    CIPLFile ipl(game.path(), "x.ipl", nullptr, 3);
    QVERIFY(ipl.read());
    TIPLInstance &p = ipl.instances[ipl.addInstance()];
    p.id = 5;
    p.model = "m";
    p.x = 1;
    p.y = 2;
    p.z = 3;
    QVERIFY(ipl.save());
    QCOMPARE(game.read("x.ipl"), saved);

    // Reading the saved file again finds the one added placement, and saving it changes nothing,
    // so the appended block reads as the file's inst block.
    CIPLFile again(game.path(), "x.ipl", nullptr, 3);
    QVERIFY(again.read());
    QCOMPARE(again.instances.size(), 1);
    QVERIFY(again.save());
    QCOMPARE(game.read("x.ipl"), saved);
}

void TestIPLFile::saveSkipsStreamPlacements()
{
    TempGame game;
    game.write("x.ipl", "inst\nend\n");
    CIPLFile ipl(game.path(), "x.ipl", nullptr, 3);
    QVERIFY(ipl.read());
    // Going by how readsStreamsFromArchives reads its fields, the record holds position, rotation,
    // id 42, interior 0 and lod -1. readStream adds it as a placement with binary 1.
    ipl.readStream(IplStreamWriter::stream({{1, 2, 3, 0, 0, 0, 1, 42, 0, -1}}), "x_stream0.ipl");
    QCOMPARE(ipl.instances.size(), 1);
    QCOMPARE(ipl.instances[0].binary, qint16(1));
    // save writes only text placements, so the stream placement never reaches x.ipl.
    QVERIFY(ipl.save());
    QCOMPARE(game.read("x.ipl"), QByteArray("inst\nend\n"));
}

void TestIPLFile::saveKeepsLineEndings()
{
    TempGame game;
    QByteArray crlf = kSample;
    crlf.replace("\n", "\r\n");
    game.write("crlf.ipl", crlf);
    CIPLFile ipl(game.path(), "crlf.ipl", nullptr, 3);
    QVERIFY(ipl.read());
    QCOMPARE(ipl.instances.size(), 2);
    // The second placement's lod of 0 names the first, 1337.
    QCOMPARE(ipl.instances[1].lod, qint16(0));
    // Removing 1337 turns the lod of 1338 into -1. The removed line goes with its CR LF, and every
    // other line keeps CR LF.
    ipl.removeInstance(0);
    QVERIFY(ipl.save());
    QByteArray expected = kSample;
    expected.remove(expected.indexOf("1337"), expected.indexOf("1338") - expected.indexOf("1337"));
    expected.replace("0.8660254, 0", "0.8660254, -1"); // its LOD was the removed placement
    expected.replace("\n", "\r\n");
    QCOMPARE(game.read("crlf.ipl"), expected);
}

void TestIPLFile::saveFailureKeepsFile()
{
    TempGame game;
    game.write("x.ipl", kSample);
    CIPLFile ipl(game.path(), "x.ipl", nullptr, 3);
    QVERIFY(ipl.read());
    ipl.removeInstance(0);

    // While writes are made to fail, save returns false, reports "Could not write", and leaves
    // x.ipl as it was with no other file left in the folder.
    GameFiles::failWritesForTesting(true);
    {
        StderrCapture err;
        QVERIFY(!ipl.save());
        QVERIFY(err.text().contains("Could not write"));
    }
    GameFiles::failWritesForTesting(false);
    QCOMPARE(game.read("x.ipl"), kSample);
    QCOMPARE(QDir(game.path()).entryList(QDir::Files), QStringList{"x.ipl"});

    // The file is then replaced by a folder of the same name. save fails again and the folder
    // remains.
    QVERIFY(QFile::remove(game.file("x.ipl")));
    QVERIFY(QDir().mkpath(game.file("x.ipl")));
    QVERIFY(!ipl.save());
    QVERIFY(QFileInfo(game.file("x.ipl")).isDir());
}

void TestIPLFile::saveStaysInsideFolder()
{
    TempGame outer;
    QDir().mkpath(outer.file("game"));
    outer.write("victim.ipl", kSample);
    // The name leads out of the game folder with "..". read still succeeds, but save and
    // writeEmpty both refuse, visible stays false, and the file outside keeps its bytes.
    CIPLFile ipl(outer.file("game"), "..\\victim.ipl", nullptr, 3);
    QVERIFY(ipl.read());
    ipl.removeInstance(0);
    StderrCapture err;
    QVERIFY(!ipl.save());
    QVERIFY(!ipl.writeEmpty());
    QVERIFY(!ipl.visible);
    QVERIFY(err.text().contains("outside the game folder"));
    QCOMPARE(outer.read("victim.ipl"), kSample);
}

void TestIPLFile::writesEmptyFile()
{
    TempGame game;
    QDir().mkpath(game.file("data"));
    // The data folder exists but New.ipl does not. writeEmpty creates it, keeping the name's
    // letter case, with a comment line, an inst line and an end line, and sets visible.
    CIPLFile ipl(game.path(), "data\\New.ipl", nullptr, 3);
    QVERIFY(ipl.writeEmpty());
    QVERIFY(ipl.visible);
    QCOMPARE(game.read("data/New.ipl"),
             QByteArray("#Item Place File created by Tolvane\ninst\nend\n"));
}

void TestIPLFile::listOperations()
{
    // With no folder, only the list held in memory is exercised.
    CIPLFile ipl(QString(), "x.ipl", nullptr, 3);
    ipl.nextUid = 50;
    // Each addInstance returns the index it appends at, 0 to 5, and takes the uids 50 to 55.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(ipl.addInstance(), i);
    QVERIFY(ipl.modified);
    // A new placement has id 0, model NULL, interior 0, the origin, identity rotation, no lod,
    // binary 0 and scale 1.
    QCOMPARE(dumpPlacement(ipl.instances[0]), QString("50|0|NULL|0|0 0 0|0 0 0 1|-1|0|1 1 1|none"));
    QCOMPARE(ipl.nextUid, 56);
    // The lod of 3 names the placement to be removed, 5 names one after it, and -1 names none.
    ipl.instances[0].lod = 3;
    ipl.instances[1].lod = 5;
    ipl.instances[2].lod = -1;
    TIPLInstance *kept = &ipl.instances[4];

    ipl.modified = false;
    // Indexes -1 and 6 fall outside the six entries, so removal does nothing and modified stays
    // false.
    ipl.removeInstance(-1);
    ipl.removeInstance(6);
    QCOMPARE(ipl.instances.size(), 6);
    QVERIFY(!ipl.modified);

    // After removing index 3, the lod that named it becomes -1, lod 5 drops to 4 to follow its
    // placement, and -1 stays.
    ipl.removeInstance(3);
    QVERIFY(ipl.modified);
    QCOMPARE(ipl.instances.size(), 5);
    QCOMPARE(ipl.instances[0].lod, qint16(-1));
    QCOMPARE(ipl.instances[1].lod, qint16(4));
    QCOMPARE(ipl.instances[2].lod, qint16(-1));
    QCOMPARE(&ipl.instances[3], kept); // other records do not move

    // Uid 53 left with the removed placement; 54 is now at index 3.
    QCOMPARE(ipl.indexOfUid(53), -1);
    QCOMPARE(ipl.indexOfUid(54), 3);
    // Giving index 4 the uid 51 already held by index 0 makes a duplicate.
    ipl.instances[4].uid = 51;
    QCOMPARE(ipl.indexOfUid(51), 4); // the later of two
    // New uids are never given out again.
    QCOMPARE(ipl.instances[ipl.addInstance()].uid, 56);
}

void TestIPLFile::removalRefusedForStreamLinks_data()
{
    QTest::addColumn<int>("lod");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("refused");
    // Text placements 0 to 2, then one stream placement (index 3) whose LOD is `lod`.
    QTest::newRow("its LOD") << 1 << 1 << true;
    QTest::newRow("before its LOD") << 1 << 0 << true;
    QTest::newRow("after its LOD") << 1 << 2 << false;
    QTest::newRow("no LOD") << -1 << 0 << false;
    QTest::newRow("the stream placement itself") << 1 << 3 << false;
    QTest::newRow("outside the list") << 1 << 7 << false;
}

void TestIPLFile::removalRefusedForStreamLinks()
{
    QFETCH(int, lod);
    QFETCH(int, index);
    QFETCH(bool, refused);
    auto ipl = parse(3, "inst\n1, a, 0, 0, 0, 0, 0, 0, 0, 1, -1\n2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                        "3, c, 0, 0, 0, 0, 0, 0, 0, 1, -1\nend\n");
    ipl->readStream(IplStreamWriter::stream({{1, 2, 3, 0, 0, 0, 1, 42, 0, lod}}), "x_stream0.ipl");
    QCOMPARE(ipl->instances.size(), 4);
    // removalRefusal returns the reason as text, empty when removal is allowed. A refusal names
    // the binary streams of the file.
    const QString why = ipl->removalRefusal(index);
    QCOMPARE(!why.isEmpty(), refused);
    if (refused) QVERIFY(why.contains("binary streams of x.ipl"));
}

void TestIPLFile::streamKey_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // The key is the file's base name in lower case, without folders or extension, so LAe.IPL
    // gives lae. The file is not read.
    QTest::newRow("LA") << "/games/SA"
                        << "DATA\\MAPS\\LA\\LAe.IPL"
                        << "lae";
    QTest::newRow("interior") << "/games/SA"
                              << "DATA\\MAPS\\interior\\gen_int1.IPL"
                              << "gen_int1";
    QTest::newRow("maps directly") << "/games/SA"
                                   << "data\\maps\\x.ipl"
                                   << "x";
    // The trailing space after SFe.ipl is dropped, and a game folder named Maps does not change
    // the key.
    QTest::newRow("folder holding maps") << "/games/Maps"
                                         << "DATA\\MAPS\\SF\\SFe.ipl "
                                         << "sfe";
}

void TestIPLFile::streamKey()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, key);
    CIPLFile ipl(folder, name, nullptr, 3);
    QCOMPARE(ipl.streamKey(), key);
}

// Builds one named archive entry for ImgWriter::version2 from a name and its bytes.
static ImgWriter::Entry entry(const QByteArray &name, const QByteArray &data)
{
    ImgWriter::Entry e;
    e.name = name;
    e.data = data;
    return e;
}

void TestIPLFile::readsStreamsFromArchives()
{
    using IplStreamWriter::Record;
    TempGame game;
    game.write("data/maps/LA/LAe.ipl", "inst\n10, text, 0, 1, 2, 3, 0, 0, 0, 1, -1\nend\n");
    // Streams 0 and 1, then a gap: stream 3 is never read.
    game.write("models/gta3.img",
               ImgWriter::version2(
                   {entry("LAE_STREAM0.IPL",
                          IplStreamWriter::stream({{1.5f, -2.5f, 3, 0, 0, 0.5f, 0.75f, 20, 3, 0},
                                                   {4, 5, 6, 0, 0, 0, 1, 21, 70000, 1}})),
                    entry("lae_stream1.ipl",
                          IplStreamWriter::stream({{7, 8, 9, 0, 0, 0, 1, 22, 0, 70000}})),
                    entry("lae_stream3.ipl",
                          IplStreamWriter::stream({{0, 0, 0, 0, 0, 0, 1, 23, 0, -1}}))}));
    QVector<CIMGArchive *> archives;
    QVERIFY(addArchive(archives, game.file("models/gta3")));
    CIPLFile ipl(game.path(), "DATA\\MAPS\\LA\\LAe.IPL", &archives, 3);
    // Text placements are read first, then the stream records in order, taking uids 10000 to
    // 10003.
    ipl.uidBase = 10000;
    QVERIFY(ipl.read());
    // A record {1.5, -2.5, 3, 0, 0, 0.5, 0.75, 20, 3, 0} becomes id 20, interior 3, position 1.5
    // -2.5 3, rotation 0 0 0.5 0.75 and lod 0, with model NULL, binary 1 and scale 1 1 1.
    QCOMPARE(dumpIPL(ipl), (QStringList{"10000|10|text|0|1 2 3|0 0 0 1|-1|0|1 1 1|none",
                                        "10001|20|NULL|3|1.5 -2.5 3|0 0 0.5 0.75|0|1|1 1 1|none",
                                        "10002|21|NULL|70000|4 5 6|0 0 0 1|1|1|1 1 1|none",
                                        "10003|22|NULL|0|7 8 9|0 0 0 1|70000|1|1 1 1|none"}));
    QCOMPARE(ipl.nextUid, 10004);

    // Vice City and GTA III have no streams.
    CIPLFile vc(game.path(), "DATA\\MAPS\\LA\\LAe.IPL", &archives, 2);
    QVERIFY(vc.read());
    QCOMPARE(vc.instances.size(), 1);
    QCOMPARE(vc.instances[0].binary, qint16(0));
    // The vector holds the archives as raw pointers, so the test deletes them itself.
    qDeleteAll(archives);
}

void TestIPLFile::streamStaysInsideItsEntry()
{
    using IplStreamWriter::Record;
    // Stream 0 fills its one sector with two records but claims 100: the bytes after it belong
    // to stream 1 and must not be read as its records.
    TempGame game;
    game.write("data/maps/x.ipl", "inst\nend\n");
    // Two records with a claimed count of 100, sized so the entry is 2048 bytes, as the next check
    // confirms.
    const QByteArray first = IplStreamWriter::stream(
        {{1, 0, 0, 0, 0, 0, 1, 1, 0, -1}, {2, 0, 0, 0, 0, 0, 1, 2, 0, -1}}, 100, 2048 - 80);
    QCOMPARE(first.size(), 2048);
    game.write(
        "models/gta3.img",
        ImgWriter::version2(
            {entry("x_stream0.ipl", first),
             entry("x_stream1.ipl", IplStreamWriter::stream({{9, 0, 0, 0, 0, 0, 1, 99, 0, -1}}))}));
    QVector<CIMGArchive *> archives;
    QVERIFY(addArchive(archives, game.file("models/gta3")));
    CIPLFile ipl(game.path(), "data\\maps\\x.ipl", &archives, 3);
    StderrCapture err;
    QVERIFY(ipl.read());
    // The reader keeps the two records that fit and reports the mismatch, then still reads stream
    // 1, whose id 99 follows.
    QVERIFY(err.text().contains("x_stream0.ipl claims 100 records; 2 fit in its 2048 bytes"));
    QStringList ids;
    for (const TIPLInstance &p : ipl.instances)
        ids << QString::number(p.id);
    QCOMPARE(ids, (QStringList{"1", "2", "99"}));
    qDeleteAll(archives);
}

void TestIPLFile::damagedStreams_data()
{
    using IplStreamWriter::Record;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("message");
    // Three records with ids 1, 2 and 3. Each row gives how many leading records are read and part
    // of the expected message.
    const QList<Record> three = {{1, 0, 0, 0, 0, 0, 1, 1, 0, -1},
                                 {2, 0, 0, 0, 0, 0, 1, 2, 0, -1},
                                 {3, 0, 0, 0, 0, 0, 1, 3, 0, -1}};
    QTest::newRow("good") << IplStreamWriter::stream(three) << 3 << "";
    // A count of 1000 against a 196-byte entry keeps the three records that fit.
    QTest::newRow("count beyond the entry")
        << IplStreamWriter::stream(three, 1000) << 3 << "claims 1000 records; 3 fit in its 196";
    // 0xffffffff is reported as 4294967295, so the count is read as unsigned.
    QTest::newRow("huge count") << IplStreamWriter::stream(three, 0xffffffffLL) << 3
                                << "claims 4294967295 records; 3 fit";
    // Cutting the entry to 195 bytes, one short of the full 196, leaves two whole records.
    QTest::newRow("last record cut short")
        << IplStreamWriter::stream(three).left(76 + 119) << 2 << "claims 3 records; 2 fit";
    QByteArray farOffset = IplStreamWriter::stream(three);
    // Points the records past the entry's end, so none fit.
    farOffset.replace(28, 4, QByteArray("\x88\x13\x00\x00", 4)); // 5000
    QTest::newRow("offset beyond the entry") << farOffset << 0 << "claims 3 records; 0 fit";
    // 30 bytes are too few for the header, and an empty entry gives 0 bytes. Neither yields any
    // record.
    QTest::newRow("header cut short")
        << IplStreamWriter::stream(three).left(30) << 0 << "too short for its header (30 bytes)";
    QTest::newRow("empty") << QByteArray() << 0 << "too short for its header (0 bytes)";
}

void TestIPLFile::damagedStreams()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, records);
    QFETCH(QString, message);
    CIPLFile ipl(QString(), "x.ipl", nullptr, 3);
    StderrCapture err;
    // readStream takes the bytes directly, with no archive, under the name x_stream0.ipl that
    // every message uses.
    ipl.readStream(bytes, "x_stream0.ipl");
    const QString text = err.text();
    QCOMPARE(ipl.instances.size(), records);
    // Ids count from 1, so the records kept must be the leading ones, in order.
    for (int i = 0; i < records; ++i)
        QCOMPARE(ipl.instances[i].id, quint32(i + 1));
    // A good stream must print nothing. A damaged one must name the entry and contain the row's
    // message.
    if (message.isEmpty())
        QCOMPARE(text, QString());
    else
        QVERIFY2(text.contains("x_stream0.ipl") && text.contains(message), qPrintable(text));
}

TOLVANE_TEST_MAIN(TestIPLFile)
#include "tst_iplfile.moc"
