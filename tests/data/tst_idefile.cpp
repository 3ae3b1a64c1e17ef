/*
 * Exercises the item definition reader and writer for games 1, 2 and 3, which the rows call III,
 * VC and SA. It covers how objs, tobj and 2dfx lines become records, how a line is rebuilt with
 * only its changed fields replaced, and how LOD names pair with their bases. On save it checks
 * that unknown lines, line endings and untouched bytes survive, and it covers the list operations
 * on the records. The parse helper feeds text straight to a file object that has no path, for
 * tests that never touch disk. The save tests write real files into a temporary game folder, read
 * them, edit the records and compare the bytes that come back.
 */
#include "gamefiles.h"
#include "gametext.h"
#include "idefile.h"
#include "records.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>

class TestIDEFile : public QObject
{
    Q_OBJECT
private slots:
    void readsAndWritesLines_data();
    void readsAndWritesLines();
    void changedFieldsOnly_data();
    void changedFieldsOnly();
    void readsLights();
    void sections_data();
    void sections();
    void pairsLods_data();
    void pairsLods();
    void saveRoundTrip_data();
    void saveRoundTrip();
    void saveKeepsOtherLinesOfItsBlocks();
    void saveOwnsOnlyItsBlocks_data();
    void saveOwnsOnlyItsBlocks();
    void saveKeepsLineEndings();
    void saveFailureKeepsFile();
    void saveStaysInsideFolder();
    void savesThroughResolver();
    void writesEmptyFile();
    void listOperations();
    void recordsKeepTheirAddress();
};

// Gives the file object an empty base and relative path so it reads only the given text; the
// caller owns the result and each test wraps it in a unique_ptr.
static CIDEFile *parse(int game, const QString &text)
{
    auto *ide = new CIDEFile(QString(), QString(), nullptr, game, nullptr);
    ide->readText(text);
    return ide;
}

