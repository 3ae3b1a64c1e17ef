// Parse speed of the model reader and the fixed cost of a texture dictionary, on bytes held in
// memory, so that only the readers are measured.
//   bench_readers [models | dictionaries]   (dictionaries need a display: run under xvfb-run)
//
// Models: generated clumps of the sizes the San Andreas models have (a 4 KB grass tuft, a
// 15 KB prop, a 60 KB building, a 120 KB set of 20 geometries), read and freed again and
// again; the figure is bytes read per second, the median of 9 rounds.
// Dictionaries: 1,000 dictionaries of one 4 x 4 DXT1 texture each, read into one cache, less the
// same OpenGL calls made directly; what is left is the reader's own cost per dictionary. The
// same reads with no context current, where every OpenGL call returns at once, give it too.
#include "dffmodel.h"
#include "dffwriter.h"
#include "glsetup.h"
#include "gltestcontext.h"
#include "txdcache.h"
#include "txdwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtGui/qopenglext.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A bumpy grid of side x side vertices in `materials` bands, prelit and textured, as the map
// models are; with night colours as San Andreas stores them.
DffWriter::Geometry grid(int side, int materials, bool normals)
{
    DffWriter::Geometry g;
    g.format = 0x02 | 0x04 | 0x08 | 0x20 | 0x10000 | (normals ? 0x10 : 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            g.positions << float(x) << float(y) << std::sin(float(x * y) * 0.1f);
            if (normals) g.normals << 0.f << 0.f << 1.f;
            g.uv << float(x) / float(side) << float(y) / float(side);
            g.prelit << quint8(x) << quint8(y) << quint8(x + y) << 255;
            g.night << quint8(y) << quint8(x) << 40 << 255;
        }
    }
    for (int m = 0; m < materials; ++m) {
        DffWriter::Material mat;
        mat.texture = "band_texture_" + QByteArray::number(m);
        g.materials << mat;
        DffWriter::Split split;
        split.material = quint32(m);
        g.splits << split;
    }
    for (int y = 0; y + 1 < side; ++y) {
        DffWriter::Split &split = g.splits[y * materials / (side - 1)];
        for (int x = 0; x + 1 < side; ++x) {
            const quint32 a = quint32(y * side + x), b = a + 1, c = a + quint32(side), d = c + 1;
            split.indices << a << c << b << b << c << d;
        }
    }
    g.sphere[0] = g.sphere[1] = float(side) / 2;
    g.sphere[3] = float(side);
    return g;
}

QByteArray model(const QList<DffWriter::Geometry> &geometries)
{
    DffWriter::Clump c;
    c.version = DffWriter::SanAndreas;
    c.frames[0].name = "model_frame";
    c.geometries = geometries;
    return DffWriter::clump(c);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void models()
{
    struct Sample
    {
        const char *label;
        QByteArray bytes;
    };
    QList<DffWriter::Geometry> set;
    for (int i = 0; i < 10; ++i)
        set << grid(6, 1, true) << grid(11, 2, true);
    const QList<Sample> samples = {
        {"grass tuft", model({grid(8, 1, false)})},
        {"prop", model({grid(15, 2, false)})},
        {"building", model({grid(30, 6, false)})},
        {"20 geometries", model(set)},
    };
    std::printf("model reader (parse and free, bytes in memory):\n");
    qint64 allBytes = 0;
    double allSeconds = 0;
    for (const Sample &s : samples) {
        // About 200 MB per sample, measured in 9 rounds.
        const int reads = int(qMax<qint64>(1, (200ll << 20) / s.bytes.size() / 9));
        std::vector<double> rounds;
        for (int r = 0; r < 9; ++r) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < reads; ++i) {
                CDFFModel m;
                if (!m.parseData(s.bytes) || !m.loaded) {
                    std::fprintf(stderr, "%s does not read\n", s.label);
                    return;
                }
            }
            rounds.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        const double seconds = median(rounds);
        allBytes += qint64(reads) * s.bytes.size();
        allSeconds += seconds;
        std::printf("  %-14s %7d bytes: %8.0f MB/s\n", s.label, int(s.bytes.size()),
                    double(reads) * double(s.bytes.size()) / seconds / 1e6);
    }
    std::printf("  %-14s               %8.0f MB/s\n", "all", double(allBytes) / allSeconds / 1e6);
}

void dictionaries()
{
    constexpr int kDictionaries = 1000;
    constexpr int kRounds = 31;
    // Each dictionary and its texture have names of their own, as in the games.
    QVector<QByteArray> dictionary;
    QVector<QString> owners;
    for (int d = 0; d < kDictionaries; ++d) {
        dictionary << TxdWriter::dictionary(
            {TxdWriter::dxt1("wall_" + QByteArray::number(d), 4, 4, {90, 90, 90, 255}, false)});
        owners << QStringLiteral("dictionary%1.txd").arg(d);
    }
    const QByteArray level = TxdWriter::dxt1Block({90, 90, 90, 255});

    // With no context current every OpenGL call returns at once, which leaves the reader.
    std::vector<double> parse;
    {
        CTXDCache cache(QString(), nullptr);
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer t;
            t.start();
            for (int d = 0; d < kDictionaries; ++d)
                cache.loadTXDData(dictionary[d], owners[d]);
            cache.clear();
            parse.push_back(double(t.nsecsElapsed()) / kDictionaries / 1e3);
        }
    }

    GLTestContext gl;
    if (!gl.isValid()) {
        std::fputs("no OpenGL context\n", stderr);
        return;
    }
    const auto compressedTexImage = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DARBPROC>(
        QOpenGLContext::currentContext()->getProcAddress("glCompressedTexImage2DARB"));

    CTXDCache cache(QString(), nullptr);
    std::vector<GLuint> ids(kDictionaries);
    std::vector<double> reader, direct;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int d = 0; d < kDictionaries; ++d)
            cache.loadTXDData(dictionary[d], owners[d]);
        cache.clear();
        glFinish();
        reader.push_back(double(t.nsecsElapsed()) / kDictionaries / 1e3);

        // What OpenGL costs the reader for each dictionary.
        t.start();
        for (int d = 0; d < kDictionaries; ++d) {
            glGenTextures(1, &ids[size_t(d)]);
            glBindTexture(GL_TEXTURE_2D, ids[size_t(d)]);
            compressedTexImage(GL_TEXTURE_2D, 0, 0x83F0, 4, 4, 0, GLsizei(level.size()),
                               level.constData());
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        glDeleteTextures(kDictionaries, ids.data());
        glFinish();
        direct.push_back(double(t.nsecsElapsed()) / kDictionaries / 1e3);
    }
    const double read = median(reader), calls = median(direct);
    std::printf("dictionary of one 4 x 4 DXT1 texture (%d bytes), per dictionary:\n",
                int(dictionary[0].size()));
    std::printf("  read and upload:        %6.2f us\n", read);
    std::printf("  the OpenGL calls alone: %6.2f us\n", calls);
    std::printf("  the reader's own cost:  %6.2f us\n", read - calls);
    std::printf("  read, no context:       %6.2f us\n", median(parse));
}

} // namespace

int main(int argc, char **argv)
{
    setupOpenGLDefaults();
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == "models") models();
    if (only.isEmpty() || only == "dictionaries") dictionaries();
    return 0;
}
