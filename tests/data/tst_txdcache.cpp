/*
 * Tests a texture-dictionary cache against an OpenGL context, using dictionaries and archives
 * built in memory or in a temporary game folder. Single loads check what each texture uploads:
 * level sizes, internal formats, texel colours, folded names and the parallel per-texture lists.
 * Request tests go through requestTXD, unloadTXD and unloadTXDs, checking when a dictionary is
 * read again and when a spelling is remembered. Refresh tests wrap unloads and re-requests between
 * holdUnloaded and releaseHeld; textures asked for again are taken back unread and the rest are
 * deleted. Damaged dictionaries must fail with a message and keep only the textures read before
 * the damage.
 */
#include "gltestcontext.h"
#include "imgarchive.h"
#include "imgwriter.h"
#include "testmain.h"
#include "testsupport.h"
#include "txdcache.h"
#include "txdwriter.h"

using TxdWriter::Rgba;
using TxdWriter::Texture;
// Lets Texture travel as a QTest data column in the _data functions.
Q_DECLARE_METATYPE(TxdWriter::Texture)

namespace {

// Binds the texture first, so the query reads that texture's level; a level that was never
// specified reads back as width 0, which the tests use to mean "not uploaded" or "no further
// level".
GLint levelParameter(GLuint texture, int level, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// The colour of every texel of level 0, or an invalid colour when they differ.
QColor texel(GLuint texture)
{
    // Bound here as well, since glGetTexImage reads whatever texture is bound to GL_TEXTURE_2D.
    glBindTexture(GL_TEXTURE_2D, texture);
    const int w = levelParameter(texture, 0, GL_TEXTURE_WIDTH);
    const int h = levelParameter(texture, 0, GL_TEXTURE_HEIGHT);
    QByteArray pixels(w * h * 4, '\0');
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Starts at byte 4 and compares each byte with the same channel of the first texel (p % 4), so
    // one differing channel anywhere gives an invalid colour.
    for (int p = 4; p < pixels.size(); ++p)
        if (pixels[p] != pixels[p % 4]) return QColor();
    const uchar *p = reinterpret_cast<const uchar *>(pixels.constData());
    return QColor(p[0], p[1], p[2], p[3]);
}

// A game folder whose gta3.img holds the given dictionaries, with the loose ones beside it.
struct Game
{
    // Removed when the Game goes; caches in the tests are declared after their Game, so they are
    // destroyed first.
    TempGame folder;
    // Owned here and deleted in the destructor; caches only get a pointer to this vector.
    QVector<CIMGArchive *> archives;
    Game(const QList<ImgWriter::Entry> &entries, const QByteArray &generic = {},
         const QByteArray &particle = {})
    {
        folder.write("models/gta3.img", ImgWriter::version2(entries));
        if (!generic.isEmpty()) folder.write("models/generic.txd", generic);
        if (!particle.isEmpty()) folder.write("models/particle.txd", particle);
        // The archive is named by its path without the .img extension.
        addArchive(archives, folder.path() + "/models/gta3");
    }
    ~Game() { qDeleteAll(archives); }
};

const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};

} // namespace

// Slots run in declaration order against the one context made in initTestCase.
class TestTXDCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void alphaWords_data();
    void alphaWords();
    void uploads_data();
    void uploads();
    void namesFolded_data();
    void namesFolded();
    void mipLevelSizes_data();
    void mipLevelSizes();
    void dxtMarkerSkipsCompressionByte();
    void blankTextureAndEmptyDictionary();
    void requestsOncePerName();
    void looseDictionaryHeldOnceWhileRequested();
    void abandonedRequestGoesWithTheNextRefresh();
    void unloadKeepsListsAligned();
    void heldDictionariesTakenBackUnread();
    void heldSequencesEndAsPlainReads_data();
    void heldSequencesEndAsPlainReads();
    void removeTextureAndIndexes();
    void damagedDictionaries_data();
    void damagedDictionaries();
    void truncatedEntryInArchive();

private:
    // Must stay current for every GL call in the slots; without a valid context every upload check
    // would be meaningless, so initTestCase fails first.
    std::unique_ptr<GLTestContext> m_gl;
};

void TestTXDCache::initTestCase()
{
    m_gl = std::make_unique<GLTestContext>();
    QVERIFY(m_gl->isValid());
}

void TestTXDCache::alphaWords_data()
{
    QTest::addColumn<quint32>("format");
    QTest::addColumn<int>("word");
    // The rows pin the mapping: 1555, 4444 and 8888 give 1, while 565 and 888 give 0.
    QTest::newRow("1555") << 0x0100u << 1;
    // The 0x8000 bit above the format number does not turn 565 into an alpha format.
    QTest::newRow("565 with auto mipmaps") << 0x8200u << 0;
    QTest::newRow("4444") << 0x0300u << 1;
    // A format outside the alpha or opaque sets is returned as its own low bits.
    QTest::newRow("LUM8 keeps its bits") << 0x0400u << 0x0400;
    QTest::newRow("8888") << 0x0500u << 1;
    QTest::newRow("888") << 0x0600u << 0;
    // Only the low 16 bits count: 0x12340700 gives 0x0700, the same as 0x0700 alone would.
    QTest::newRow("high bits dropped") << 0x12340700u << 0x0700;
}

void TestTXDCache::alphaWords()
{
    QFETCH(quint32, format);
    QFETCH(int, word);
    QCOMPARE(int(CTXDCache::alphaWord(format)), word);
}