void TestIDEFile::readsAndWritesLines_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("line");
    // id|model|txd|count|distance|flags|on|off|hasLod|isLod|extra distances
    QTest::addColumn<QString>("record");
    // The line once the draw distance is raised by 1: that field alone is written anew.
    QTest::addColumn<QString>("raised");

    // Games 1 and 2 write an object count before the distance; SA lines may leave it out, and the
    // record then shows a count of 1.
    QTest::newRow("III objs") << 1 << "objs"
                              << "100, box , boxtex, 1, 150, 4"
                              << "100|box|boxtex|1|150|4|0|0|0|0|"
                              << "100, box , boxtex, 1, 151, 4";
    QTest::newRow("VC objs") << 2 << "objs"
                             << "100,box,boxtex,1,150,4"
                             << "100|box|boxtex|1|150|4|0|0|0|0|"
                             << "100,box,boxtex,1,151,4";
    QTest::newRow("SA objs") << 3 << "objs"
                             << "100, box, boxtex, 150, 4"
                             << "100|box|boxtex|1|150|4|0|0|0|0|"
                             << "100, box, boxtex, 151, 4";
    // Six fields in SA objs mean the count is present, so 2000 is read as the distance and 0 as
    // the flags.
    QTest::newRow("SA objs with the object count") << 3 << "objs"
                                                   << "320, airtrain_vlo, generic, 1, 2000, 0"
                                                   << "320|airtrain_vlo|generic|1|2000|0|0|0|0|0|"
                                                   << "320, airtrain_vlo, generic, 1, 2001, 0";
    QTest::newRow("SA tobj with the object count") << 3 << "tobj"
                                                   << "321, lamp, lamps, 1, 100, 4, 20, 6"
                                                   << "321|lamp|lamps|1|100|4|20|6|0|0|"
                                                   << "321, lamp, lamps, 1, 101, 4, 20, 6";
    // A trailing comma adds an empty last field that is not counted, so five fields still read as
    // the short SA form, and the comma is written back.
    QTest::newRow("SA objs ending in a comma") << 3 << "objs"
                                               << "322, box, boxtex, 150, 4,"
                                               << "322|box|boxtex|1|150|4|0|0|0|0|"
                                               << "322, box, boxtex, 151, 4,";
    // A field of blanks of any kind is no field either, though it reads as no number.
    QTest::newRow("SA objs ending in a comma and a no-break space")
        << 3 << "objs"
        << "320, airtrain_vlo, generic, 2000, 0,\u00a0"
        << "320|airtrain_vlo|generic|1|2000|0|0|0|0|0|"
        << "320, airtrain_vlo, generic, 2001, 0,\u00a0";
    // The same with the object count: six fields before the comma.
    QTest::newRow("SA objs with the object count ending in a comma")
        << 3 << "objs"
        << "320, airtrain_vlo, generic, 1, 2000, 0,"
        << "320|airtrain_vlo|generic|1|2000|0|0|0|0|0|"
        << "320, airtrain_vlo, generic, 1, 2001, 0,";
    QTest::newRow("SA objs with the object count ending in blank fields")
        << 3 << "objs"
        << "320, airtrain_vlo, generic, 1, 2000, 0, \t,\u00a0"
        << "320|airtrain_vlo|generic|1|2000|0|0|0|0|0|"
        << "320, airtrain_vlo, generic, 1, 2001, 0, \t,\u00a0";
    QTest::newRow("SA tobj with the object count ending in a comma")
        << 3 << "tobj"
        << "321, lamp, lamps, 1, 100, 4, 20, 6, "
        << "321|lamp|lamps|1|100|4|20|6|0|0|"
        << "321, lamp, lamps, 1, 101, 4, 20, 6, ";
    // Count 3 gives three distances: 78 goes in the distance field, 200 and 60 into the extra list
    // shown as 200/60, and 128 is the flags.
    QTest::newRow("VC three distances") << 2 << "objs"
                                        << "417, lamppost2, dynsigns, 3, 78, 200, 60, 128"
                                        << "417|lamppost2|dynsigns|3|78|128|0|0|0|0|200/60"
                                        << "417, lamppost2, dynsigns, 3, 79, 200, 60, 128";
    // Count 2 with only one field after the distance: 45 is the second distance and the flags stay
    // 0.
    QTest::newRow("VC two distances, no flags") << 2 << "objs"
                                                << "418, pole, dynsigns, 2, 90, 45"
                                                << "418|pole|dynsigns|2|90|0|0|0|0|0|45"
                                                << "418, pole, dynsigns, 2, 91, 45";
    QTest::newRow("VC count 1, no flags") << 2 << "objs"
                                          << "419, pole, tex, 1, 90"
                                          << "419|pole|tex|1|90|0|0|0|0|0|"
                                          << "419, pole, tex, 1, 91";
    // Count 0 is outside 1 to 3, so one distance, 90, is read and 8 becomes the flags.
    QTest::newRow("VC count outside 1 to 3 reads one distance") << 2 << "objs"
                                                                << "420, pole, tex, 0, 90, 8"
                                                                << "420|pole|tex|0|90|8|0|0|0|0|"
                                                                << "420, pole, tex, 0, 91, 8";
    // 149.5 reads as 149; raised by one, the field is written anew as 150, so the fraction is lost
    // only because that field changed.
    QTest::newRow("VC distance with a fraction reads as its whole part")
        << 2 << "objs"
        << "1211, lhroadc4, lh_roads, 1, 149.5, 1"
        << "1211|lhroadc4|lh_roads|1|149|1|0|0|0|0|"
        << "1211, lhroadc4, lh_roads, 1, 150, 1";
    // -20.75 loses its fraction toward zero and gives -20, so the raised line reads -19.
    QTest::newRow("negative distance with a fraction") << 3 << "objs"
                                                       << "12, m, t, -20.75, 0"
                                                       << "12|m|t|1|-20|0|0|0|0|0|"
                                                       << "12, m, t, -19, 0";
    // 257 keeps 1 as the count (257 - 256), 70000 keeps 4464 as the distance (70000 - 65536), and
    // 3000000000 gives flags 0, yet the untouched fields keep their text.
    QTest::newRow("values kept at the field's width") << 1 << "objs"
                                                      << "5, m, t, 257, 70000, 3000000000"
                                                      << "5|m|t|1|4464|0|0|0|0|0|"
                                                      << "5, m, t, 257, 4465, 3000000000";
    // x5, far and 0x10 each give 0; raising the distance from 0 writes 1 in place of far while the
    // other fields keep their text.
    QTest::newRow("bad numbers give 0") << 3 << "objs"
                                        << "x5, m, t, far, 0x10"
                                        << "0|m|t|1|0|0|0|0|0|0|"
                                        << "x5, m, t, 1, 0x10";
    // -1 is held in the unsigned id as 4294967295 but written back as -1, since the id did not
    // change.
    QTest::newRow("negative id kept as written") << 3 << "objs"
                                                 << "-1, m, t, 10, 0"
                                                 << "4294967295|m|t|1|10|0|0|0|0|0|"
                                                 << "-1, m, t, 11, 0";
    // Empty model and texture fields still count toward the number of fields.
    QTest::newRow("empty model") << 3 << "objs"
                                 << "16791, , , 299, 0"
                                 << "16791|||1|299|0|0|0|0|0|"
                                 << "16791, , , 300, 0";
    QTest::newRow("SA tobj seven fields") << 3 << "tobj"
                                          << "600, lamp, lamps, 100, 4, 20, 6"
                                          << "600|lamp|lamps|1|100|4|20|6|0|0|"
                                          << "600, lamp, lamps, 101, 4, 20, 6";
    QTest::newRow("VC tobj") << 2 << "tobj"
                             << "600, lamp, lamps, 1, 100, 4, 20, 6"
                             << "600|lamp|lamps|1|100|4|20|6|0|0|"
                             << "600, lamp, lamps, 1, 101, 4, 20, 6";
    QTest::newRow("VC tobj two distances") << 2 << "tobj"
                                           << "601, lamp, lamps, 2, 100, 50, 4, 20, 6"
                                           << "601|lamp|lamps|2|100|4|20|6|0|0|50"
                                           << "601, lamp, lamps, 2, 101, 50, 4, 20, 6";
    // Seven fields with a count in VC tobj leave the off hour out; it reads as 0 and the line
    // still gives a timed record.
    QTest::newRow("VC tobj seven fields lacks its off hour") << 2 << "tobj"
                                                             << "602, lamp, lamps, 1, 100, 4, 20"
                                                             << "602|lamp|lamps|1|100|4|20|0|0|0|"
                                                             << "602, lamp, lamps, 1, 101, 4, 20";
    QTest::newRow("tobj with both hours 0 stays timed") << 3 << "tobj"
                                                        << "603, lamp, lamps, 100, 4, 0, 0"
                                                        << "603|lamp|lamps|1|100|4|0|0|0|0|"
                                                        << "603, lamp, lamps, 101, 4, 0, 0";
}

