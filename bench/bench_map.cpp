// The map's hot paths on synthetic San Andreas installations at several sizes: the start-up
// load, a full refresh with every IPL file visible (three times: the second one first unloads
// what the first loaded, the third keeps it as the main window does), and one frame of the map list
// beside one of the same triangles in a single list.
//   bench_map [scale...]      (default 0.5 1.0; needs a display: run under xvfb-run)
#include "biggame.h"
#include "dffmodel.h"
#include "gamedata.h"
#include "glsetup.h"
#include "gltestcontext.h"
#include "idefile.h"
#include "iplfile.h"
#include "txdcache.h"

#include <GL/glu.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Size of both the framebuffer object and the viewport used by frame().
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLight = 200; // noon
// The hour passed to computeVisibility, together with 300, for every IPL.
constexpr int kHour = 12;
// Each frame measurement draws this many frames and keeps the fastest.
constexpr int kFrames = 5;

// Converts the elapsed nanoseconds into fractional milliseconds.
double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The five phases of one refresh, in milliseconds. total() gives the "total" row that printRefresh
// prints.
struct RefreshTimes
{
    double unload = 0, textures = 0, visibility = 0, load = 0, compile = 0;
    double total() const { return unload + textures + visibility + load + compile; }
};

// Calls f for each placement in a visible IPL whose drawn flag is 1 and whose definition has a
// compiled display list. The map list, the floor list and the drawn count all use this filter, so
// they cover the same placements.
template <typename F> void forEachDrawn(CGameData &data, F f)
{
    for (const auto &ipl : data.ipls) {
        if (!ipl->visible) continue;
        for (TIPLInstance &p : ipl->instances)
            if (p.drawn == 1 && p.definition && p.definition->dff.displayList) f(p);
    }
}

// Translates, then rotates, the current matrix. axis[3] goes to glRotatef, which takes degrees.
// floorList reads the same value the same way.
void applyTransform(const TIPLInstance &p)
{
    glTranslatef(float(p.x), float(p.y), float(p.z));
    double axis[4];
    p.rotation.toAxisAngle(axis);
    glRotatef(float(axis[3]), float(axis[0]), float(axis[1]), float(axis[2]));
}

// The scene refresh with every file visible, then the map list as the map view compiles it.
// `keep`: as the main window refreshes, keeping what is still drawn.
RefreshTimes refresh(CGameData &data, GLuint &mapList, bool keep = false)
{
    RefreshTimes times;
    QElapsedTimer t;
    t.start();
    // With keep, the refresh is bracketed by beginMapRefresh here and endMapRefresh after loading.
    // Without keep, every IPL's models are unloaded first, so loading starts from nothing.
    if (keep) {
        data.beginMapRefresh();
    } else {
        for (const auto &ipl : data.ipls)
            ipl->unloadModels();
    }
    times.unload = msSince(t);

    t.restart();
    data.mapCache->requestTXD(QStringLiteral("particle.txd"));
    // The blank texture is added only on the first refresh. Later refreshes find it already there.
    if (!data.mapCache->hasBlankTexture()) data.mapCache->addBlankTexture();
    times.textures = msSince(t);

    t.restart();
    for (const auto &ipl : data.ipls) {
        ipl->visible = true;
        ipl->computeVisibility(300, kHour);
    }
    times.visibility = msSince(t);

    t.restart();
    for (const auto &ipl : data.ipls)
        ipl->loadVisible(kLight);
    if (keep) data.endMapRefresh();
    times.load = msSince(t);

    t.restart();
    // mapList is passed in and out. It starts at 0, so the first call has nothing to delete, and
    // later calls free the old list before compiling a new one.
    if (mapList) glDeleteLists(mapList, 1);
    mapList = glGenLists(1);
    glNewList(mapList, GL_COMPILE);
    forEachDrawn(data, [](const TIPLInstance &p) {
        glPushMatrix();
        applyTransform(p);
        glCallList(p.definition->dff.displayList);
        glPopMatrix();
    });
    glEndList();
    // glFinish makes the compile time include the driver work the list queued.
    glFinish();
    times.compile = msSince(t);
    return times;
}