void TestTXDCache::uploads_data()
{
    QTest::addColumn<Texture>("texture");
    QTest::addColumn<int>("compression");
    // Zero means nothing may be uploaded: the test then expects level 0 to have width 0.
    QTest::addColumn<int>("internalFormat");
    QTest::addColumn<QColor>("colour"); // every texel, exactly; none for no upload
    // Pixels are kept as stored: a compressed internal format would make 128 into 132.
    QTest::newRow("32-bit, platform 8") << TxdWriter::rgba32("Wall", 8, 8, 1, Rgba{0, 0, 128, 255})
                                        << 0 << GL_RGBA8 << QColor(0, 0, 128, 255);
    // Direct3D 9 keeps flags where platform 8 keeps the compression number; bit 0 says the
    // texture has alpha and must not make it DXT1.
    QTest::newRow("A8R8G8B8 with the alpha bit, platform 9")
        << TxdWriter::direct3d9(TxdWriter::rgba32("g", 32, 32, 1, Rgba{0, 0, 128, 255}), 21, true)
        << 0 << GL_RGBA8 << QColor(0, 0, 128, 255);
    // Format 0x600 with the alpha flag false must come out opaque with the stored colour.
    QTest::newRow("X8R8G8B8, platform 9")
        << TxdWriter::direct3d9(TxdWriter::rgba32("h", 8, 8, 1, Rgba{10, 200, 128, 255}, 0x600), 22,
                                false)
        << 0 << GL_RGBA8 << QColor(10, 200, 128, 255);
    QTest::newRow("A1R5G5B5 with the alpha bit, platform 9")
        << TxdWriter::direct3d9(TxdWriter::rgb16("i", 8, 8, 1, Rgba{255, 0, 132, 255}, 0x100), 25,
                                true)
        << 0 << GL_RGB5_A1 << QColor(255, 0, 132, 255);
    // An alpha of 0 must survive the upload, so the 1-bit alpha is read rather than forced on.
    QTest::newRow("A1R5G5B5 transparent, platform 9")
        << TxdWriter::direct3d9(TxdWriter::rgb16("j", 8, 8, 1, Rgba{0, 255, 0, 0}, 0x100), 25, true)
        << 0 << GL_RGB5_A1 << QColor(0, 255, 0, 0);
    QTest::newRow("1555, platform 8") << TxdWriter::rgb16("k", 8, 8, 1, {255, 0, 132, 255}, 0x100)
                                      << 0 << GL_RGB5_A1 << QColor(255, 0, 132, 255);
    // Rows of 6 bytes: read on a 4-byte stride, the last texel would come from the next chunk.
    QTest::newRow("1555 of an odd width")
        << TxdWriter::rgb16("p", 3, 2, 1, {255, 0, 132, 255}, 0x100) << 0 << GL_RGB5_A1
        << QColor(255, 0, 132, 255);
    QTest::newRow("565, platform 8") << TxdWriter::rgb16("l", 8, 8, 1, {255, 130, 0, 255}, 0x200)
                                     << 0 << GL_RGB8 << QColor(255, 130, 0, 255);
    QTest::newRow("4444, platform 8") << TxdWriter::rgb16("m", 8, 8, 1, {255, 0, 136, 119}, 0x300)
                                      << 0 << GL_RGBA4 << QColor(255, 0, 136, 119);
    // 555 has no alpha bits, so the stored alpha 0 reads back as 255.
    QTest::newRow("555, platform 8") << TxdWriter::rgb16("n", 8, 8, 1, {255, 0, 132, 0}, 0xA00) << 0
                                     << GL_RGB5 << QColor(255, 0, 132, 255);
    // Premultiplied DXT2 is not decoded; its blocks are not taken for 4444 pixels either.
    Texture dxt2 = TxdWriter::dxt3("o", 8, 8, blue);
    dxt2.fourChars = "DXT2";
    QTest::newRow("DXT2, platform 9, no upload") << dxt2 << 0 << 0 << QColor();
    // A paletted texture is expected as compression 0 but with the same internal format as the
    // DXT3 rows.
    QTest::newRow("paletted") << TxdWriter::paletted8("pal", 8, 8, blue) << 0 << 0x83F2
                              << QColor(0, 0, 255, 255);
    QTest::newRow("DXT1 with alpha, platform 9")
        << TxdWriter::dxt1("a", 8, 8, Rgba{0, 0, 0, 0}, true) << 1 << 0x83F1 << QColor(0, 0, 0, 0);
    QTest::newRow("DXT1 without alpha, platform 9")
        << TxdWriter::dxt1("b", 8, 8, green, false) << 1 << 0x83F0 << QColor(0, 255, 0, 255);
    QTest::newRow("DXT1, platform 8 compression byte")
        << TxdWriter::dxt1("c", 8, 8, red, false, 8) << 1 << 0x83F0 << QColor(255, 0, 0, 255);
    QTest::newRow("DXT3, platform 8")
        << TxdWriter::dxt3("d", 8, 8, blue, 8) << 3 << 0x83F2 << QColor(0, 0, 255, 255);
    QTest::newRow("DXT3, platform 9")
        << TxdWriter::dxt3("e", 8, 8, Rgba{0, 255, 0, 0}) << 3 << 0x83F2 << QColor(0, 255, 0, 0);
    QTest::newRow("DXT5") << TxdWriter::dxt5("f", 8, 8, red) << 5 << 0x83F3
                          << QColor(255, 0, 0, 255);
}

