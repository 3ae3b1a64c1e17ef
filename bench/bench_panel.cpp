// The placements panel on a generated San Andreas-size installation: opening the largest IPL
// file, and deleting all of its placements at once ("Select All", Delete, Yes). Run by hand:
//   xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" build/bench/bench_panel [scale]
#include "biggame.h"
#include "gamedata.h"
#include "iplfile.h"
#include "ipllists.h"
#include "ipltree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    QTemporaryDir dir;
    if (!writeBigGame(dir.path(), scale)) return 1;
    std::fflush(stderr);
    FILE *quiet = std::freopen("/dev/null", "w", stderr); // diagnostics of loader and panel
    (void)quiet;
    CGameData data(dir.path(), 3);
    if (!data.load()) return 1;
    int largest = 0;
    for (size_t i = 0; i < data.ipls.size(); ++i)
        if (data.ipls[i]->instances.size() > data.ipls[size_t(largest)]->instances.size())
            largest = int(i);
    const int count = data.ipls[size_t(largest)]->instances.size();

    CIPLTree panel(nullptr, &data);
    panel.resize(400, 900);
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel)) return 1;
    QElapsedTimer clock;
    clock.start();
    panel.fileView->setCurrentIndex(panel.fileModel->index(largest));
    panel.iplSelected();
    QApplication::processEvents();
    const qint64 open = clock.elapsed();

    panel.placementView->selectAll();
    QTimer yes;
    // The question is answered Yes; a notice (stream placements are kept) has only OK.
    QObject::connect(&yes, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        QAbstractButton *answer = box->button(QMessageBox::Yes);
        if (!answer) answer = box->button(QMessageBox::Ok);
        if (answer)
            answer->click();
        else
            box->reject();
    });
    yes.start(1);
    clock.restart();
    panel.delItem();
    const qint64 remove = clock.elapsed();
    std::printf("largest file: %d placements; open %lld ms; delete all %lld ms (question "
                "included); left %d\n",
                count, open, remove, int(data.ipls[size_t(largest)]->instances.size()));
    return 0;
}