// The same triangles, placed on the CPU, in one list with one texture: what a frame costs
// without the per-placement calls, matrices and texture changes.
GLuint floorList(CGameData &data, qint64 &triangles)
{
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    // Binds the cache's last texture if there is any; otherwise the triangles are drawn untextured
    // in grey.
    if (data.mapCache->count() > 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, data.mapCache->textureIds.last());
    }
    glColor4ub(200, 200, 200, 255);
    // A single glBegin/glEnd pair holds every triangle of every drawn placement.
    glBegin(GL_TRIANGLES);
    forEachDrawn(data, [&](const TIPLInstance &p) {
        const TDFFGeometry *g = p.definition->dff.geometry(p.definition->objectCount);
        // Placements whose selected geometry or bin mesh is missing add no triangles.
        if (!g || !g->binMesh) return;
        double axis[4];
        p.rotation.toAxisAngle(axis);
        // Rotation about the (unit) axis by the angle, as glRotatef builds it.
        const double a = axis[3] * M_PI / 180, c = std::cos(a), s = std::sin(a);
        // The axis is normalised. A zero-length axis falls back to the z axis, so m is still a
        // rotation: axis (0,0,0) with 90 degrees turns about z.
        double x = axis[0], y = axis[1], z = axis[2];
        const double n = std::sqrt(x * x + y * y + z * z);
        if (n > 0) {
            x /= n;
            y /= n;
            z /= n;
        } else {
            z = 1;
        }
        // Row-major 3 x 3 rotation; row i gives output coordinate i. For axis (0,0,1) at 90
        // degrees, c = 0 and s = 1, so m = {0,-1,0, 1,0,0, 0,0,1} and vertex (1,0,0) maps to
        // (0,1,0).
        const double m[9] = {
            x * x * (1 - c) + c,     x * y * (1 - c) - z * s, x * z * (1 - c) + y * s,
            y * x * (1 - c) + z * s, y * y * (1 - c) + c,     y * z * (1 - c) - x * s,
            z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, z * z * (1 - c) + c};
        auto vertex = [&](quint32 v) {
            const float *q = g->positions.data() + size_t(v) * 3;
            // positions holds three floats per vertex and uv holds two. Texture coordinates are
            // sent only when bit 0x04 of format is set.
            if (g->format & 0x04) glTexCoord2f(g->uv[size_t(v) * 2], g->uv[size_t(v) * 2 + 1]);
            glVertex3f(float(p.x + m[0] * q[0] + m[1] * q[1] + m[2] * q[2]),
                       float(p.y + m[3] * q[0] + m[4] * q[1] + m[5] * q[2]),
                       float(p.z + m[6] * q[0] + m[7] * q[1] + m[8] * q[2]));
        };
        // Any nonzero bin mesh flags value makes every split be read as a strip.
        const bool strips = g->binMesh->flags != 0;
        for (const TDFFSplit &split : g->binMesh->splits) {
            const std::vector<quint32> &ix = split.indices;
            if (!strips) {
                // List: each three indices form one triangle. One or two indices left over at the
                // end are ignored.
                for (size_t k = 0; k + 2 < ix.size(); k += 3) {
                    vertex(ix[k]);
                    vertex(ix[k + 1]);
                    vertex(ix[k + 2]);
                    ++triangles;
                }
            } else {
                // Strip: every run of three consecutive indices is a triangle, with the last two
                // swapped on odd k. For indices 0,1,2,3, k = 0 gives 0,1,2 and k = 1 gives 1,3,2.
                // Degenerate triangles are counted too.
                for (size_t k = 0; k + 2 < ix.size(); ++k) {
                    vertex(ix[k]);
                    vertex(ix[k + 1 + (k % 2)]);
                    vertex(ix[k + 2 - (k % 2)]);
                    ++triangles;
                }
            }
        }
    });
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEndList();
    return list;
}