void TestTXDCache::uploads()
{
    QFETCH(Texture, texture);
    QFETCH(int, compression);
    QFETCH(int, internalFormat);
    QFETCH(QColor, colour);
    // No game folder and no archives: only loadTXDData is used, which takes the bytes directly.
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(TxdWriter::dictionary({texture}), "x.txd"));
    QCOMPARE(cache.count(), 1);
    // The stored name is the Latin-1 field folded to lower case.
    QCOMPARE(cache.names[0], QString::fromLatin1(texture.name).toLower());
    QCOMPARE(int(cache.compressions[0]), compression);
    QCOMPARE(cache.owners[0], QString("x.txd"));
    const GLuint id = cache.textureIds[0];
    QVERIFY(glIsTexture(id));
    // A texture that was not uploaded still gets an id, but its level 0 is empty.
    QCOMPARE(levelParameter(id, 0, GL_TEXTURE_WIDTH), internalFormat ? int(texture.width) : 0);
    if (internalFormat) {
        QCOMPARE(levelParameter(id, 0, GL_TEXTURE_INTERNAL_FORMAT), internalFormat);
        QCOMPARE(texel(id), colour);
    }
    // clear must delete the GL textures as well as emptying the lists.
    cache.clear();
    QVERIFY(!glIsTexture(id));
    QCOMPARE(cache.count(), 0);
}

void TestTXDCache::namesFolded_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("upper case") << QByteArray("WallTex_01") << "walltex_01";
    // Leading and trailing spaces and control characters go, including the tab and carriage
    // return.
    QTest::newRow("spaces and controls") << QByteArray(" \tWall \r") << "wall";
    // A NUL inside the field is dropped rather than ending the name.
    QTest::newRow("NUL inside") << QByteArray("Ab\0Cd", 5) << "abcd";
    // A field filled to 32 bytes has no terminator and is kept whole.
    QTest::newRow("all 32 bytes") << QByteArray(32, 'Q') << QString(32, 'q');
    QTest::newRow("only spaces") << QByteArray("   ") << "";
    // Byte 0xC0 is read as Latin-1 and lower-cased; the trailing 0xA0 is trimmed while the inner
    // space stays.
    QTest::newRow("Latin-1 letters") << QByteArray("\xC0 Ba\xA0") << QString::fromUtf8("\u00E0 ba");
}

void TestTXDCache::namesFolded()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, name);
    // The name is replaced after creation so any byte sequence can be placed in the field.
    Texture t = TxdWriter::rgba32("", 4, 4, 1, red);
    t.name = field;
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(TxdWriter::dictionary({t}), "x.txd"));
    QCOMPARE(cache.names[0], name);
    // Looking up the folded name finds the texture at index 0, even when that name is empty.
    QCOMPARE(cache.findTexture(name), 0);
    cache.clear();
}

void TestTXDCache::mipLevelSizes_data()
{
    QTest::addColumn<Texture>("texture");
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::newRow("256 x 64, 4 levels") << TxdWriter::rgba32("a", 256, 64, 4, red)
                                        << QList<QSize>{{256, 64}, {128, 32}, {64, 16}, {32, 8}};
    // A 1-texel height stays 1 while the width halves: 4, 2, 1.
    QTest::newRow("4 x 1, 3 levels")
        << TxdWriter::rgba32("b", 4, 1, 3, red) << QList<QSize>{{4, 1}, {2, 1}, {1, 1}};
    QTest::newRow("DXT1 16 x 16, 5 levels")
        << TxdWriter::dxt1("c", 16, 16, red, false, 9, 5)
        << QList<QSize>{{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}};
    // The count claims 255 levels; the data hold 2, and nothing shifts by 32 or more.
    Texture many = TxdWriter::rgba32("d", 8, 8, 2, red);
    // The stored count must be the claim, while the uploads stop at the two levels the data hold.
    many.mipCount = 255;
    QTest::newRow("255 levels claimed, 2 held") << many << QList<QSize>{{8, 8}, {4, 4}};
    // Real San Andreas files give 0 levels and hold the full image.
    Texture none = TxdWriter::rgba32("e", 8, 4, 1, red);
    // With 0 claimed, level 0 is still uploaded from the data.
    none.mipCount = 0;
    QTest::newRow("0 levels claimed, 1 held") << none << QList<QSize>{{8, 4}};
}

void TestTXDCache::mipLevelSizes()
{
    QFETCH(Texture, texture);
    QFETCH(QList<QSize>, sizes);
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(TxdWriter::dictionary({texture}), "x.txd"));
    const GLuint id = cache.textureIds[0];
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE(levelParameter(id, i, GL_TEXTURE_WIDTH), sizes[i].width());
        QCOMPARE(levelParameter(id, i, GL_TEXTURE_HEIGHT), sizes[i].height());
    }
    // The level after the expected list must be empty, so no extra level was made up.
    QCOMPARE(levelParameter(id, int(sizes.size()), GL_TEXTURE_WIDTH), 0);
    // mipCounts keeps the header's number, 255 or 0 here, not the number of levels uploaded.
    QCOMPARE(int(cache.mipCounts[0]), texture.mipCount >= 0 ? texture.mipCount : int(sizes.size()));
    cache.clear();
}

