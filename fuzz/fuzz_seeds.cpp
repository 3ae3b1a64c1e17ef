// Writes starting corpora for the fuzzers into <folder>/<fuzzer>/, made by the fixture
// writers: well-formed files of every kind the readers know, and a few with forced counts.
#include "bytes.h"
#include "dffwriter.h"
#include "imgwriter.h"
#include "iplstream.h"
#include "txdwriter.h"

#include <QString>
#include <cstdio>

namespace {

// Output folder taken from the command line in main before any seed is made; each seed lands at
// root/fuzzer/name.
QString root;
// Counts every attempt, failed writes included, so the total printed by main can exceed the files
// actually on disk.
int written = 0;

void seed(const char *fuzzer, const QString &name, const QByteArray &bytes)
{
    // A failed write is only reported on stderr; the run goes on with the remaining seeds.
    if (!Bytes::writeFile(root + QLatin1Char('/') + QLatin1String(fuzzer) + QLatin1Char('/') + name,
                          bytes))
        std::fprintf(stderr, "Cannot write seed %s\n", qPrintable(name));
    ++written;
}

// The text fuzzers take the game in their first byte.
QByteArray withGame(int game, const QByteArray &text)
{
    // The callers pass games 1 to 3, so the first byte is 0, 1 or 2; for example game 3 becomes
    // byte 2.
    return QByteArray(1, char(game - 1)) + text;
}

// The resave fuzzers take the game, two edits and four bytes for their records and values.
QByteArray withEdits(int game, quint8 first, quint8 second, const QByteArray &text)
{
    // Byte 0 is the game minus one, bytes 1 and 2 the two edits, bytes 3 to 6 the fixed values 1,
    // 2, 3, 4, and the text starts at offset 7.
    return QByteArray(1, char(game - 1)) + char(first) + char(second) +
           QByteArray("\x01\x02\x03\x04") + text;
}

// The IMG fuzzer takes a 16-bit length of ".dir" bytes first.
QByteArray imgInput(const QByteArray &dir, const QByteArray &img)
{
    QByteArray out;
    // The size is cut to 16 bits; with an empty dir the prefix holds 0 and everything after it is
    // the image.
    Bytes::u16(out, quint16(dir.size()));
    return out + dir + img;
}

void dffSeeds()
{
    // One four-byte colour shared by both boxes of every seed.
    const quint8 grey[4] = {128, 128, 128, 255};
    // Corners of the main box; the second geometry uses hi for both corners, giving a box of zero
    // size.
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 2, 3};
    const quint32 versions[] = {DffWriter::GTA3, DffWriter::ViceCity, DffWriter::SanAndreas,
                                DffWriter::SanAndreas35};
    int n = 0;
    // Four versions times two strip settings give eight clumps, box1 to box8, each written to both
    // the dff and dfflists corpora.
    for (quint32 version : versions) {
        for (bool strips : {false, true}) {
            DffWriter::Clump c;
            c.version = version;
            DffWriter::Geometry g = DffWriter::box(lo, hi, "wall", grey, strips);
            g.format |= 0x04 | 0x08;
            // Four night-colour bytes per vertex, with three position floats per vertex; for
            // example 24 floats make 8 vertices and 32 bytes, all set to 40.
            g.night = QVector<quint8>(g.positions.size() / 3 * 4, 40);
            DffWriter::Effect e;
            e.showMode = 7;
            g.effects = {e};
            c.geometries = {g, DffWriter::box(hi, hi, QByteArray(), grey, strips)};
            c.frames[0].name = "box";
            // Tied to the strip setting, so half of the clumps carry the leading chunk.
            c.leadingChunk = strips;
            const QByteArray bytes = DffWriter::clump(c);
            // n is raised only here, so the dfflists copy on the next line reuses the same number.
            seed("dff", QStringLiteral("box%1").arg(++n), bytes);
            seed("dfflists", QStringLiteral("box%1").arg(n), bytes);
        }
    }
    DffWriter::Clump empty;
    // A default clump with nothing added, as the smallest file.
    seed("dff", QStringLiteral("empty"), DffWriter::clump(empty));
}