// The fastest of kFrames frames of `list`: the whole map seen from above, into the FBO.
double frame(GLuint list)
{
    // Starts far above any real time so the first round always replaces it.
    double best = 1e30;
    for (int round = 0; round < kFrames; ++round) {
        // Finishing first keeps earlier queued work out of this frame's time.
        glFinish();
        QElapsedTimer t;
        t.start();
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, double(kWidth) / kHeight, 10, 20000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The camera sits at (0,-1500,5500) with z up and looks at the origin. The far plane at
        // 20000 keeps the whole map in view.
        gluLookAt(0, -1500, 5500, 0, 0, 0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        // As bytes this clear colour is about 102, 127.5 and 178.5. covered() compares against
        // 102, 128 and 179 with a tolerance of 2, which absorbs the rounding.
        glClearColor(0.4f, 0.5f, 0.7f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glCallList(list);
        glFinish();
        best = std::min(best, msSince(t));
    }
    return best;
}

// The share of the frame's pixels that the map covers, so a frame of sky alone shows.
double covered(const QImage &image)
{
    qint64 drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // A pixel counts as map if any channel is more than 2 away from the sky colour.
            drawn +=
                qAbs(qRed(c) - 102) > 2 || qAbs(qGreen(c) - 128) > 2 || qAbs(qBlue(c) - 179) > 2;
        }
    }
    // Result is a percentage of all pixels, for example 196,608 drawn of 786,432 gives 25.
    return 100.0 * double(drawn) / (double(image.width()) * image.height());
}

struct Result
{
    double scale = 0, write = 0, load = 0;
    RefreshTimes first, second, third;
    double frameMap = 0, frameFloor = 0, covered = 0;
    qint64 placements = 0, drawn = 0, triangles = 0;
    int definitions = 0, loaded = 0, textures = 0;
};

bool measure(const QString &root, double scale, Result &r)
{
    r.scale = scale;
    // Each scale gets its own folder, such as "scale0.5", under the same root.
    const QString folder = root + QStringLiteral("/scale") + QString::number(scale);
    QElapsedTimer t;
    t.start();
    TBigGameCounts counts;
    if (!writeBigGame(folder, scale, &counts)) {
        std::fprintf(stderr, "could not write the installation at scale %g\n", scale);
        return false;
    }
    r.write = msSince(t);

    // The fastest of three loads; the last one is kept for the refresh.
    std::unique_ptr<CGameData> loaded;
    r.load = 1e30;
    for (int round = 0; round < 3; ++round) {
        // Each round builds a fresh CGameData. Only load() is timed, not construction or the
        // freeing of the previous one.
        loaded = std::make_unique<CGameData>(folder, 3);
        t.restart();
        if (!loaded->load()) return false;
        r.load = std::min(r.load, msSince(t));
    }
    CGameData &data = *loaded;
    for (const auto &ipl : data.ipls)
        r.placements += ipl->instances.size();
    for (const auto &ide : data.ides)
        r.definitions += ide->objects.size();

    GLuint mapList = 0;
    // The first refresh loads from nothing. The second unloads what the first loaded and loads it
    // again. The third keeps it, as the main window does.
    r.first = refresh(data, mapList);
    r.second = refresh(data, mapList);
    r.third = refresh(data, mapList, true);
    // Counted after the third refresh, with the same filter the map list used.
    forEachDrawn(data, [&](const TIPLInstance &) { ++r.drawn; });
    for (const auto &ide : data.ides)
        for (const TIDEObject &def : ide->objects)
            r.loaded += def.loaded ? 1 : 0;
    r.textures = data.mapCache->count();

    // The depth attachment lets the depth test in frame() work. Binding makes the frames render
    // here, so toImage reads the map frame.
    QOpenGLFramebufferObject fbo(kWidth, kHeight, QOpenGLFramebufferObject::Depth);
    fbo.bind();
    // The floor list is built before any frame is timed; the triangle count accumulates into
    // r.triangles here.
    const GLuint floor = floorList(data, r.triangles);
    r.frameMap = frame(mapList);
    // Read right after the map frame, before the floor frame draws over it.
    r.covered = covered(fbo.toImage());
    r.frameFloor = frame(floor);
    fbo.release();

    // Lists, models and cached textures are all dropped so the next scale starts empty.
    glDeleteLists(floor, 1);
    glDeleteLists(mapList, 1);
    for (const auto &ipl : data.ipls)
        ipl->unloadModels();
    data.mapCache->clear();
    return true;
}