void TestIDEFile::readsAndWritesLines()
{
    QFETCH(int, game);
    QFETCH(QString, section);
    QFETCH(QString, line);
    QFETCH(QString, record);
    QFETCH(QString, raised);
    // Each case wraps the line in its section keyword and an end line.
    std::unique_ptr<CIDEFile> ide(parse(game, section + "\n" + line + "\nend\n"));
    QCOMPARE(ide->objects.size(), 1);
    QCOMPARE(dumpObject(ide->objects[0]), record);
    // Unchanged, the line is written back as it was read.
    QCOMPARE(ide->lineText(0), line);
    // An index past the end, or a negative one, gives the text NULL.
    QCOMPARE(ide->lineText(1), QString("NULL"));
    QCOMPARE(ide->lineText(-1), QString("NULL"));
    ide->objects[0].drawDistance += 1;
    QCOMPARE(ide->lineText(0), raised);

    // Too few fields: no definition.
    const QString shortLine = section == "objs" ? "1, a, b, 2" : "1, a, b, 2, 3, 4";
    std::unique_ptr<CIDEFile> none(parse(game, section + "\n" + shortLine + "\nend\n"));
    QCOMPARE(none->objects.size(), 0);
}

void TestIDEFile::changedFieldsOnly_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("written");
    // Only the model field is replaced; the two spaces before it and the one after stay.
    QTest::newRow("model renamed, spacing kept") << 3 << "100,  box ,boxtex, 150, 4"
                                                 << "model"
                                                 << "100,  crate ,boxtex, 150, 4";
    // A change of case alone counts as a change and is written.
    QTest::newRow("model case") << 3 << "100, Box, boxtex, 150, 4"
                                << "model"
                                << "100, box, boxtex, 150, 4";
    QTest::newRow("flags written in full") << 3 << "100, box, boxtex, 150, 4"
                                           << "flags"
                                           << "100, box, boxtex, 150, 2097152";
    // A VC line that had no flags gets them appended once they are set.
    QTest::newRow("missing flags added") << 2 << "419, pole, tex, 1, 90"
                                         << "flags"
                                         << "419, pole, tex, 1, 90, 2097152";
    // Raising the count from 1 to 2 inserts a second distance, a copy of the first, 150, before
    // the flags.
    QTest::newRow("count raised gives a distance") << 2 << "100, box, boxtex, 1, 150, 4"
                                                   << "count"
                                                   << "100, box, boxtex, 2, 150, 150, 4";
    // Lowering the count from 3 to 2 drops the last extra distance, 60, and keeps 200.
    QTest::newRow("count lowered drops a distance")
        << 2 << "417, lamppost2, dynsigns, 3, 78, 200, 60, 128"
        << "count"
        << "417, lamppost2, dynsigns, 2, 78, 200, 128";
    // Another field changes, so 149.5 stays as written: the distance itself did not change.
    QTest::newRow("distance with a fraction stays as written")
        << 2 << "4170, nbmiamiland048, nbeachgen, 1, 149.5, 0"
        << "flags"
        << "4170, nbmiamiland048, nbeachgen, 1, 149.5, 2097152";
    // Text after the known fields stays when another field changes.
    QTest::newRow("text after the fields stays") << 2 << "100, box, boxtex, 1, 150, 4, extra"
                                                 << "id"
                                                 << "7, box, boxtex, 1, 150, 4, extra";
}