void TestTXDCache::dxtMarkerSkipsCompressionByte()
{
    // A platform-9 DXT texture earlier in the dictionary changes how later textures are read.
    Texture first = TxdWriter::dxt1("first", 4, 4, red, false, 9);
    Texture later = TxdWriter::dxt3("later", 4, 4, red, 8); // platform 8: only the byte says 3
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(TxdWriter::dictionary({first, later}), "x.txd"));
    QCOMPARE(int(cache.compressions[0]), 1);
    // After the marker the platform-8 byte is ignored, so the later texture gets compression 0 and
    // is not uploaded.
    QCOMPARE(int(cache.compressions[1]), 0);
    QCOMPARE(levelParameter(cache.textureIds[1], 0, GL_TEXTURE_WIDTH), 0); // not uploaded
    // Without the marker the same texture reads its byte.
    QVERIFY(cache.loadTXDData(TxdWriter::dictionary({later}), "y.txd"));
    // Index 2, because the second load appends after the two textures already held.
    QCOMPARE(int(cache.compressions[2]), 3);
    cache.clear();
}

void TestTXDCache::blankTextureAndEmptyDictionary()
{
    CTXDCache cache(QString(), nullptr);
    // An empty dictionary loads successfully and adds nothing.
    QVERIFY(cache.loadTXDData(TxdWriter::dictionary({}), "empty.txd"));
    QCOMPARE(cache.count(), 0);
    QVERIFY(cache.addBlankTexture());
    // Each call adds its own texture; the name is not checked for duplicates.
    QVERIFY(cache.addBlankTexture());
    QCOMPARE(cache.names, (QVector<QString>{"black", "black"}));
    QCOMPARE(cache.owners[1], QString("Colours"));
    // The blank texture carries compression 128 and alpha flag 1, unlike any dictionary texture
    // above.
    QCOMPARE(int(cache.compressions[0]), 128);
    QCOMPARE(int(cache.alphaFlags[0]), 1);
    QVERIFY(cache.textureIds[0] != cache.textureIds[1]);
    // It is 128 texels wide and every texel is opaque white, whatever its name says.
    QCOMPARE(levelParameter(cache.textureIds[1], 0, GL_TEXTURE_WIDTH), 128);
    QCOMPARE(texel(cache.textureIds[1]), QColor(255, 255, 255, 255));
    // The lookup trims and folds its argument and returns the first of the two matches.
    QCOMPARE(cache.findTexture(" BLACK "), 0);
    cache.clear();
}

void TestTXDCache::requestsOncePerName()
{
    Game game({{"abc.txd", TxdWriter::dictionary({TxdWriter::rgba32("abc1", 4, 4, 1, red)})}},
              TxdWriter::dictionary({TxdWriter::rgba32("gen", 4, 4, 1, green)}),
              TxdWriter::dictionary({TxdWriter::rgba32("coronastar", 4, 4, 1, blue)}));
    // Caches here read archive entries from the game's archives and loose dictionaries from the
    // game folder.
    CTXDCache cache(game.folder.path(), &game.archives);
    QVERIFY(cache.requestTXD("abc.txd"));
    // The same spelling again answers true without reading, so the count stays at 1.
    QVERIFY(cache.requestTXD("abc.txd"));
    QCOMPARE(cache.count(), 1);
    // Requests are remembered by exact spelling, so a different case reads and appends the
    // textures again.
    QVERIFY(cache.requestTXD("ABC.txd")); // another request, read again
    QCOMPARE(cache.count(), 2);
    // A name containing "generic" is served from the loose generic.txd, owned by its path under
    // the folder.
    QVERIFY(cache.requestTXD("generic_x.txd"));
    QCOMPARE(cache.owners.last(), QString("/models/generic.txd"));
    QVERIFY(cache.requestTXD("particle.txd"));
    QCOMPARE(cache.owners.last(), QString("/models/particle.txd"));
    // Textures are abc1, abc1, gen and coronastar, so the corona sits at index 3.
    QCOMPARE(cache.coronaTexture(), 3);
    // Fails because the name is not particle.txd itself; with no archive entry of that name the
    // read fails.
    QVERIFY(!cache.requestTXD("myparticle.txd")); // looked up in the archives only
    // The failed request was recorded, so asking again answers true without a read.
    QVERIFY(cache.requestTXD("myparticle.txd"));  // remembered although it failed
    QCOMPARE(cache.requested, (QVector<QString>{"abc.txd", "ABC.txd", "generic_x.txd",
                                                "particle.txd", "myparticle.txd"}));

    // The request is found without regard to case; a loose dictionary's textures go with it,
    // or the next request would load them a second time.
    cache.unloadTXD("generic_x.TXD ");
    // Removing gen with its request means the next generic request reads the loose file again.
    QCOMPARE(cache.names, (QVector<QString>{"abc1", "abc1", "coronastar"}));
    QVERIFY(!cache.requested.contains("generic_x.txd"));
    // The case-insensitive match removes the first spelling, "abc.txd", from the requests, yet
    // both abc1 copies go.
    cache.unloadTXD("ABC.txd");
    QCOMPARE(cache.names, (QVector<QString>{"coronastar"}));
    QCOMPARE(cache.requested, (QVector<QString>{"ABC.txd", "particle.txd", "myparticle.txd"}));
    QVERIFY(cache.requestTXD("abc.txd")); // forgotten, so read again
    // coronastar and the fresh abc1 make 2.
    QCOMPARE(cache.count(), 2);
    cache.clear();
    QVERIFY(cache.requested.isEmpty());
}

