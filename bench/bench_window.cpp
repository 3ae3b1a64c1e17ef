// The map as the user sees it: on a generated San Andreas-size installation, the time from the
// click under "Visible Files" that shows every file to the drawn map, and the time of one frame
// of the map view. Run by hand under a real X server:
//   xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" build/bench/bench_window [scale]
#include "biggame.h"
#include "gamedata.h"
#include "glsetup.h"
#include "mainwindow.h"
#include "maplist.h"
#include "mapview.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char **argv)
{
    setupOpenGLDefaults();
    QApplication app(argc, argv);
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    QTemporaryDir dir;
    TBigGameCounts counts;
    if (!writeBigGame(dir.path(), scale, &counts)) return 1;

    std::fflush(stderr);
    FILE *quiet = std::freopen("/dev/null", "w", stderr); // the loaders' diagnostics
    (void)quiet;
    QElapsedTimer clock;
    clock.start();
    CGameData data(dir.path(), 3);
    if (!data.load()) return 1;
    const qint64 load = clock.elapsed();

    MainWindow window(nullptr, &data);
    window.resize(1600, 1200);
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QApplication::processEvents();
    CMapList *list = window.mapList;
    for (int i = 1; i < list->boxes.size(); ++i)
        list->boxes[i]->setChecked(true);

    clock.restart();
    list->boxes[0]->click(); // every box is copied to its file, then the full refresh
    const qint64 refresh = clock.elapsed();

    CMapView *view = window.mapView;
    view->pitch = 60;
    view->heightOffset = -400;
    qint64 best = -1;
    for (int i = 0; i < 5; ++i) {
        clock.restart();
        const QImage frame = view->grabFramebuffer(); // renders the frame, then reads it back
        const qint64 t = clock.elapsed();
        if (best < 0 || t < best) best = t;
    }
    std::printf("scale %.2f: %d definitions, %d placements (%d in streams), %d archive entries\n",
                scale, counts.definitions, counts.textPlacements + counts.streamPlacements,
                counts.streamPlacements, counts.archiveEntries);
    std::printf("load %lld ms; click to drawn map %lld ms; one frame %lld ms, read-back included "
                "(view %dx%d)\n",
                static_cast<long long>(load), static_cast<long long>(refresh),
                static_cast<long long>(best), view->width(), view->height());
    window.setAttribute(Qt::WA_QuitOnClose, false);
    return 0;
}