void TestIDEFile::changedFieldsOnly()
{
    QFETCH(int, game);
    QFETCH(QString, line);
    QFETCH(QString, edit);
    QFETCH(QString, written);
    std::unique_ptr<CIDEFile> ide(parse(game, "objs\n" + line + "\nend\n"));
    QCOMPARE(ide->objects.size(), 1);
    TIDEObject &o = ide->objects[0];
    // Each row names the one field changed; Box is lowered to box, and any other model becomes
    // crate.
    if (edit == "model") o.model = o.model == "Box" ? "box" : "crate";
    if (edit == "flags") o.flags = 2097152;
    if (edit == "count") o.objectCount = 2;
    if (edit == "id") o.id = 7;
    QCOMPARE(ide->lineText(0), written);
}

void TestIDEFile::readsLights()
{
    // The fields marked x are not compared here; only the position, colour, the 2.5 and the last
    // number reach the dump.
    std::unique_ptr<CIDEFile> ide(
        parse(3, "2dfx\n"
                 "700, 1.5, -2, 3.25, 255, 128, 0, 200, 0, x, x, x, x, 2.5, x, x, 3\n"
                 "701, 1, 2, 3, 4, 5, 6, 7, 0, x, x, x, x, 1, x, x\n"
                 "702, 0, 0, 0, 300, 1, 1, 1, 9, x, x, x, x, 1e40, x, x, 258, extra\n"
                 "end\n"));
    // The 701 line has sixteen fields, one short, so only 700 and 702 become lights; the extra
    // text after 702's seventeenth field does not stop it from reading. From 702, 300 keeps 44,
    // 258 keeps 2 and 1e40 gives 0.
    QCOMPARE(ide->lights.size(), 2);
    QCOMPARE(dumpLight(ide->lights[0]), QString("700|1.5|-2|3.25|255|128|0|200|2.5|3"));
    // Colours and flash type keep their low 8 bits; a float out of range reads as 0.
    QCOMPARE(dumpLight(ide->lights[1]), QString("702|0|0|0|44|1|1|1|0|2"));
}

void TestIDEFile::sections_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    // Both blocks are read in file order, so the standard id comes before the timed one.
    QTest::newRow("both") << "objs\n1, a, a, 1, 1\nend\ntobj\n2, b, b, 1, 1, 1, 2\nend\n"
                          << QStringList{"1", "2"};
    // Without "tobj" the objs lines must not be read a second time as timed ones.
    QTest::newRow("no tobj") << "objs\n1, a, a, 1, 1, 5, 6, 7\nend\n" << QStringList{"1"};
    // Without "objs" the tobj lines must not be read as standard ones.
    QTest::newRow("no objs") << "tobj\n2, b, b, 1, 1, 1, 2\nend\n" << QStringList{"2"};
    // Lines outside any section are not definitions.
    QTest::newRow("neither") << "# nothing here\n1, a, a, 1, 1\n" << QStringList{};
    // The tobj keyword ends objs without an end line; the empty tobj and 2dfx give nothing.
    QTest::newRow("objs runs into tobj") << "objs\n1, a, a, 1, 1\ntobj\nend\n2dfx\nend\n"
                                         << QStringList{"1"};
    // Lines under cars are not read as standard definitions, though the keyword ends objs.
    QTest::newRow("objs runs into cars")
        << "objs\n1, a, a, 1, 1\ncars\n9, car, car, car, 1, 1, 1\nend\n"
        << QStringList{"1"};
    // Sections start and end at whole lines only, as the writer finds them.
    QTest::newRow("keyword inside a comment starts nothing") << "#objs\n1, a, a, 1, 1\nend\n"
                                                             << QStringList{};
    // #end is a comment, so 2 is still inside objs; 3 comes after the real end and is not read.
    QTest::newRow("comments end nothing")
        << "objs\n1, a, a, 1, 1\n# legend\n#end\n2, b, b, 1, 1\nend\n3, c, c, 1, 1\n"
        << QStringList{"1", "2"};
    // The end line is matched once its spaces are trimmed, so 2 falls outside the section.
    QTest::newRow("end with spaces around") << "objs\n1, a, a, 1, 1\n end \n2, b, b, 1, 1\n"
                                            << QStringList{"1"};
}