void TestTXDCache::looseDictionaryHeldOnceWhileRequested()
{
    // The archive is empty; only the loose generic and particle dictionaries exist.
    Game game({}, TxdWriter::dictionary({TxdWriter::rgba32("gen", 4, 4, 1, green)}),
              TxdWriter::dictionary({TxdWriter::rgba32("coronastar", 4, 4, 1, blue)}));
    CTXDCache cache(game.folder.path(), &game.archives);
    QVERIFY(cache.requestTXD("a_generic.txd"));
    // The second generic request shares the one loaded copy instead of reading it again.
    QVERIFY(cache.requestTXD("b_generic.txd"));
    QCOMPARE(cache.names, (QVector<QString>{"gen"}));
    // The loose textures stay while any request for them remains.
    cache.unloadTXD("a_generic.txd");
    QCOMPARE(cache.names, (QVector<QString>{"gen"})); // b still asks for it
    cache.unloadTXD("b_generic.txd");
    // Unloading the last generic request removes gen.
    QVERIFY(cache.names.isEmpty());
    QVERIFY(cache.requestTXD("b_generic.txd"));
    QCOMPARE(cache.names, (QVector<QString>{"gen"}));
    cache.clear();
}

void TestTXDCache::abandonedRequestGoesWithTheNextRefresh()
{
    Game game({{"abc.txd", TxdWriter::dictionary({TxdWriter::rgba32("abc1", 4, 4, 1, red)})},
               {"def.txd", TxdWriter::dictionary({TxdWriter::rgba32("def1", 4, 4, 1, blue)})}},
              TxdWriter::dictionary({TxdWriter::rgba32("gen", 4, 4, 1, green)}));
    CTXDCache cache(game.folder.path(), &game.archives);
    // Four requests give textures abc1, abc1, def1 and gen, in that order, as ids[0] to ids[3].
    for (const char *name : {"abc.txd", "ABC.txd", "def.txd", "a_generic.txd"})
        QVERIFY(cache.requestTXD(name));
    const QVector<GLuint> ids = cache.textureIds;
    // Abandoning marks a request without touching the lists or the GL textures.
    cache.abandonRequest("abc.txd");
    cache.abandonRequest("a_generic.txd");
    // Until the next refresh everything stays, so that what binds it still draws it.
    QCOMPARE(cache.requested, (QVector<QString>{"abc.txd", "ABC.txd", "def.txd", "a_generic.txd"}));
    QCOMPARE(cache.textureIds, ids);

    // The refresh unloads what its holders asked for and asks again for what it draws.
    cache.holdUnloaded();
    // Both the holders' unloads and the abandoned requests leave at the refresh, emptying the
    // request list.
    cache.unloadTXDs({"ABC.txd", "def.txd"});
    QVERIFY(cache.requested.isEmpty());
    // Requested in a new order, the held textures come back in that order: def1 then abc1.
    QVERIFY(cache.requestTXD("def.txd"));
    QVERIFY(cache.requestTXD("ABC.txd"));
    // Deletes what nobody asked for again: the first abc1 and gen.
    cache.releaseHeld();
    QCOMPARE(cache.requested, (QVector<QString>{"def.txd", "ABC.txd"}));
    QCOMPARE(cache.textureIds, (QVector<GLuint>{ids[2], ids[1]})); // taken back unread
    QVERIFY(!glIsTexture(ids[0]));
    QVERIFY(!glIsTexture(ids[3]));

    // Given up once, it is not unloaded again at the refresh after.
    cache.holdUnloaded();
    QCOMPARE(cache.requested, (QVector<QString>{"def.txd", "ABC.txd"}));
    cache.releaseHeld();
    QCOMPARE(cache.textureIds, (QVector<GLuint>{ids[2], ids[1]}));
    cache.clear();
}

void TestTXDCache::unloadKeepsListsAligned()
{
    // Widths tell the textures apart in OpenGL as well as in the lists.
    QList<Texture> five, others;
    for (int i = 0; i < 5; ++i)
        five << TxdWriter::rgba32("f" + QByteArray::number(i), 4 << i, 4, 1, red);
    for (int i = 0; i < 3; ++i)
        others << TxdWriter::dxt1("o" + QByteArray::number(i), 4, 4 << i, red, false);
    Game game(
        {{"five.txd", TxdWriter::dictionary(five)}, {"others.txd", TxdWriter::dictionary(others)}});
    CTXDCache cache(game.folder.path(), &game.archives);
    QVERIFY(cache.requestTXD("others.txd"));
    QVERIFY(cache.requestTXD("five.txd"));
    cache.addBlankTexture();
    // Three DXT textures, five from five.txd and one blank: 9, with f0 at index 3.
    QCOMPARE(cache.count(), 9);
    const GLuint gone = cache.textureIds[3];
    // Matched without regard to case; the five textures come out of the middle of every list.
    cache.unloadTXD("FIVE.TXD");
    QVERIFY(!glIsTexture(gone));
    QCOMPARE(cache.names, (QVector<QString>{"o0", "o1", "o2", "black"}));
    for (int k = 0; k < cache.count(); ++k) {
        // Each surviving id must still pair with its own height after the shift, proving the lists
        // moved together.
        QCOMPARE(levelParameter(cache.textureIds[k], 0, GL_TEXTURE_HEIGHT), int(cache.heights[k]));
        QCOMPARE(int(cache.widths.size()), cache.count());
        QCOMPARE(int(cache.owners.size()), cache.count());
        QCOMPARE(int(cache.alphaNames.size()), cache.count());
    }
    // Indexes after the removal: o2 moved nowhere, black moved from 8 to 3.
    QCOMPARE(cache.findTexture("o2"), 2);
    QCOMPARE(cache.findTexture("black"), 3);
    QCOMPARE(cache.findTexture("f0"), -1);
    cache.unloadTXD("never.txd"); // not requested: nothing happens
    QCOMPARE(cache.count(), 4);
    cache.clear();
}

