/*
 * Tests how a loaded CGameData numbers placements, links each placement to the definition of its
 * id, answers lookups and relinks placements when definitions are removed or added. init writes a
 * temporary game folder holding a data list, two definition files, the placement files and an IMG
 * archive with one stream file, then loads it. cleanup drops both, so each test starts from a
 * fresh registry.
 */
#include "gamedata.h"
#include "idefile.h"
#include "imgwriter.h"
#include "iplfile.h"
#include "iplstream.h"
#include "records.h"
#include "testmain.h"
#include "testsupport.h"

class TestRegistry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numbersAndLinksPlacements();
    void lookups();
    void removingADefinitionRelinks();
    void definitionsKeepTheirAddress();

private:
    std::unique_ptr<TempGame> m_game;
    std::unique_ptr<CGameData> m_data;
};

void TestRegistry::init()
{
    m_game = std::make_unique<TempGame>();
    TempGame &g = *m_game;
    // The commented first line is not a file line, so skip.ide is never read and only two
    // definition files load. MISSING.IPL is listed but never written.
    g.write("data/gta.dat", "# IDE DATA\\MAPS\\SKIP.IDE\n"
                            "IDE DATA\\MAPS\\A.IDE\n"
                            "IDE DATA\\MAPS\\B.IDE\n"
                            "IPL DATA\\MAPS\\ONE.IPL\n"
                            "IPL DATA\\MAPS\\MISSING.IPL\n"
                            "IPL DATA\\MAPS\\TWO.IPL\n"
                            "IPL DATA\\MAP.ZON\n");
    g.write("data/maps/skip.ide", "objs\n100, skipped, t, 10, 0\nend\n");
    g.write("data/maps/a.ide", "objs\n100, a_first, t, 10, 0\n200, a_two, t, 10, 0\nend\n");
    g.write("data/maps/b.ide", "objs\n100, b_dup, t, 10, 0\n300, b_three, t, 10, 0\nend\n");
    g.write("data/maps/one.ipl", "inst\n"
                                 "100, x, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                                 "300, y, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                                 "999, unknown, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                                 "end\n");
    g.write("data/maps/two.ipl", "inst\n200, z, 0, 1, 2, 3, 0, 0, 0, 1, -1\nend\n");
    g.write("data/map.zon", "zone\nend\n");
    ImgWriter::Entry stream;
    stream.name = "two_stream0.ipl";
    // One binary placement of id 300 at 5 6 7. Its name ties it to TWO.IPL, where it follows that
    // file's text placements.
    stream.data = IplStreamWriter::stream({{5, 6, 7, 0, 0, 0, 1, 300, 0, -1}});
    g.write("models/gta3.img", ImgWriter::version2({stream}));

    m_data = std::make_unique<CGameData>(g.path(), 3);
    QVERIFY(m_data->load());
    QCOMPARE(m_data->ides.size(), size_t(2));
    QCOMPARE(m_data->ipls.size(), size_t(3));
}

void TestRegistry::cleanup()
{
    // The loaded data is released before the folder it was read from.
    m_data.reset();
    m_game.reset();
}

void TestRegistry::numbersAndLinksPlacements()
{
    // Each file's uids start 10000 above the end of the previous file's; a file that cannot
    // be read uses none but still moves the counter.
    QCOMPARE(dumpIPL(*m_data->ipls[0]),
             (QStringList{"0|100|a_first|0|1 2 3|0 0 0 1|-1|0|1 1 1|100 a_first",
                          "1|300|b_three|0|1 2 3|0 0 0 1|-1|0|1 1 1|300 b_three",
                          "2|999|unknown|0|1 2 3|0 0 0 1|-1|0|1 1 1|none"}));
    // ONE.IPL holds three placements with uids 0 to 2, so the next base is 3 + 10000 = 10003.
    // MISSING.IPL uses none, so TWO.IPL starts at 20003, and its stream placement takes 20004.
    QCOMPARE(m_data->ipls[1]->uidBase, 10003);
    QCOMPARE(m_data->ipls[1]->instances.size(), 0);
    QCOMPARE(m_data->ipls[2]->uidBase, 20003);
    // The stream placement is named after its definition.
    QCOMPARE(dumpIPL(*m_data->ipls[2]),
             (QStringList{"20003|200|a_two|0|1 2 3|0 0 0 1|-1|0|1 1 1|200 a_two",
                          "20004|300|b_three|0|5 6 7|0 0 0 1|-1|1|1 1 1|300 b_three"}));
    // Id 100 is defined in both a.ide and b.ide, and the earlier file's definition is the one
    // linked.
    QCOMPARE(m_data->ipls[0]->instances[0].definition, &m_data->ides[0]->objects[0]);
}

void TestRegistry::lookups()
{
    QCOMPARE(m_data->findIPLByUid(20004), m_data->ipls[2].get());
    // Uid 0 is ONE.IPL's first placement. Uid 3 falls in no file, because ONE.IPL ends at 2 and
    // MISSING.IPL holds no placements.
    QCOMPARE(m_data->findIPLByUid(0), m_data->ipls[0].get());
    QCOMPARE(m_data->findIPLByUid(3), nullptr);
    QCOMPARE(m_data->findObject(100), &m_data->ides[0]->objects[0]);
    QCOMPARE(m_data->findObject(300), &m_data->ides[1]->objects[1]);
    QCOMPARE(m_data->findObject(999), nullptr);
    QCOMPARE(m_data->findIDEById(100), m_data->ides[0].get());
    QCOMPARE(m_data->findIDEById(300), m_data->ides[1].get());
    QCOMPARE(m_data->findIDEById(999), nullptr);
    // A deleted file is passed over: 100 is found in the next file, 200 nowhere.
    m_data->ides[0]->deleted = true;
    QCOMPARE(m_data->findIDEById(100), m_data->ides[1].get());
    QCOMPARE(m_data->findIDEById(200), nullptr);
    m_data->ides[0]->deleted = false;
    // Names match whichever slash is used, against list lines written with backslashes.
    QCOMPARE(m_data->findIPL("DATA/MAPS/TWO.IPL"), m_data->ipls[2].get());
    QCOMPARE(m_data->findIDE("DATA\\MAPS\\B.IDE"), m_data->ides[1].get());
}

void TestRegistry::removingADefinitionRelinks()
{
    CIDEFile &a = *m_data->ides[0];
    CIDEFile &b = *m_data->ides[1];
    TIPLInstance &x = m_data->ipls[0]->instances[0];
    TIPLInstance &y = m_data->ipls[0]->instances[1];
    TIPLInstance &stream = m_data->ipls[2]->instances[1];

    // The next definition of the id in registry order takes over, then none.
    a.removeObject(100);
    QCOMPARE(x.definition, &b.objects[0]);
    QCOMPARE(x.definition->model, QString("b_dup"));
    b.removeObject(100);
    QCOMPARE(x.definition, nullptr);
    // The placement keeps its own model name after it loses every definition.
    QCOMPARE(x.model, QString("a_first"));

    // An id added again in an earlier file wins over a later one.
    a.addObject(300);
    // Removing b.ide's last definition, b_three, leaves a.ide's new 300 as the link for both the
    // text and the stream placement. TWO.IPL's first placement stays on a_two.
    b.removeLast();
    QCOMPARE(y.definition, &a.objects.last());
    QCOMPARE(stream.definition, &a.objects.last());
    QCOMPARE(m_data->ipls[2]->instances[0].definition, &a.objects[0]);
}

void TestRegistry::definitionsKeepTheirAddress()
{
    CIDEFile &b = *m_data->ides[1];
    TIPLInstance &y = m_data->ipls[0]->instances[1];
    const TIDEObject *three = y.definition;
    // The 500 additions grow b.ide's storage, yet the placement's pointer must stay on the same
    // definition.
    for (int i = 0; i < 500; ++i)
        b.addObject(5000 + i);
    b.removeObject(100);
    QCOMPARE(y.definition, three);
    QCOMPARE(y.definition->model, QString("b_three"));
    // With b_dup removed, b_three is now at index 0 and still has its old address, so definitions
    // do not move on growth or on removal ahead of them.
    QCOMPARE(&b.objects[0], three);
}

TOLVANE_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"
