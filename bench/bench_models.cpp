// Reads and compiles 2,000 models that share 200 dictionaries, as a map refresh does, twice:
// the second round follows the unloading of everything, so the cache's indexes are rebuilt.
//   bench_models        (needs a display: run under xvfb-run)
#include "dffmodel.h"
#include "dffwriter.h"
#include "glsetup.h"
#include "gltestcontext.h"
#include "imgarchive.h"
#include "imgwriter.h"
#include "txdcache.h"
#include "txdwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

constexpr int kDictionaries = 200;
constexpr int kTexturesPerDictionary = 10;
constexpr int kModels = 2000;

QByteArray textureName(int d, int k)
{
    // For example, textureName(3, 7) is "tex3_7".
    return "tex" + QByteArray::number(d) + "_" + QByteArray::number(k);
}

void writeArchive(const QString &path)
{
    QList<ImgWriter::Entry> entries;
    for (int d = 0; d < kDictionaries; ++d) {
        QList<TxdWriter::Texture> textures;
        for (int k = 0; k < kTexturesPerDictionary; ++k)
            textures << TxdWriter::dxt1(textureName(d, k), 32, 32, {100, 100, 100, 255}, false);
        // Dictionaries are stored as "d0.txd" to "d199.txd", ahead of the models.
        entries.append(
            {"d" + QByteArray::number(d) + ".txd", TxdWriter::dictionary(textures), -1, -1});
    }
    const quint8 white[4] = {255, 255, 255, 255};
    for (int i = 0; i < kModels; ++i) {
        // Three boxes side by side, each with its own texture, in one geometry.
        DffWriter::Geometry g;
        for (int b = 0; b < 3; ++b) {
            const float lo[3] = {float(b) * 3, 0, 0}, hi[3] = {float(b) * 3 + 2, 2, 2};
            // Model i uses dictionary i % 200, and box b uses texture (i + b) % 10. Model 205 uses
            // tex5_5, tex5_6 and tex5_7 from d5.txd.
            DffWriter::Geometry part =
                DffWriter::box(lo, hi, textureName(i % kDictionaries, (i + b) % 10), white);
            // positions holds three floats per vertex, so base is the number of vertices already
            // merged. Adding it to each index points the box's split at its own vertices.
            const quint32 base = quint32(g.positions.size() / 3);
            g.format = part.format;
            g.positions += part.positions;
            g.normals += part.normals;
            g.uv += part.uv;
            g.prelit += part.prelit;
            g.materials += part.materials;
            DffWriter::Split split = part.splits[0];
            // Materials are appended in box order, so box b's split uses material b.
            split.material = quint32(b);
            for (quint32 &v : split.indices)
                v += base;
            g.splits.append(split);
        }
        DffWriter::Clump c;
        c.geometries = {g};
        entries.append({"m" + QByteArray::number(i) + ".dff", DffWriter::clump(c), -1, -1});
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(ImgWriter::version2(entries));
}

// Requests each model's dictionary, then loads the model and builds its lists. Each of the 200
// dictionaries is requested 10 times per round. Models are kept in the vector so they can be
// released later, and the final glFinish puts the driver's work inside the time.
double round(CTXDCache &cache, QVector<CIMGArchive *> &archives,
             std::vector<std::unique_ptr<CDFFModel>> &models)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kModels; ++i) {
        cache.requestTXD("d" + QString::number(i % kDictionaries) + ".txd");
        // An empty folder is passed, so the model comes from the archives given here.
        auto m = std::make_unique<CDFFModel>(QString(), &cache, &archives);
        if (!m->load("m" + QString::number(i) + ".dff")) std::fputs("load failed\n", stderr);
        m->buildLists(1, 200);
        models.push_back(std::move(m));
    }
    glFinish();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    setupOpenGLDefaults();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    writeArchive(dir.path() + "/gta3.img");
    // The context is made current before any model or texture is built.
    GLTestContext gl;
    if (!gl.isValid()) {
        std::fputs("no OpenGL context\n", stderr);
        return 1;
    }
    QVector<CIMGArchive *> archives;
    addArchive(archives, dir.path() + "/gta3");
    // The cache reads its dictionaries through the same archives as the models.
    CTXDCache cache(dir.path(), &archives);
    std::vector<std::unique_ptr<CDFFModel>> models;

    const double first = round(cache, archives, models);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kModels; ++i) {
        // One unload for each earlier request, so each dictionary is unloaded 10 times, matching
        // the 10 requests of the first round.
        models[size_t(i)]->release();
        cache.unloadTXD("d" + QString::number(i % kDictionaries) + ".txd");
    }
    const double unload = double(t.nsecsElapsed()) / 1e6;
    // The released models are destroyed before round two fills the vector again.
    models.clear();
    const double second = round(cache, archives, models);

    QElapsedTimer lookups;
    lookups.start();
    int found = 0;
    // i % 200 and i % 10 always name a texture that writeArchive stored, so found counts those the
    // cache still holds after round two.
    for (int i = 0; i < 100000; ++i)
        found +=
            cache.findTexture(QString::fromLatin1(textureName(i % kDictionaries, i % 10))) >= 0;
    const double lookup = double(lookups.nsecsElapsed()) / 1e6;

    std::printf("%d models, %d dictionaries of %d textures (%d textures held)\n", kModels,
                kDictionaries, kTexturesPerDictionary, cache.count());
    std::printf("read and compile, first round:  %8.1f ms\n", first);
    std::printf("release and unload everything:  %8.1f ms\n", unload);
    std::printf("read and compile, second round: %8.1f ms\n", second);
    std::printf("100000 name lookups:            %8.1f ms (%d found)\n", lookup, found);
    // Teardown order: release the models, then clear the cache, then free the archives.
    for (auto &m : models)
        m->release();
    cache.clear();
    qDeleteAll(archives);
    return 0;
}