void txdSeeds()
{
    const TxdWriter::Rgba red{255, 0, 0, 255};
    QList<TxdWriter::Texture> all = {
        TxdWriter::rgba32("plain", 8, 4, 4, red),
        TxdWriter::paletted8("palette", 4, 4, red),
        TxdWriter::dxt1("dxt1", 8, 8, red, true, 8, 2),
        TxdWriter::dxt1("dxt1b", 4, 4, red, false, 9),
        TxdWriter::dxt3("dxt3", 8, 4, red, 9, 3),
        TxdWriter::dxt5("coronastar", 4, 8, red, 2),
        TxdWriter::rgb16("odd1555", 3, 2, 2, red, 0x100),
        TxdWriter::direct3d9(TxdWriter::rgba32("argb", 4, 4, 2, red), 21, true),
        TxdWriter::direct3d9(TxdWriter::rgb16("argb1555", 4, 2, 1, red, 0x100), 25, true),
    };
    int n = 0;
    // Each texture alone in its own default-version dictionary, one1 to one9; the next two lines
    // add all nine in a ViceCity dictionary and the first two in a GTA3 one.
    for (const TxdWriter::Texture &t : all)
        seed("txd", QStringLiteral("one%1").arg(++n), TxdWriter::dictionary({t}));
    seed("txd", QStringLiteral("all"), TxdWriter::dictionary(all, TxdWriter::ViceCity));
    seed("txd", QStringLiteral("gta3"), TxdWriter::dictionary(all.mid(0, 2), TxdWriter::GTA3));
}

void iplSeeds()
{
    QList<IplStreamWriter::Record> records;
    for (int i = 0; i < 4; ++i) {
        IplStreamWriter::Record r;
        r.x = float(i);
        r.id = 1000 + i;
        // Only the first record has lod -1; the others have 0.
        r.lod = i == 0 ? -1 : 0;
        records.append(r);
    }
    seed("iplstream", QStringLiteral("four"), withGame(3, IplStreamWriter::stream(records)));
    // The same four records built with the extra arguments 9 and 40.
    seed("iplstream", QStringLiteral("short"),
         withGame(3, IplStreamWriter::stream(records, 9, 40)));

    // Covers a comment line, two inst lines and a cull section.
    const QByteArray sa = "# placements\ninst\n1000, wall, 0, 1, 2, 3, 0, 0, 0, 1, -1\n"
                          "1001, LODwall, 0, 1, 2, 3, 0, 0, 0.7, 0.7, 0\nend\ncull\n1, 2\nend\n";
    // Mixed line ends: LF after the section name, CRLF after the rest.
    const QByteArray vc = "inst\n1000, wall, 0, 1.5, 2, 3, 1, 1, 1, 0, 0, 0, 1\r\nend\r\n";
    const QByteArray gta3 = "inst\n1000, wall, 1.5, 2, 3, 1, 1, 1, 0, 0, 0, 1\nend\n";
    seed("ipltext", QStringLiteral("sa"), withGame(3, sa));
    seed("ipltext", QStringLiteral("vc"), withGame(2, vc));
    seed("ipltext", QStringLiteral("gta3"), withGame(1, gta3));

    // Each edit of the resave fuzzer once, and the lines that once did not read back.
    for (quint8 edit = 0; edit < 10; ++edit) {
        seed("iplresave", QStringLiteral("sa%1").arg(edit), withEdits(3, edit, 9 - edit, sa));
        seed("iplresave", QStringLiteral("vc%1").arg(edit), withEdits(2, edit, edit, vc));
        seed("iplresave", QStringLiteral("gta3%1").arg(edit), withEdits(1, edit, 0, gta3));
    }
    // An inst line with only six fields.
    seed("iplresave", QStringLiteral("noscale"),
         withEdits(2, 1, 0, "inst\n1234, foo, 0, 1.5, 2, 3\nend\n"));
    seed("iplresave", QStringLiteral("short"), withEdits(2, 0, 0, "inst\n1,a,0,-1e-10\nend\n"));
    // The last line ends in a bare CR, with no LF and no end line.
    seed("iplresave", QStringLiteral("bare-cr"),
         withEdits(3, 6, 0,
                   "inst\n1, a, 0, 0, 0, 0, 0, 0, 0, 1, 2\n2, b, 0, 0, 0, 0, 0, 0, 0, 1, -1\n"
                   "3, alod, 0, 0, 0, 0, 0, 0, 0, 1, -1\r"));
}

