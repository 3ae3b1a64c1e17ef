// The map as the user sees it, on a generated San Andreas-size installation: the click under
// "Visible Files" that shows every file, unticking the last file and ticking it again, a second
// full refresh with nothing changed (the current hour chosen again), each to the drawn map, and
// the time of one frame of the map view: of the view those refreshes drew (every refresh that
// changes the map draws one) and of a view from above. Run by hand under a real X server:
//   xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" build/bench/bench_window [scale [dir]]
// With a folder, the installation is written there once and read from there on later runs.
#include "biggame.h"
#include "gamedata.h"
#include "glsetup.h"
#include "mainwindow.h"
#include "maplist.h"
#include "mapview.h"
#include "txdcache.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

int main(int argc, char **argv)
{
    setupOpenGLDefaults();
    QApplication app(argc, argv);
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    TBigGameCounts counts;
    if (!QFileInfo::exists(folder + "/data/gta.dat") && !writeBigGame(folder, scale, &counts))
        return 1;

    std::fflush(stderr);
    FILE *quiet = std::freopen("/dev/null", "w", stderr); // the loaders' diagnostics
    (void)quiet;
    QElapsedTimer clock;
    clock.start();
    CGameData data(folder, 3);
    if (!data.load()) return 1;
    const qint64 load = clock.elapsed();

    MainWindow window(nullptr, &data);
    window.resize(1600, 1200);
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QApplication::processEvents();
    CMapList *list = window.mapList;
    const int last = int(list->boxes.size()) - 1;
    for (int i = 1; i < list->boxes.size(); ++i)
        list->boxes[i]->setChecked(true);

    // Each step runs its full refresh, the drawn frame included, before the click returns.
    auto timed = [&clock](auto &&step) {
        clock.restart();
        step();
        return clock.elapsed();
    };
    const qint64 first = timed([&] { list->boxes[0]->click(); });
    const int textures = data.mapCache->count();
    const qint64 untick = timed([&] { list->boxes[last]->click(); });
    const qint64 tick = timed([&] { list->boxes[last]->click(); });
    const qint64 again = timed([&] {
        window.TIMEchanged(QStringLiteral("%1:00").arg(window.hour, 2, 10, QLatin1Char('0')));
    });
    const int texturesAfter = data.mapCache->count();

    CMapView *view = window.mapView;
    // Renders the frame, then reads it back; the best of five.
    auto bestFrame = [&clock, view] {
        qint64 best = -1;
        for (int i = 0; i < 5; ++i) {
            clock.restart();
            const QImage frame = view->grabFramebuffer();
            const qint64 t = clock.elapsed();
            if (best < 0 || t < best) best = t;
        }
        return best;
    };
    // The view the refreshes above drew: a tick costs at least this much.
    const qint64 refreshFrame = bestFrame();
    view->pitch = 60;
    view->heightOffset = -400;
    const qint64 best = bestFrame();
    if (counts.definitions > 0)
        std::printf("scale %.2f: %d definitions, %d placements (%d in streams), %d archive "
                    "entries\n",
                    scale, counts.definitions, counts.textPlacements + counts.streamPlacements,
                    counts.streamPlacements, counts.archiveEntries);
    auto share = [first](qint64 t) { return first > 0 ? 100.0 * double(t) / double(first) : 0; };
    std::printf("load %lld ms\n", static_cast<long long>(load));
    std::printf("first full refresh (click to drawn map) %6lld ms\n",
                static_cast<long long>(first));
    std::printf("untick the last file                    %6lld ms (%5.1f %%)\n",
                static_cast<long long>(untick), share(untick));
    std::printf("tick it again                           %6lld ms (%5.1f %%)\n",
                static_cast<long long>(tick), share(tick));
    std::printf("second full refresh, nothing changed    %6lld ms (%5.1f %%)\n",
                static_cast<long long>(again), share(again));
    std::printf("textures in the map cache: %d after the first refresh, %d after the last\n",
                textures, texturesAfter);
    std::printf("one frame of the refreshed view %lld ms (%.1f %%), read-back included\n",
                static_cast<long long>(refreshFrame), share(refreshFrame));
    std::printf("one frame %lld ms, read-back included (view %dx%d)\n",
                static_cast<long long>(best), view->width(), view->height());
    window.setAttribute(Qt::WA_QuitOnClose, false);
    return 0;
}