void TestIDEFile::sections()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    std::unique_ptr<CIDEFile> ide(parse(3, text));
    QStringList got;
    for (const TIDEObject &o : ide->objects)
        got << QString::number(o.id);
    QCOMPARE(got, ids);
}

void TestIDEFile::pairsLods_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QString>("hasLod");
    QTest::addColumn<QString>("isLod");
    // bldbig and LODbig pair as base and LOD, so the first gets hasLod and the second isLod; other
    // stays unpaired.
    QTest::newRow("base and LOD") << 2 << QStringList{"bldbig", "LODbig", "other"} << "100"
                                  << "010";
    // Game 1 pairs as well, whichever of the two comes first.
    QTest::newRow("III too") << 1 << QStringList{"LODbig", "bldbig"} << "01"
                             << "10";
    // Game 3 leaves both flags clear.
    QTest::newRow("not for San Andreas") << 3 << QStringList{"bldbig", "LODbig"} << "00"
                                         << "00";
    // The LOD prefix must match in upper case exactly.
    QTest::newRow("case-sensitive") << 2 << QStringList{"bldbig", "lodbig", "LODBIG"} << "000"
                                    << "000";
    // A three-letter base and the bare prefix do not pair.
    QTest::newRow("short base") << 2 << QStringList{"abc", "LOD"} << "00"
                                << "00";
    // Neither name gets a flag.
    QTest::newRow("LOD name never a base") << 2 << QStringList{"xLODab", "LODLODab"} << "00"
                                           << "00";
    // Two LODs for one base both get isLod.
    QTest::newRow("several LODs") << 2 << QStringList{"bldbig", "LODbig", "LODbig"} << "100"
                                  << "011";
    // "id=model" gives a definition its own id; the last of a name decides each flag.
    QTest::newRow("last LOD decides") << 2 << QStringList{"bldbig", "LODbig", "0=LODbig"} << "000"
                                      << "011";
    // Here the last bldbig has id 0 and the last LODbig id 9: both bases get hasLod and neither
    // LOD gets isLod.
    QTest::newRow("last base decides")
        << 2 << QStringList{"bldbig", "0=bldbig", "LODbig", "9=LODbig"} << "1100"
        << "0000";
}

void TestIDEFile::pairsLods()
{
    QFETCH(int, game);
    QFETCH(QStringList, models);
    QFETCH(QString, hasLod);
    QFETCH(QString, isLod);
    // Builds one objs line per model, with the count field only for games 1 and 2, and ids that
    // count from 1 unless given.
    QString text = "objs\n";
    for (int i = 0; i < models.size(); ++i) {
        const QStringList idAndModel = models[i].split('=');
        const QString id = idAndModel.size() == 2 ? idAndModel[0] : QString::number(i + 1);
        text += id + ", " + idAndModel.last() + ", t, " + (game == 3 ? "" : "1, ") + "100, 0\n";
    }
    std::unique_ptr<CIDEFile> ide(parse(game, text + "end\n"));
    QString gotHas, gotIs;
    for (const TIDEObject &o : ide->objects) {
        gotHas += o.hasLod ? '1' : '0';
        gotIs += o.isLod ? '1' : '0';
    }
    QCOMPARE(gotHas, hasLod);
    QCOMPARE(gotIs, isLod);
}

// A header comment, two standard definitions, one timed one, one light and a trailing comment,
// used by the save tests in both LF and CR LF form.
static const QByteArray kSample = "# Definitions of the harbour\n"
                                  "objs\n"
                                  "100, crane, harbour, 1, 300, 0\n"
                                  "417, lamppost2, dynsigns, 3, 78, 200, 60, 128\n"
                                  "end\n"
                                  "tobj\n"
                                  "600, lamp, lamps, 1, 100, 4, 20, 6\n"
                                  "end\n"
                                  "2dfx\n"
                                  "600, 0, 0, 1, 255, 255, 255, 200, 0, a, b, c, d, 1.5, e, f, 2\n"
                                  "end\n"
                                  "# trailing comment\n";

void TestIDEFile::saveRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("LF") << kSample;
    QByteArray crlf = kSample;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CR LF") << crlf;
    // Drops the final line break, which must stay absent after a save.
    QTest::newRow("no line break at the end") << kSample.left(kSample.size() - 1);
}

