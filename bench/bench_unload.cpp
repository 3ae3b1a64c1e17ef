// Unloading texture dictionaries from a cache that holds 500, 1,000 and 2,000 of them, with 10
// textures each: one unloadTXD per dictionary in the order they were asked for, then all of
// them in one unloadTXDs as the map's refresh does (setting them aside, then taking every one
// back).
//   bench_unload        (needs a display: run under xvfb-run)
#include "glsetup.h"
#include "gltestcontext.h"
#include "imgarchive.h"
#include "imgwriter.h"
#include "txdcache.h"
#include "txdwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Textures written into each dictionary; the printed texture count is read from the cache after
// every dictionary has been requested.
constexpr int kTexturesPerDictionary = 10;

// Names run d0.txd, d1.txd and so on; the archive writer and the unload lists both use this
// function, so the names match.
QString dictionaryName(int d)
{
    return "d" + QString::number(d) + ".txd";
}

void writeArchive(const QString &path, int dictionaries)
{
    QList<ImgWriter::Entry> entries;
    for (int d = 0; d < dictionaries; ++d) {
        QList<TxdWriter::Texture> textures;
        for (int k = 0; k < kTexturesPerDictionary; ++k)
            textures << TxdWriter::dxt1("t" + QByteArray::number(d) + "_" + QByteArray::number(k),
                                        4, 4, {100, 100, 100, 255}, false);
        entries.append({dictionaryName(d).toLatin1(), TxdWriter::dictionary(textures), -1, -1});
    }
    QFile f(path);
    // A failed open is silent: no archive is written and the run goes on.
    if (f.open(QIODevice::WriteOnly)) f.write(ImgWriter::version2(entries));
}

// Nanoseconds to fractional milliseconds, so that sub-millisecond batch timings still show.
double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void requestAll(CTXDCache &cache, int dictionaries)
{
    for (int d = 0; d < dictionaries; ++d)
        cache.requestTXD(dictionaryName(d));
}

} // namespace

int main(int argc, char **argv)
{
    setupOpenGLDefaults();
    QApplication app(argc, argv);
    GLTestContext gl;
    if (!gl.isValid()) {
        std::fputs("no OpenGL context\n", stderr);
        return 1;
    }
    std::printf("dictionaries  textures  one call each  one pass  set aside + taken back\n");
    for (const int n : {500, 1000, 2000}) {
        QTemporaryDir dir;
        writeArchive(dir.path() + "/gta3.img", n);
        QVector<CIMGArchive *> archives;
        addArchive(archives, dir.path() + "/gta3");
        CTXDCache cache(dir.path(), &archives);
        QVector<QString> names;
        for (int d = 0; d < n; ++d)
            names.append(dictionaryName(d));

        // Every timed case starts with all n dictionaries requested, so each one measures
        // unloading the same set.
        requestAll(cache, n);
        const int textures = cache.count();
        QElapsedTimer t;
        t.start();
        for (const QString &name : names)
            cache.unloadTXD(name);
        const double single = msSince(t);

        requestAll(cache, n);
        t.restart();
        cache.unloadTXDs(names);
        const double batch = msSince(t);

        // In the third case the hold spans both the unload and the re-request, and releaseHeld is
        // inside the timed span.
        requestAll(cache, n);
        t.restart();
        cache.holdUnloaded();
        cache.unloadTXDs(names);
        requestAll(cache, n);
        cache.releaseHeld();
        const double held = msSince(t);

        std::printf("%12d  %8d  %10.2f ms  %5.2f ms  %10.2f ms\n", n, textures, single, batch,
                    held);
        // Cleared before the archives are deleted, since the cache was built with a pointer to the
        // archive list.
        cache.clear();
        qDeleteAll(archives);
    }
    return 0;
}