void ideSeeds()
{
    const QByteArray sa = "objs\n1000, wall, walls, 299, 0\n1001, LODwall, walls, 1500, 0\nend\n"
                          "tobj\n1002, lamp, walls, 100, 0, 20, 6\nend\n"
                          "2dfx\n1000, 1, 2, 3, 255, 128, 0, 200, 0, \"coronastar\", \"shad\", "
                          "100, 1, 2, 0, 40, 1, 0, 0, 0\nend\n";
    const QByteArray vc = "objs\n417, lamppost2, dynsigns, 3, 78, 200, 60, 128\r\n"
                          "418, lamppost3, dynsigns, 2, 78, 200\r\nend\r\ntobj\n"
                          "419, sign, dynsigns, 1, 149.5, 0, 21, 5\r\nend\r\n";
    seed("idetext", QStringLiteral("sa"), withGame(3, sa));
    seed("idetext", QStringLiteral("vc"), withGame(2, vc));
    // The gta3 seed reuses the vc text.
    seed("idetext", QStringLiteral("gta3"), withGame(1, vc));

    // Only sa and vc texts get resave seeds here.
    for (quint8 edit = 0; edit < 10; ++edit) {
        seed("ideresave", QStringLiteral("sa%1").arg(edit), withEdits(3, edit, 9 - edit, sa));
        seed("ideresave", QStringLiteral("vc%1").arg(edit), withEdits(2, edit, edit, vc));
    }
    seed("ideresave", QStringLiteral("bare-cr"),
         withEdits(3, 7, 0, "objs\n1, a, b, 100, 0\n2, c, d, 100, 0\r"));
    // A no-break space beside a number, with the flags edited: the fields written after it
    // must not take it for their spacing.
    seed("ideresave", QStringLiteral("nbsp-count"),
         withEdits(2, 1, 9, "objs\n1, m, t, 290,\xA0 4\nend\n"));
    seed("ideresave", QStringLiteral("nbsp-id"),
         withEdits(2, 1, 9, "objs\n-5, m, t, 1,\xA0 4\nend\n"));
}

void imgSeeds()
{
    QList<ImgWriter::Entry> entries;
    ImgWriter::Entry a;
    a.name = "first.dff";
    a.data = QByteArray(100, 'a');
    ImgWriter::Entry b;
    // A name 23 characters long.
    b.name = "second_name_fills_24_by";
    b.data = QByteArray(3000, 'b');
    ImgWriter::Entry c;
    // No data: an entry of zero bytes.
    c.name = "empty.txd";
    entries = {a, b, c};
    seed("img", QStringLiteral("v2"), imgInput(QByteArray(), ImgWriter::version2(entries)));
    seed("img", QStringLiteral("v2-count"),
         imgInput(QByteArray(), ImgWriter::version2(entries, 9)));
    QByteArray img, dir;
    // version1 fills the image and the directory separately; the directory goes in front, behind
    // its length.
    ImgWriter::version1(entries, img, dir);
    seed("img", QStringLiteral("v1"), imgInput(dir, img));
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the folder; anything else exits with code 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    dffSeeds();
    txdSeeds();
    iplSeeds();
    ideSeeds();
    imgSeeds();
    // The count is of attempts made, not of files written.
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