void TestIDEFile::saveRoundTrip()
{
    QFETCH(QByteArray, bytes);
    TempGame game;
    game.write("data/harbour.ide", bytes);
    // The relative path uses backslashes; read resolves it under the game folder.
    CIDEFile ide(game.path(), "data\\harbour.ide", nullptr, 2, nullptr);
    QVERIFY(ide.read());
    const QStringList before = dumpIDE(ide);
    // Nothing changed, so the file comes back byte for byte, however often it is saved.
    QVERIFY(ide.save());
    QCOMPARE(game.read("data/harbour.ide"), bytes);
    QVERIFY(ide.save());
    QCOMPARE(game.read("data/harbour.ide"), bytes);

    // A fresh read of the saved file gives the same records as the first read.
    CIDEFile again(game.path(), "data\\harbour.ide", nullptr, 2, nullptr);
    QVERIFY(again.read());
    QCOMPARE(dumpIDE(again), before);
    QVERIFY(again.save());
    QCOMPARE(game.read("data/harbour.ide"), bytes);
}

void TestIDEFile::saveKeepsOtherLinesOfItsBlocks()
{
    // Comments, blank lines and lines too short to be definitions stay where they are while
    // the definitions around them are edited, removed, moved and added.
    const QByteArray file = "objs\n"
                            "# misc\n"
                            "100, crane, harbour, 300, 0\n"
                            "\n"
                            "101, short, line\n"
                            "102, gone, harbour, 300, 0\n"
                            "103, lamp, lamps, 100, 4\n"
                            "# legend\n"
                            "end\n"
                            "tobj\n"
                            "#end\n"
                            "600, sign, signs, 100, 4, 20, 6\n"
                            "600, x\n"
                            "end\n";
    TempGame game;
    game.write("x.ide", file);
    CIDEFile ide(game.path(), "x.ide", nullptr, 3, nullptr);
    QVERIFY(ide.read());
    // Four definitions are read: 100, 102, 103 and 600; the 101 line and the second 600 line have
    // too few fields.
    QCOMPARE(ide.objects.size(), 4);
    ide.objects[0].drawDistance = 301;
    // After 102 is removed, index 1 is 103 and index 2 is 600.
    ide.removeObject(102);
    ide.objects[1].timeOn = 20; // 103 gets hours: its line moves to tobj
    ide.objects[1].timeOff = 5;
    // Index 2 is 600; its flags change from 4 to 8.
    ide.objects[2].flags = 8;
    // The new definition goes just before the objs end line, after the legend comment.
    ide.addObject(7);
    QVERIFY(ide.save());
    const QByteArray expected = "objs\n"
                                "# misc\n"
                                "100, crane, harbour, 301, 0\n"
                                "\n"
                                "101, short, line\n"
                                "# legend\n"
                                "7, , , 299, 0\n"
                                "end\n"
                                "tobj\n"
                                "#end\n"
                                // Where it stands among the others, as a reload lists them.
                                "103, lamp, lamps, 100, 4, 20, 5\n"
                                "600, sign, signs, 100, 8, 20, 6\n"
                                "600, x\n"
                                "end\n";
    QCOMPARE(game.read("x.ide"), expected);
    // Saved again, nothing moves: every definition now owns its line as written.
    QVERIFY(ide.save());
    QCOMPARE(game.read("x.ide"), expected);
    // Index 1 is 103, now in tobj; only its distance changes on this save.
    ide.objects[1].drawDistance = 99;
    QVERIFY(ide.save());
    QCOMPARE(game.read("x.ide"),
             QByteArray(expected).replace("103, lamp, lamps, 100", "103, lamp, lamps, 99"));
}

void TestIDEFile::saveOwnsOnlyItsBlocks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    // Definitions are added to each file before saving: 5 standard, 6 timed (hours 1, 2).
    QTest::newRow("both blocks") << QByteArray("#c\nobjs\n1, a, a, 10, 0\nend\ntobj\nend\n#z\n")
                                 << QByteArray("#c\nobjs\n1, a, a, 10, 0\n5, , , 299, 0\nend\n"
                                               "tobj\n6, , , 299, 0, 1, 2\nend\n#z\n");
    // With no tobj section, one is appended at the end of the file.
    QTest::newRow("no tobj line") << QByteArray("objs\n1, a, a, 10, 0\nend\n2dfx\nend\n")
                                  << QByteArray(
                                         "objs\n1, a, a, 10, 0\n5, , , 299, 0\nend\n2dfx\nend\n"
                                         "tobj\n6, , , 299, 0, 1, 2\nend\n");
    // The tobj block runs to the end of the file, so the timed line goes there, and a new objs
    // block with its own end follows it.
    QTest::newRow("no objs line, no end after tobj")
        << QByteArray("# only timed\ntobj\n")
        << QByteArray("# only timed\ntobj\n6, , , 299, 0, 1, 2\nobjs\n5, , , 299, 0\nend\n");
    // objs ends at the tobj keyword, so the new standard line goes just before it.
    QTest::newRow("objs runs into tobj")
        << QByteArray("objs\n1, a, a, 10, 0\ntobj\nend\n2dfx\nend\n")
        << QByteArray("objs\n1, a, a, 10, 0\n5, , , 299, 0\ntobj\n6, , , 299, 0, 1, 2\n"
                      "end\n2dfx\nend\n");
    // The last line keeps its lack of a line break.
    QTest::newRow("no line break at the end")
        << QByteArray("objs\nend\ntobj\nend\n#last")
        << QByteArray("objs\n5, , , 299, 0\nend\ntobj\n6, , , 299, 0, 1, 2\nend\n#last");
}