void TestTXDCache::heldDictionariesTakenBackUnread()
{
    Game game({{"a.txd", TxdWriter::dictionary({TxdWriter::rgba32("a0", 4, 4, 1, red),
                                                TxdWriter::rgba32("a1", 8, 4, 1, red)})},
               {"b.txd", TxdWriter::dictionary({TxdWriter::rgba32("b0", 4, 4, 1, green)})},
               {"c.txd", TxdWriter::dictionary({TxdWriter::rgba32("c0", 4, 4, 1, blue)})}},
              TxdWriter::dictionary({TxdWriter::rgba32("gen", 4, 4, 1, green)}));
    CTXDCache cache(game.folder.path(), &game.archives);
    // Textures are a0, a1, b0, gen and c0, so serialOf(4) is c0.
    for (const char *name : {"a.txd", "b.txd", "x_generic.txd", "c.txd"})
        QVERIFY(cache.requestTXD(name));
    const QVector<GLuint> ids = cache.textureIds;
    const quint64 a0 = cache.serialOf(0), c0 = cache.serialOf(4);

    cache.holdUnloaded();
    // Case is folded, and a name that was never requested is ignored.
    cache.unloadTXDs({"A.TXD", "x_generic.txd", "c.txd", "nothing.txd"});
    QCOMPARE(cache.names, (QVector<QString>{"b0"}));
    QCOMPARE(cache.requested, (QVector<QString>{"b.txd"}));
    // While holding, unloaded textures leave the lists but their GL ids stay alive.
    for (GLuint id : ids)
        QVERIFY(glIsTexture(id)); // only set aside
    // Asked for again, in another order: appended as a read appends them, with their
    // textures and serials, while a dictionary nobody asks for again is deleted at the end.
    QVERIFY(cache.requestTXD("c.txd"));
    QVERIFY(cache.requestTXD("a.txd"));
    QCOMPARE(cache.names, (QVector<QString>{"b0", "c0", "a0", "a1"}));
    // Each dictionary's textures come back in their own order, appended in request order.
    QCOMPARE(cache.textureIds, (QVector<GLuint>{ids[2], ids[4], ids[0], ids[1]}));
    // Serials are kept, showing the textures were taken back rather than read again.
    QCOMPARE(cache.serialOf(1), c0);
    QCOMPARE(cache.serialOf(2), a0);
    QCOMPARE(cache.findTexture("a1"), 3);
    // gen was not requested again, so it is not findable even before releaseHeld deletes it.
    QCOMPARE(cache.findTexture("gen"), -1);
    cache.releaseHeld();
    QVERIFY(!glIsTexture(ids[3]));
    QCOMPARE(cache.count(), 4);

    // Not holding: unloading deletes, and the next request reads anew.
    cache.unloadTXD("a.txd");
    // Without holding, the unload deletes a0's GL texture at once.
    QVERIFY(!glIsTexture(ids[0]));
    QVERIFY(cache.requestTXD("a.txd"));
    QCOMPARE(cache.names.last(), QString("a1"));
    // Read anew, so a0 gets a new serial.
    QVERIFY(cache.serialOf(2) != a0);
    cache.clear();
}

void TestTXDCache::heldSequencesEndAsPlainReads_data()
{
    // Steps: "r name" requests, "u name" unloads, "U a|b|..." unloads several at once.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("during");
    // Ten dictionaries d0 to d9, all requested before the refresh.
    QStringList many, manyBack;
    for (int i = 0; i < 10; ++i)
        many << "r d" + QString::number(i) + ".txd";
    QTest::newRow("two spellings, both unloaded, one asked again")
        << QStringList{"r a.txd", "r A.txd"} << QStringList{"U a.txd|A.txd", "r A.txd"};
    QTest::newRow("two spellings, one unloaded")
        << QStringList{"r a.txd", "r A.txd"} << QStringList{"u A.txd", "r a.txd", "r A.txd"};
    QTest::newRow("loose dictionary asked several times")
        << QStringList{"r x_generic.txd", "r y_generic.txd", "r b.txd"}
        << QStringList{"u x_generic.txd", "u y_generic.txd", "r y_generic.txd", "r x_generic.txd"};
    QTest::newRow("loose dictionary partly unloaded")
        << QStringList{"r x_generic.txd", "r y_generic.txd"}
        << QStringList{"u x_generic.txd", "r x_generic.txd", "u y_generic.txd"};
    QTest::newRow("never requested")
        << QStringList{"r a.txd"} << QStringList{"u never.txd", "U never.txd|a.txd", "r a.txd"};
    // cut.txd is a damaged entry, so taking it back covers a dictionary whose read failed.
    QTest::newRow("cut short, then taken back")
        << QStringList{"r a.txd", "r cut.txd"} << QStringList{"U cut.txd|a.txd", "r cut.txd"};
    QTest::newRow("one dropped, one kept")
        << QStringList{"r a.txd", "r b.txd"} << QStringList{"U a.txd|b.txd", "r b.txd"};
    // a.txd sits in the middle of the unload list and is taken back between the d runs.
    QTest::newRow("many runs, some taken back out of order")
        << (QStringList(many) << "r a.txd")
        << QStringList{"U d0.txd|d1.txd|d2.txd|d3.txd|a.txd|d5.txd|d6.txd|d7.txd|d8.txd|d9.txd",
                       "r d7.txd",
                       "r a.txd",
                       "r d3.txd",
                       "u d4.txd",
                       "r d4.txd"};
    // A taken-back dictionary unloaded again within the same hold, then requested once more.
    QTest::newRow("taken back, then unloaded again")
        << QStringList{"r a.txd", "r b.txd"}
        << QStringList{"U a.txd|b.txd", "r a.txd", "u a.txd", "r b.txd", "r a.txd"};
}

