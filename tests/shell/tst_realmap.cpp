#include "gamedata.h"
#include "iplfile.h"
#include "mainwindow.h"
#include "maplist.h"
#include "mapview.h"
#include "testmain.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QSet>

// The real San Andreas and Vice City files through the whole window: every file shown, at
// both distances, then picked over. Their models are not there, so the map stays empty; what
// matters is that nothing breaks on real placements and definitions.
class TestRealMap : public QObject
{
    Q_OBJECT
private slots:
    void everyFileShown_data();
    void everyFileShown();
};

void TestRealMap::everyFileShown_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("kind");
    QTest::newRow("San Andreas") << "sa" << 3;
    QTest::newRow("Vice City") << "vc" << 2;
}

void TestRealMap::everyFileShown()
{
    QFETCH(QString, folder);
    QFETCH(int, kind);
    const QString root = realDataPath(folder);
    if (root.isEmpty()) QSKIP("real game files not present");
    CGameData data(root, kind);
    StderrCapture err;
    QVERIFY(data.load());
    {
        MainWindow window(nullptr, &data);
        window.setAttribute(Qt::WA_QuitOnClose, false);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (QCheckBox *box : window.mapList->boxes)
            box->setChecked(true);
        window.mapList->boxes[0]->click();
        {
            // Every missing model is told once in a refresh, not once per placement.
            StderrCapture one;
            window.mapList->boxes[0]->click();
            QSet<QString> told;
            for (const QString &line : one.text().split('\n', Qt::SkipEmptyParts)) {
                if (!line.startsWith("Error with file ")) continue;
                QVERIFY2(!told.contains(line), qPrintable(line));
                told.insert(line);
            }
            QVERIFY(!told.isEmpty());
        }
        int visible = 0, drawn = 0;
        for (const auto &ipl : data.ipls) {
            visible += ipl->visible;
            for (const TIPLInstance &inst : ipl->instances)
                drawn += inst.drawn;
        }
        QCOMPARE(visible, int(data.ipls.size()));
        QVERIFY(drawn > 1000);
        window.LODchanged("Long Distance (LOD)");
        window.TIMEchanged("23:00");
        CMapView *view = window.mapView;
        QCOMPARE(view->pickObject(view->width() / 2, view->height() / 2), -1);
        window.mapView->grabFramebuffer();
        // Nothing was changed, so nothing asks to be saved.
        for (const auto &ipl : data.ipls)
            QVERIFY(!ipl->modified);
    }
    err.text();
}

TOLVANE_TEST_MAIN(TestRealMap)
#include "tst_realmap.moc"