void TestIDEFile::saveOwnsOnlyItsBlocks()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    TempGame game;
    game.write("x.ide", file);
    CIDEFile ide(game.path(), "x.ide", nullptr, 3, nullptr);
    QVERIFY(ide.read());
    // 5 keeps both hours 0 and stays a standard definition; 6 gets hours 1 and 2 and goes to tobj,
    // both with the default distance 299.
    ide.addObject(5);
    ide.addObject(6);
    ide.objects.last().timeOn = 1;
    ide.objects.last().timeOff = 2;
    QVERIFY(ide.save());
    QCOMPARE(game.read("x.ide"), saved);

    // Saved again, read anew or not: nothing changes, nothing is repeated.
    QVERIFY(ide.save());
    QCOMPARE(game.read("x.ide"), saved);
    CIDEFile again(game.path(), "x.ide", nullptr, 3, nullptr);
    QVERIFY(again.read());
    QCOMPARE(dumpIDE(again), dumpIDE(ide));
    QVERIFY(again.save());
    QCOMPARE(game.read("x.ide"), saved);
}

void TestIDEFile::saveKeepsLineEndings()
{
    TempGame game;
    QByteArray crlf = kSample;
    crlf.replace("\n", "\r\n");
    game.write("crlf.ide", crlf);
    CIDEFile ide(game.path(), "crlf.ide", nullptr, 2, nullptr);
    QVERIFY(ide.read());
    // Three objects, the timed lamp last with its off hour 6, are read in spite of the CR LF
    // endings.
    QCOMPARE(ide.objects.size(), 3);
    QCOMPARE(ide.lights.size(), 1);
    QCOMPARE(ide.objects[2].timeOff, quint8(6));
    ide.addObject(9);
    QVERIFY(ide.save());
    QByteArray expected = kSample;
    // The new definition goes before the first end, that of objs; as game 2 it gets the count
    // field 1.
    expected.insert(expected.indexOf("end\n"), "9, , , 1, 299, 0\n");
    expected.replace("\n", "\r\n");
    QCOMPARE(game.read("crlf.ide"), expected);
}

void TestIDEFile::saveFailureKeepsFile()
{
    TempGame game;
    game.write("x.ide", kSample);
    CIDEFile ide(game.path(), "x.ide", nullptr, 2, nullptr);
    QVERIFY(ide.read());
    ide.addObject(9);

    // Forces every write to fail; it is switched off again before the file is checked, so later
    // writes work.
    GameFiles::failWritesForTesting(true);
    {
        StderrCapture err;
        QVERIFY(!ide.save());
        QVERIFY(err.text().contains("Could not write"));
    }
    GameFiles::failWritesForTesting(false);
    QCOMPARE(game.read("x.ide"), kSample);
    // No temporary or backup file is left beside it.
    QCOMPARE(QDir(game.path()).entryList(QDir::Files), QStringList{"x.ide"});

    // A directory now stands where the file was: nothing is written.
    QVERIFY(QFile::remove(game.file("x.ide")));
    QVERIFY(QDir().mkpath(game.file("x.ide")));
    QVERIFY(!ide.save());
    QVERIFY(QFileInfo(game.file("x.ide")).isDir());

    // A file that is gone is not made again.
    CIDEFile gone(game.path(), "gone.ide", nullptr, 2, nullptr);
    // Reading a missing file fails, and saving does not create it.
    QVERIFY(!gone.read());
    QVERIFY(!gone.save());
    QVERIFY(!QFile::exists(game.file("gone.ide")));
}

void TestIDEFile::saveStaysInsideFolder()
{
    TempGame outer;
    outer.write("game/data/x.ide", "objs\nend\n");
    outer.write("victim.ide", kSample);
    // The base is the inner game folder while the path climbs to its parent, where victim.ide
    // exists; reading there succeeds but both writes are refused.
    CIDEFile ide(outer.file("game"), "..\\victim.ide", nullptr, 2, nullptr);
    QVERIFY(ide.read());
    ide.addObject(9);
    StderrCapture err;
    QVERIFY(!ide.save());
    QVERIFY(!ide.writeEmpty());
    QVERIFY(err.text().contains("outside the game folder"));
    QCOMPARE(outer.read("victim.ide"), kSample);
}