// Whatever is requested and unloaded while unloaded dictionaries are held, the cache ends as
// one that read everything afresh: the same textures in the same order, the same requests
// and answers; every texture it holds is alive and the ones not taken back are deleted.
void TestTXDCache::heldSequencesEndAsPlainReads()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, during);
    QList<ImgWriter::Entry> entries{
        {"a.txd", TxdWriter::dictionary({TxdWriter::rgba32("a0", 4, 4, 1, red),
                                         TxdWriter::rgba32("a1", 8, 4, 1, red)})},
        {"b.txd", TxdWriter::dictionary({TxdWriter::rgba32("b0", 4, 4, 1, green)})}};
    QByteArray cut = TxdWriter::dictionary(
        {TxdWriter::rgba32("c0", 4, 4, 1, blue), TxdWriter::rgba32("c1", 4, 4, 1, blue)});
    // Dropping the last 40 bytes makes reading cut.txd report damage.
    cut.chop(40);
    entries.append({"cut.txd", cut});
    for (int i = 0; i < 10; ++i)
        entries.append({"d" + QByteArray::number(i) + ".txd",
                        TxdWriter::dictionary(
                            {TxdWriter::rgba32("d", 4 << (i % 3), 4, 1, i % 2 ? green : blue)})});
    Game game(entries, TxdWriter::dictionary({TxdWriter::rgba32("gen", 4, 4, 1, green)}));
    // Both caches take the same steps; only held wraps the steps of during in a hold.
    CTXDCache plain(game.folder.path(), &game.archives), held(game.folder.path(), &game.archives);
    // Swallows the damage message from reading cut.txd.
    StderrCapture err;
    QSet<GLuint> seen;
    // Returns the request's answer and true for unloads, so only requests can make the caches
    // disagree.
    auto run = [&](CTXDCache &cache, const QString &step) {
        const QString name = step.mid(2);
        bool answer = true;
        if (step.startsWith("r "))
            answer = cache.requestTXD(name);
        else if (step.startsWith("u "))
            cache.unloadTXD(name);
        else
            cache.unloadTXDs(name.split('|').toVector());
        // Every id either cache ever held is recorded, so leaks can be checked at the end.
        for (GLuint id : std::as_const(cache.textureIds))
            seen.insert(id);
        return answer;
    };
    for (const QString &step : before) {
        run(plain, step);
        run(held, step);
    }
    held.holdUnloaded();
    for (const QString &step : during)
        QVERIFY2(run(plain, step) == run(held, step), qPrintable(step));
    held.releaseHeld();

    QCOMPARE(held.names, plain.names);
    QCOMPARE(held.owners, plain.owners);
    QCOMPARE(held.widths, plain.widths);
    QCOMPARE(held.requested, plain.requested);
    for (int k = 0; k < held.count(); ++k) {
        QVERIFY(glIsTexture(held.textureIds[k]));
        // Contents are compared by colour, since ids differ between the two caches.
        QCOMPARE(texel(held.textureIds[k]), texel(plain.textureIds[k]));
        QCOMPARE(held.findTexture(held.names[k]), plain.findTexture(plain.names[k]));
    }
    // Any id that neither cache still holds must have been deleted by an unload or by releaseHeld.
    for (GLuint id : std::as_const(seen))
        if (!held.textureIds.contains(id) && !plain.textureIds.contains(id))
            QVERIFY(!glIsTexture(id));
    plain.clear();
    held.clear();
}

