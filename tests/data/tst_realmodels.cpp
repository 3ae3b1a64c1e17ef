// Every real model and dictionary of the San Andreas sample: each reads whole, and what it
// holds agrees with a plain walk over the file's chunks.
#include "bytereader.h"
#include "dffmodel.h"
#include "gltestcontext.h"
#include "imgarchive.h"
#include "testmain.h"
#include "testsupport.h"
#include "txdcache.h"

#include <QDirIterator>
#include <QFile>

namespace {

// label becomes the test row's name; bytes is the whole file or archive entry.
struct Source
{
    QString label;
    QByteArray bytes;
};

// The loose files and the entries of the archives under the models folder.
QList<Source> sources(const QString &suffix)
{
    QList<Source> out;
    const QString root = realDataPath("sa/models");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The paths are sorted so the data rows keep a stable order between runs.
    files.sort();
    for (const QString &path : files) {
        if (path.endsWith(suffix, Qt::CaseInsensitive)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) out.append({path.mid(root.size() + 1), f.readAll()});
        } else if (path.endsWith(".img", Qt::CaseInsensitive)) {
            // The archive is opened by its path without ".img"; archives whose directory cannot be
            // read are skipped.
            CIMGArchive archive(path.chopped(4));
            if (!archive.readDirectory()) continue;
            for (const TIMGEntry &e : archive.entries) {
                if (!e.name.endsWith(suffix, Qt::CaseInsensitive)) continue;
                qint64 size = 0;
                FILE *stream = archive.open(e.name, &size);
                QByteArray bytes;
                // The stream is closed whether or not the read succeeded, and an entry that failed
                // to read is left out.
                const bool read = readStreamBytes(stream, size, bytes);
                if (stream) std::fclose(stream);
                if (read) out.append({QFileInfo(path).fileName() + "/" + e.name, bytes});
            }
        }
    }
    return out;
}

// The body of the first child chunk of `type`.
CByteReader child(CByteReader r, quint32 type)
{
    // r is taken by value, so the caller's reader does not advance; when no chunk matches, the
    // default-constructed body is returned.
    CByteReader body;
    r.findChunk(type, body);
    return body;
}

quint32 structCount(const CByteReader &parent)
{
    CByteReader s = child(parent, 0x01);
    // The count is the first u32 of the struct child, starting from 0.
    quint32 n = 0;
    s.u32(n);
    return n;
}

} // namespace

class TestRealModels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void models_data();
    void models();
    void dictionaries_data();
    void dictionaries();

private:
    // One GL context serves the whole case, so the dictionary rows can create textures and query
    // them.
    std::unique_ptr<GLTestContext> m_gl;
};

void TestRealModels::initTestCase()
{
    if (realDataPath("sa/models").isEmpty()) QSKIP("the real game files are not here");
    m_gl = std::make_unique<GLTestContext>();
    QVERIFY(m_gl->isValid());
}

void TestRealModels::models_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QList<Source> all = sources(".dff");
    // At least 26 models must be found, so a thinned-out sample fails rather than passing with a
    // few rows.
    QVERIFY(all.size() >= 26);
    for (const Source &s : all)
        QTest::newRow(qPrintable(s.label)) << s.bytes;
}