void TestIDEFile::savesThroughResolver()
{
    TempGame game;
    game.write("data/maps/LA/LAwn.ide", "objs\n1, a, a, 10, 0\nend\n");
    // Backslashes, other case and a trailing space; reading and saving both reach LAwn.ide.
    CIDEFile ide(game.path(), "DATA\\MAPS\\la\\lawn.IDE ", nullptr, 3, nullptr);
    QVERIFY(ide.read());
    QCOMPARE(ide.objects.size(), 1);
    ide.objects[0].drawDistance = 20;
    QVERIFY(ide.save());
    QCOMPARE(game.read("data/maps/LA/LAwn.ide"), QByteArray("objs\n1, a, a, 20, 0\nend\n"));
    // No second folder of another case appears beside LA.
    QCOMPARE(QDir(game.file("data/maps")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"LA"});
}

void TestIDEFile::writesEmptyFile()
{
    TempGame game;
    QDir().mkpath(game.file("data"));
    // writeEmpty creates the file when its folder exists, with a header and three empty sections.
    CIDEFile ide(game.path(), "data\\New.ide", nullptr, 3, nullptr);
    QVERIFY(ide.writeEmpty());
    QCOMPARE(game.read("data/New.ide"), QByteArray("#Item Definition File created by Tolvane\n"
                                                   "objs\nend\ntobj\nend\n2dfx\nend\n"));
    CIDEFile nowhere(game.path(), "missing\\New.ide", nullptr, 3, nullptr);
    // It does not create a missing folder.
    QVERIFY(!nowhere.writeEmpty());
}

void TestIDEFile::listOperations()
{
    std::unique_ptr<CIDEFile> ide(
        parse(3, "objs\n10, a, a, 1, 1\n20, b, b, 1, 1\n10, c, c, 1, 1\nend\n"));
    // With a repeated id, indexOf gives the first; an unknown id gives -1.
    QCOMPARE(ide->indexOf(10), 0);
    QCOMPARE(ide->indexOf(20), 1);
    QCOMPARE(ide->indexOf(30), -1);

    QList<const TIDEObject *> removed;
    // The callback runs once for each removed record, after it has left the list.
    ide->onRemoved = [&](TIDEObject *o) {
        QCOMPARE(ide->objects.indexOf(o), -1); // already out of the list
        removed << o;
    };
    const TIDEObject *first = &ide->objects[0];
    // Only the first record with id 10 goes; the other 10, model c, moves to index 1.
    ide->removeObject(10);
    QCOMPARE(removed, QList<const TIDEObject *>{first});
    QCOMPARE(ide->objects[1].model, QString("c"));
    // An unknown id removes nothing and triggers no callback.
    ide->removeObject(99);
    QCOMPARE(removed.size(), 1);

    ide->addObject(7);
    const TIDEObject &added = ide->objects.last();
    // A new record has empty names, count 1 and distance 299, and it points to the file's light
    // list.
    QCOMPARE(dumpObject(added), QString("7|||1|299|0|0|0|0|0|"));
    QVERIFY(added.showTextures && added.showAlpha && !added.loaded);
    QCOMPARE(added.lights, &ide->lights);
    // removeLast also triggers the callback: the three records left give three more, and the last
    // call on an empty list changes nothing.
    ide->removeLast();
    QCOMPARE(ide->objects.size(), 2);
    ide->removeLast();
    ide->removeLast();
    ide->removeLast();
    QCOMPARE(ide->objects.size(), 0);
    QCOMPARE(removed.size(), 4);

    // indexOfName gives the first exact match, case included, or -1.
    QCOMPARE(CIDEFile::indexOfName({"a", "b", "b"}, "b"), 1);
    QCOMPARE(CIDEFile::indexOfName({"a"}, "A"), -1);
}

void TestIDEFile::recordsKeepTheirAddress()
{
    std::unique_ptr<CIDEFile> ide(parse(3, "objs\n1, a, a, 1, 1\n2, b, b, 1, 1\nend\n"));
    // The pointer is taken before 1000 additions and a removal in front of it; it must still reach
    // model b, now at index 0.
    TIDEObject *second = &ide->objects[1];
    for (int i = 0; i < 1000; ++i)
        ide->addObject(100 + i);
    ide->removeObject(1);
    QCOMPARE(&ide->objects[0], second);
    QCOMPARE(second->model, QString("b"));
}

TOLVANE_TEST_MAIN(TestIDEFile)
#include "tst_idefile.moc"