void TestTXDCache::removeTextureAndIndexes()
{
    Texture a = TxdWriter::rgba32("Same", 4, 4, 1, red);
    // Both names fold to "same" while the masks differ only in case.
    a.mask = "MaskA";
    Texture b = TxdWriter::rgba32("same", 8, 8, 1, green);
    b.mask = "maska";
    Texture c = TxdWriter::rgba32("coronastar", 4, 4, 1, blue);
    CTXDCache cache(QString(), nullptr);
    QVERIFY(cache.loadTXDData(TxdWriter::dictionary({a, b, c, c}), "x.txd"));
    QCOMPARE(cache.findTexture("SAME"), 0);
    // Mask names are not folded: "maska" matches only b.
    QCOMPARE(cache.findAlphaName("maska"), 1); // alpha names compare as stored
    // c has no mask, so the empty name finds its first copy at 2.
    QCOMPARE(cache.findAlphaName(""), 2);
    // With two coronastar copies, the answer is the later index.
    QCOMPARE(cache.coronaTexture(), 3);
    {
        StderrCapture err;
        // The name is trimmed and folded before matching, and only the first match goes.
        cache.removeTexture(" SAME");
        // Two log lines: the request as given, then the folded name that was removed.
        QCOMPARE(err.text(), QString("Request to remove  SAME\nRemoving same\n"));
    }
    QCOMPARE(cache.count(), 3);
    QCOMPARE(int(cache.widths[0]), 8);
    QCOMPARE(cache.findTexture("same"), 0);
    QCOMPARE(cache.findAlphaName("maska"), 0);
    QCOMPARE(cache.findAlphaName("MaskA"), -1);
    // Indexes after the removed one shift down, so the corona moves from 3 to 2.
    QCOMPARE(cache.coronaTexture(), 2);
    {
        StderrCapture err;
        cache.removeTexture("none");
        // An unmatched name logs only the request line.
        QCOMPARE(err.text(), QString("Request to remove none\n"));
    }
    cache.clear();
}

void TestTXDCache::damagedDictionaries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("message");
    const Texture good = TxdWriter::rgba32("good", 4, 4, 1, red);

    Texture shortLevel = TxdWriter::rgba32("short", 16, 16, 1, red);
    // 16 x 16 texels at 4 bytes each need 1024 bytes.
    shortLevel.levels[0].truncate(16); // 16 of the 1024 bytes a 16 x 16 level needs
    QTest::newRow("level smaller than its size needs")
        << TxdWriter::dictionary({good, shortLevel, good}) << 1
        << "level 0 holds 16 bytes, 16 x 16 needs 1024";

    Texture shortDxt = TxdWriter::dxt1("dxt", 16, 16, red, false);
    shortDxt.levels[0].truncate(8);
    QTest::newRow("DXT level with too few blocks") << TxdWriter::dictionary({good, shortDxt}) << 1
                                                   << "level 0 holds 8 bytes, 16 x 16 needs 128";

    Texture shortPalette = TxdWriter::paletted8("pal", 16, 16, red);
    shortPalette.levels[0].truncate(10);
    QTest::newRow("too few palette indices") << TxdWriter::dictionary({shortPalette}) << 0
                                             << "level 0 holds 10 bytes, 16 x 16 needs 256";

    Texture huge = TxdWriter::rgba32("huge", 4, 4, 1, red);
    // 0xFFFFFFF0 is 4294967280, far beyond what the file holds.
    huge.forcedLevelSizes = {0xFFFFFFF0};
    QTest::newRow("level size of 4 GiB")
        << TxdWriter::dictionary({good, huge}) << 1 << "level 0 claims 4294967280 bytes";

    QTest::newRow("more textures counted than held")
        << TxdWriter::dictionary({good, good}, TxdWriter::SanAndreas, 3) << 2
        << "a texture header is cut short";

    QByteArray cutShort = TxdWriter::dictionary({good, good});
    cutShort.chop(40);
    QTest::newRow("file cut short") << cutShort << 0 << "cut short";
}

void TestTXDCache::damagedDictionaries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kept);
    QFETCH(QString, message);
    CTXDCache cache(QString(), nullptr);
    StderrCapture err;
    QVERIFY(!cache.loadTXDData(bytes, "bad.txd"));
    const QString text = err.text();
    QVERIFY2(text.startsWith("Texture dictionary bad.txd: ") && text.contains(message),
             qPrintable(text));
    // kept counts the textures read before the damage, which remain loaded.
    QCOMPARE(cache.count(), kept);
    for (GLuint id : cache.textureIds)
        QVERIFY(glIsTexture(id));
    cache.clear();
}

void TestTXDCache::truncatedEntryInArchive()
{
    // The entry's directory size says one sector; the dictionary inside claims more textures
    // than it holds, and the next entry must not be read as one of them.
    QByteArray first =
        TxdWriter::dictionary({TxdWriter::rgba32("one", 4, 4, 1, red)}, TxdWriter::SanAndreas, 2);
    const QByteArray next = TxdWriter::dictionary({TxdWriter::rgba32("two", 4, 4, 1, red)});
    // Make the outer chunk claim the next entry's bytes too.
    QByteArray claimed = first;
    // The chunk size excludes its 12-byte header; adding 2048 makes the outer chunk reach one
    // sector into the next entry.
    const quint32 grown = quint32(first.size() - 12 + 2048);
    // Only the low two bytes of the size field at offset 4 are rewritten, least significant first.
    claimed[4] = char(grown & 0xFF);
    claimed[5] = char((grown >> 8) & 0xFF);
    Game game({{"a.txd", claimed}, {"b.txd", next}});
    CTXDCache cache(game.folder.path(), &game.archives);
    StderrCapture err;
    QVERIFY(!cache.requestTXD("a.txd"));
    QVERIFY(err.text().contains("Texture dictionary a.txd:"));
    // Through the archive the oversized dictionary keeps no textures at all.
    QCOMPARE(cache.names, (QVector<QString>{}));

    {
        StderrCapture quiet;
        // The same dictionary with its true size keeps its one texture and then fails on the
        // missing second.
        QVERIFY(!cache.loadTXDData(first, "first.txd"));
    }
    QCOMPARE(cache.names, (QVector<QString>{"one"}));
    cache.clear();
}

TOLVANE_TEST_MAIN(TestTXDCache)
#include "tst_txdcache.moc"