void TestRealModels::models()
{
    QFETCH(QByteArray, bytes);
    CDFFModel model("", nullptr, nullptr);
    StderrCapture err;
    QVERIFY(model.parseData(bytes));
    // The parse must write nothing to stderr, not merely succeed.
    QCOMPARE(err.text(), QString());
    QVERIFY(model.loaded);

    // The test walks the chunks on its own, independent of the parser, and compares the two
    // results.
    CByteReader file(bytes), clump;
    quint32 type, version;
    QVERIFY(file.findChunk(0x10, clump));
    const CByteReader frameList = child(clump, 0x0E);
    const quint32 frames = structCount(frameList);
    QCOMPARE(model.clump->frameList->count, frames);
    // Names: one extension per frame after the struct, until an empty one.
    QVector<QString> names;
    names.resize(qsizetype(frames));
    CByteReader walk = frameList, body;
    walk.chunk(type, version, body); // the struct
    // The walk stops after frames names, at the end of the chunks, or at an empty extension.
    for (int i = 0; i < int(frames) && walk.chunk(type, version, body) && body.size() > 0; ++i) {
        CByteReader name = child(body, 0x0253F2FE);
        // A name is cut to at most 31 characters before it is compared.
        names[i] = QString::fromLatin1(name.current(), int(qMin<qint64>(name.size(), 31)));
    }
    QCOMPARE(model.clump->frameList->names, names);

    CByteReader geometries = child(clump, 0x1A);
    QCOMPARE(model.geometryCount(), int(structCount(geometries)));
    geometries.chunk(type, version, body); // the struct
    // model.geometry is numbered from 1, while the geometry chunks are read in file order.
    for (int g = 1; g <= model.geometryCount(); ++g) {
        CByteReader geometry;
        QVERIFY(geometries.chunk(type, version, geometry));
        CByteReader st = child(geometry, 0x01);
        quint32 format = 0, triangles = 0, vertices = 0;
        st.u32(format);
        st.u32(triangles);
        st.u32(vertices);
        const TDFFGeometry &read = *model.geometry(g);
        QCOMPARE(read.vertexCount, vertices);
        QCOMPARE(read.triangleCount, triangles);
        // Positions hold three floats per vertex.
        QCOMPARE(read.positions.size(), size_t(vertices) * 3);
        // The bounding sphere is the last thing before the positions: it must hold them.
        for (quint32 v = 0; v < vertices; ++v) {
            float d2 = 0;
            for (int k = 0; k < 3; ++k) {
                const float d = read.positions[size_t(v) * 3 + size_t(k)] - read.sphere[k];
                d2 += d * d;
            }
            // The slack is 1% of the radius plus 0.01: with a radius of 10, a vertex may lie up to
            // 10.11 from the centre.
            QVERIFY(std::sqrt(d2) <= read.sphere[3] * 1.01f + 0.01f);
        }
        CByteReader materials = child(geometry, 0x08);
        QCOMPARE(read.materialList->count, structCount(materials));
        materials.chunk(type, version, body);
        for (const TDFFMaterial &m : read.materialList->materials) {
            CByteReader material;
            QVERIFY(materials.chunk(type, version, material));
            CByteReader texture = child(material, 0x06);
            // A material has a texture exactly when its texture child chunk is non-empty.
            QCOMPARE(bool(m.texture), texture.size() > 0);
            if (!m.texture) continue;
            CByteReader name = child(texture, 0x02);
            QString expected;
            name.text(name.size(), expected);
            QCOMPARE(m.texture->name, expected);
        }
        quint32 indices = 0;
        // The split counts must add up to the index count the mesh holds.
        for (const TDFFSplit &s : read.binMesh->splits)
            indices += s.count;
        QCOMPARE(indices, read.binMesh->indexCount);
    }
    model.release();
}

void TestRealModels::dictionaries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QList<Source> all = sources(".txd");
    // At least 24 dictionaries must be found, for the same reason as the models.
    QVERIFY(all.size() >= 24);
    for (const Source &s : all)
        QTest::newRow(qPrintable(s.label)) << s.bytes;
}

void TestRealModels::dictionaries()
{
    QFETCH(QByteArray, bytes);
    CTXDCache cache(QString(), nullptr);
    StderrCapture err;
    QVERIFY(cache.loadTXDData(bytes, "real.txd"));
    QCOMPARE(err.text(), QString());

    CByteReader file(bytes), dictionary, body;
    quint32 type, version;
    QVERIFY(file.chunk(type, version, dictionary));
    CByteReader header = child(dictionary, 0x01);
    quint16 count = 0;
    header.u16(count);
    QCOMPARE(cache.count(), int(count));
    // The dictionary's struct chunk is skipped, so the next chunks are its textures in order.
    dictionary.chunk(type, version, body);
    for (int k = 0; k < cache.count(); ++k) {
        CByteReader texture;
        QVERIFY(dictionary.chunk(type, version, texture));
        CByteReader s = child(texture, 0x01);
        // The texture name is the 32-byte field that follows the first 8 bytes of the struct.
        s.skip(8);
        QString name;
        s.text(32, name);
        // The cache keeps names in lower case.
        QCOMPARE(cache.names[k], name.toLower());
        QVERIFY(glIsTexture(cache.textureIds[k]));
        // Every texture of these files is 32-bit or compressed, so each has its image.
        glBindTexture(GL_TEXTURE_2D, cache.textureIds[k]);
        GLint width = 0;
        // Level 0's width is queried from GL itself, so the check proves an image was uploaded,
        // not only that an id exists.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        QCOMPARE(width, int(cache.widths[k]));
    }
    cache.clear();
}

TOLVANE_TEST_MAIN(TestRealModels)
#include "tst_realmodels.moc"