// which selects the first, second or third refresh of each Result, and each row selects one phase
// within it, giving one column per scale.
void printRefresh(const char *title, const std::vector<Result> &results,
                  RefreshTimes Result::*which)
{
    std::printf("%s\n", title);
    auto row = [&](const char *name, double RefreshTimes::*part) {
        std::printf("  %-34s", name);
        for (const Result &r : results)
            std::printf(" %10.1f", (r.*which).*part);
        std::printf("\n");
    };
    row("unload models", &RefreshTimes::unload);
    row("particle.txd and blank texture", &RefreshTimes::textures);
    row("visibility", &RefreshTimes::visibility);
    row("load and compile models", &RefreshTimes::load);
    row("compile the map list", &RefreshTimes::compile);
    std::printf("  %-34s", "total");
    for (const Result &r : results)
        std::printf(" %10.1f", (r.*which).total());
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    setupOpenGLDefaults();
    QApplication app(argc, argv);
    std::vector<double> scales;
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const double s = QString::fromLocal8Bit(argv[i]).toDouble(&ok);
        // !(s > 0) rejects zero, negatives and NaN.
        if (!ok || !(s > 0)) {
            std::fputs("usage: bench_map [scale...]\n", stderr);
            return 2;
        }
        scales.push_back(s);
    }
    if (scales.empty()) scales = {0.5, 1.0};

    // The context is created after QApplication and before any measurement needs OpenGL.
    GLTestContext gl;
    if (!gl.isValid()) {
        std::fputs("no OpenGL context\n", stderr);
        return 1;
    }
    QTemporaryDir dir;
    std::vector<Result> results;
    for (double s : scales) {
        Result r;
        if (!measure(dir.path(), s, r)) return 1;
        results.push_back(r);
    }

    // value is called once per scale. Its return type has to match format, which is why counts are
    // cast to qint64 for %lld.
    auto line = [&](const char *name, const char *format, auto value) {
        std::printf("  %-34s", name);
        for (const Result &r : results)
            std::printf(format, value(r));
        std::printf("\n");
    };
    using R = const Result &;
    std::printf("times in ms; one column per scale\n");
    line("scale", " %10.2f", [](R r) { return r.scale; });
    line("definitions", " %10d", [](R r) { return r.definitions; });
    line("placements", " %10lld", [](R r) { return qint64(r.placements); });
    line("placements drawn", " %10lld", [](R r) { return qint64(r.drawn); });
    line("definitions loaded", " %10d", [](R r) { return r.loaded; });
    line("textures in the map cache", " %10d", [](R r) { return r.textures; });
    line("triangles drawn", " %10lld", [](R r) { return qint64(r.triangles); });
    line("write the installation", " %10.1f", [](R r) { return r.write; });
    line("start-up load, best of 3", " %10.1f", [](R r) { return r.load; });
    printRefresh("first refresh, every file visible", results, &Result::first);
    printRefresh("second refresh (unloads the first)", results, &Result::second);
    printRefresh("third refresh, keeping what is still drawn", results, &Result::third);
    std::printf("one frame, %dx%d, best of %d\n", kWidth, kHeight, kFrames);
    line("map list", " %10.1f", [](R r) { return r.frameMap; });
    line("pixels covered by the map (%)", " %10.1f", [](R r) { return r.covered; });
    line("same triangles in one list (floor)", " %10.1f", [](R r) { return r.frameFloor; });
    return 0;
}
