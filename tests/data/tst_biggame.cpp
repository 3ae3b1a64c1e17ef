// The synthetic installation of the benchmarks, at small scales: what the loader finds in it is
// what the generator promised.
#include "biggame.h"
#include "dffmodel.h"
#include "gamedata.h"
#include "idefile.h"
#include "imgarchive.h"
#include "iplfile.h"
#include "testmain.h"
#include "testsupport.h"

#include <QSet>

// Writes the synthetic installation at small scales and checks that the loader finds exactly the
// counts the generator reported, and that one scale always gives the same bytes.
class TestBigGame : public QObject
{
    Q_OBJECT
private slots:
    void loadsWhatWasWritten_data();
    void loadsWhatWasWritten();
    void sameScaleSameBytes();
};

// The scale sets the sizes: 0.02 gives qMax(1, qRound(1.0)) = 1 IDE file and qRound(320.0) = 320
// archive entries; 0.06 gives 3 IDE files and 960 entries.
void TestBigGame::loadsWhatWasWritten_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("one file each") << 0.02;
    QTest::newRow("three files each") << 0.06;
}

void TestBigGame::loadsWhatWasWritten()
{
    QFETCH(double, scale);
    TempGame game;
    TBigGameCounts counts;
    QVERIFY(writeBigGame(game.path(), scale, &counts));
    QCOMPARE(counts.ideFiles, qMax(1, qRound(50 * scale)));
    QCOMPARE(counts.archiveEntries, qRound(16000 * scale));
    QVERIFY(counts.timedDefinitions > 0 && counts.lodDefinitions > 0);
    QVERIFY(counts.textPlacements > 0 && counts.streamPlacements > 0);

    // Kind 3 is the San Andreas layout, whose data list is data/gta.dat, the list
    // sameScaleSameBytes compares.
    CGameData data(game.path(), 3);
    QVERIFY(data.load());
    QCOMPARE(int(data.ides.size()), counts.ideFiles);
    QCOMPARE(int(data.ipls.size()), counts.iplFiles);
    QCOMPARE(data.archives->size(), 1);
    CIMGArchive &archive = *data.archives->first();
    QCOMPARE(int(archive.entries.size()), counts.archiveEntries);

    int definitions = 0, timed = 0, lods = 0;
    QSet<QString> models, dictionaries;
    for (const auto &ide : data.ides) {
        for (const TIDEObject &def : ide->objects) {
            ++definitions;
            // A definition counts as timed when either hour is nonzero and as a LOD when its draw
            // distance is over 300; the generator's tallies are checked against these same rules.
            timed += def.timeOn != 0 || def.timeOff != 0;
            lods += def.drawDistance > 300;
            models.insert(def.model);
            dictionaries.insert(def.txd);
        }
    }
    QCOMPARE(definitions, counts.definitions);
    QCOMPARE(timed, counts.timedDefinitions);
    QCOMPARE(lods, counts.lodDefinitions);
    QCOMPARE(int(models.size()), counts.models);
    QCOMPARE(int(dictionaries.size()), counts.dictionaries);
    // Each texture dictionary named by a definition must open from the one archive with a nonzero
    // size; open hands back a FILE that the test closes itself.
    for (const QString &d : dictionaries) {
        qint64 bytes = 0;
        FILE *f = archive.open(d + ".txd", &bytes);
        QVERIFY2(f && bytes > 0, qPrintable(d));
        std::fclose(f);
    }
    // Every model is in the archive and reads whole, with the triangles promised.
    qint64 triangles = 0;
    for (const QString &m : models) {
        // A fresh model per name, reading through the loaded archives; only geometry 1 adds to the
        // triangle total.
        CDFFModel dff(game.path(), nullptr, data.archives);
        QVERIFY2(dff.load(m + ".dff"), qPrintable(m));
        QVERIFY(dff.geometry(1));
        triangles += dff.geometry(1)->triangleCount;
    }
    QCOMPARE(triangles, counts.modelTriangles);

    int text = 0, binary = 0, linked = 0;
    for (const auto &ipl : data.ipls) {
        for (const TIPLInstance &p : ipl->instances) {
            (p.binary ? binary : text) += 1;
            QVERIFY2(p.definition, qPrintable(QString::number(p.id)));
            QCOMPARE(p.definition->id, p.id);
            QCOMPARE(p.model, p.definition->model);
            // A LOD index names a LOD placement of the same file.
            if (p.lod >= 0) {
                QVERIFY(p.lod < ipl->instances.size());
                const TIPLInstance &lod = ipl->instances[p.lod];
                QVERIFY(lod.definition && lod.definition->drawDistance > 300);
                QCOMPARE(lod.binary, qint16(0));
                ++linked;
            }
        }
    }
    QCOMPARE(text, counts.textPlacements);
    QCOMPARE(binary, counts.streamPlacements);
    QVERIFY(linked > 0);
}

// Two writes at one scale into separate folders must match byte for byte in the archive, the data
// list and the first IDE and IPL, so the output depends on nothing but the scale.
void TestBigGame::sameScaleSameBytes()
{
    TempGame a, b;
    QVERIFY(writeBigGame(a.path(), 0.02));
    QVERIFY(writeBigGame(b.path(), 0.02));
    for (const char *file :
         {"models/gta3.img", "data/gta.dat", "data/maps/big/big00.ide", "data/maps/big/big00.ipl"})
        QVERIFY2(a.read(file) == b.read(file), file);
}

TOLVANE_TEST_MAIN(TestBigGame)
#include "tst_biggame.moc"
