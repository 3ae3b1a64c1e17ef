/*
 * Exercises the IMG archive class CIMGArchive against archives built in temporary folders by
 * ImgWriter, covering directory reading for both versions, name lookup, multi-archive lookup
 * order, creation, adding files, extraction, rebuilding and damaged input. Each test writes its
 * fixture files first, then constructs an archive on a base path without extension and calls
 * readDirectory before any lookup. StderrCapture collects what the archive prints, so each case
 * can check for silence or for the expected report. Expected offsets are derived in 2048-byte
 * sectors: version 2 reserves sector 0 for its header and records, while version 1 keeps its
 * records in a separate .dir file.
 */
#include "bytes.h"
#include "imgarchive.h"
#include "imgwriter.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using ImgWriter::Entry;

namespace {

// Unit for entry offsets and sizes; the expected values below count in sectors and convert to
// bytes with this.
constexpr qint64 kSector = 2048;

// Aborts the whole run if a fixture cannot be written, since every later check would be
// meaningless.
void put(const QString &path, const QByteArray &bytes)
{
    if (!Bytes::writeFile(path, bytes)) qFatal("cannot write fixture %s", qPrintable(path));
}

// Returns an empty array both for a missing file and for an empty one; callers that care about
// absence check it separately.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are included so that a stray temporary file, whatever its name, makes a directory
// listing differ.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Zero-fills data to exactly sectors × 2048 bytes, the form in which the archive hands entries
// back; data must not be longer than that.
QByteArray padded(const QByteArray &data, qint64 sectors)
{
    return data + QByteArray(int(sectors * kSector - data.size()), '\0');
}

// Writes the archive `name` in the folder and returns its base path.
QString writeArchive(const TempGame &game, const QString &name, int version,
                     const QList<Entry> &entries, bool withDir = true)
{
    // Version 2 is a single .img holding header, records and data; any other version produces an
    // .img plus a .dir, and withDir false leaves the .dir unwritten.
    const QString base = game.file(name);
    if (version == 2) {
        put(base + ".img", ImgWriter::version2(entries));
    } else {
        QByteArray img, dir;
        ImgWriter::version1(entries, img, dir);
        put(base + ".img", img);
        if (withDir) put(base + ".dir", dir);
    }
    return base;
}

QByteArray readStream(FILE *f, qint64 bytes)
{
    // Reads at most bytes and shrinks the result to what fread delivered, so a short read shows up
    // as a shorter array.
    QByteArray out(int(bytes), '\0');
    out.resize(int(std::fread(out.data(), 1, size_t(bytes), f)));
    return out;
}

// Runs a block with the working directory in a folder of its own, where nothing may appear.
class ScratchCurrentDir
{
public:
    // m_dir is declared first and so exists before m_old is taken; the switch happens in the body
    // once both members are built.
    ScratchCurrentDir() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    // The destructor body runs before m_dir is destroyed, so the previous working directory is
    // restored while the scratch folder still exists.
    ~ScratchCurrentDir() { QDir::setCurrent(m_old); }
    QStringList files() const { return filesIn(m_dir.path()); }

private:
    TempGame m_dir;
    QString m_old;
};

} // namespace

// Qt Test class; each slot with a _data twin runs once per row added there, reading that row's
// columns with QFETCH.
class TestImgArchive : public QObject
{
    Q_OBJECT
private slots:
    void readsAndLists_data();
    void readsAndLists();
    void recognisesVersion_data();
    void recognisesVersion();
    void looksUpNames_data();
    void looksUpNames();
    void archiveListOrder();
    void createsEmptyArchives_data();
    void createsEmptyArchives();
    void addsFiles_data();
    void addsFiles();
    void extractsWholeSectors_data();
    void extractsWholeSectors();
    void rebuildsCompactly_data();
    void rebuildsCompactly();
    void writesVersion2NameFields_data();
    void writesVersion2NameFields();

    // Damaged archives.
    void capsHugeCount();
    void ignoresPartialDirRecord();
    void skipsEntriesOutsideDataFile_data();
    void skipsEntriesOutsideDataFile();
    void refusesAddToMisalignedArchive_data();
    void refusesAddToMisalignedArchive();
    void failedRebuildLeavesArchive_data();
    void failedRebuildLeavesArchive();
};

// Listings come as name, byte offset in hex, size in bytes. With entries of 1, 5000 and 2048 bytes
// taking 1, 3 and 1 sectors, version 1 puts them at sectors 0, 1 and 4 (0, 800, 2000 hex), and
// version 2 shifts all of them by its header sector.
void TestImgArchive::readsAndLists_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("listing");
    // Name, byte offset in hexadecimal, byte size.
    QTest::newRow("version 1") << 1
                               << QString("a.dff 0 2048 B.TXD 800 6144 c.dff 2000 2048").split(' ');
    QTest::newRow("version 2")
        << 2 << QString("a.dff 800 2048 B.TXD 1000 6144 c.dff 2800 2048").split(' ');
}

void TestImgArchive::readsAndLists()
{
    QFETCH(int, version);
    QFETCH(QStringList, listing);
    TempGame game;
    const QString base = writeArchive(
        game, "gta3", version,
        {{"a.dff", "a"}, {"B.TXD", QByteArray(5000, 'b')}, {"c.dff", QByteArray(2048, 'c')}});
    CIMGArchive archive(base);
    // Before readDirectory the version is still 0; it is only set from what the files contain.
    QCOMPARE(archive.version, 0);
    QVERIFY(archive.readDirectory());
    QCOMPARE(archive.version, version);
    QCOMPARE(archive.list(), listing);
}

void TestImgArchive::recognisesVersion_data()
{
    QTest::addColumn<QByteArray>("img"); // null: no data file
    QTest::addColumn<QByteArray>("dir"); // null: no .dir
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message"); // expected on stderr; empty: nothing at all

    // Overwriting the first four bytes with XXX2 is still expected to read as version 2.
    QByteArray xxx2 = ImgWriter::version2({{"a.dff", "a"}});
    xxx2.replace(0, 4, "XXX2");
    QByteArray ver3, dir;
    // The data file begins with the bytes VER3 only because the entry's content does; the .dir
    // still marks it as version 1.
    ImgWriter::version1({{"a.dff", "VER3 starts this entry"}}, ver3, dir);

    QTest::newRow("XXX2 is version 2") << xxx2 << QByteArray() << true << 2 << 1 << "";
    QTest::newRow("VER3 is version 1") << ver3 << dir << true << 1 << 1 << "";
    // Without a .dir the read fails, yet the version has already been decided as 1 and no entries
    // are loaded.
    QTest::newRow("VER3 without .dir") << ver3 << QByteArray() << false << 1 << 0 << "";
    // Four bytes cannot hold a version 2 header, so with an empty .dir the archive reads as
    // version 1 with no entries.
    QTest::newRow("VER2 shorter than a header")
        << QByteArray("VER2") << QByteArray("") << true << 1 << 0 << "";
    // Only a missing data file prints anything, and its version stays 0.
    QTest::newRow("no data file") << QByteArray() << dir << false << 0 << 0
                                  << "Cannot Open image File\n";
}

void TestImgArchive::recognisesVersion()
{
    QFETCH(QByteArray, img);
    QFETCH(QByteArray, dir);
    QFETCH(bool, read);
    QFETCH(int, version);
    QFETCH(int, count);
    QFETCH(QString, message);
    TempGame game;
    if (!img.isNull()) put(game.file("x.img"), img);
    if (!dir.isNull()) put(game.file("x.dir"), dir);
    CIMGArchive archive(game.file("x"));
    StderrCapture err;
    QCOMPARE(archive.readDirectory(), read);
    QCOMPARE(err.text(), message);
    QCOMPARE(archive.version, version);
    QCOMPARE(archive.entries.size(), count);
}

void TestImgArchive::looksUpNames_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("viaFind");
    QTest::addColumn<int>("index"); // entry expected, -1 for none

    for (int v = 1; v <= 2; ++v) {
        // Prefixes every row name with the version and puts the version in the first column, so
        // the rows below add only the remaining columns.
        const auto row = [v](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("v%1 %2").arg(v).arg(what))) << v;
        };
        row("exact") << "barrel1.dff" << false << 0;
        row("upper case") << "BARREL1.DFF" << false << 0;
        row("find, upper case") << "BARREL1.DFF" << true << 0;
        // open is expected to strip surrounding whitespace such as spaces, tabs and the newline,
        // while find below looks the name up as given.
        row("open trims") << " \tbarrel1.dff \n" << false << 0;
        row("find does not trim") << " barrel1.dff" << true << -1;
        // Dup.txd and dup.txd both match DUP.TXD case-insensitively; the earlier record, index 1,
        // must win.
        row("first of a name wins") << "DUP.TXD" << false << 1;
        // A 24-character name fills the whole name field with no terminating NUL; the next row
        // checks that the following record is still read correctly.
        row("24-character name") << "abcdefghijklmnopqrstuvwx" << false << 3;
        row("record after a 24-character name") << "after.dff" << false << 4;
        row("missing") << "nothing.dff" << false << -1;
    }
}

void TestImgArchive::looksUpNames()
{
    QFETCH(int, version);
    QFETCH(QString, name);
    QFETCH(bool, viaFind);
    QFETCH(int, index);
    const QList<Entry> entries{{"barrel1.dff", "barrel"},
                               {"Dup.txd", "first dup"},
                               {"dup.txd", "second dup"},
                               {"abcdefghijklmnopqrstuvwx", "long name"},
                               {"after.dff", "after"}};
    TempGame game;
    CIMGArchive archive(writeArchive(game, "gta3", version, entries));
    QVERIFY(archive.readDirectory());
    QCOMPARE(archive.entries.size(), entries.size());

    // Every entry here is one sector, laid out in order after the header sector of version 2.
    const qint64 sector = (version == 2 ? 1 : 0) + index;
    StderrCapture err;
    FILE *f = nullptr;
    if (viaFind) {
        int offset = -1, size = -1;
        // find is expected to return the stream unpositioned at byte 0, with offset and size in
        // sectors, leaving the caller to seek; open instead returns the stream positioned at the
        // entry and its length in bytes.
        f = archive.find(name, offset, size);
        if (f) {
            QCOMPARE(qint64(ftello(f)), qint64(0));
            QCOMPARE(offset, int(sector));
            QCOMPARE(size, 1);
            QCOMPARE(fseeko(f, off_t(offset * kSector), SEEK_SET), 0);
        }
    } else {
        qint64 bytes = -1;
        f = archive.open(name, &bytes);
        if (f) {
            QCOMPARE(qint64(ftello(f)), sector * kSector);
            QCOMPARE(bytes, kSector);
        }
    }
    // Closes the stream on every exit path, including the early return below and a failed
    // QCOMPARE, which returns from the test function.
    const auto closer = qScopeGuard([f] {
        if (f) std::fclose(f);
    });
    QCOMPARE(err.text(), QString()); // a miss is the caller's to report
    if (index < 0) {
        QVERIFY(!f);
        return;
    }
    QVERIFY(f);
    // The entry comes back as its data zero-padded to one whole sector.
    QCOMPARE(readStream(f, kSector), padded(entries.at(index).data, 1));
}

void TestImgArchive::archiveListOrder()
{
    TempGame game;
    // The version-1 archive has no .dir, so it stays out and a later one serves its names.
    const QString noDir = writeArchive(game, "nodir", 1, {{"shared.dff", "from nodir"}}, false);
    const QString first = writeArchive(game, "first", 2, {{"shared.dff", "from first"}});
    const QString second = writeArchive(
        game, "second", 2, {{"SHARED.DFF", "from second"}, {"other.dff", "only second"}});
    QVector<CIMGArchive *> archives;
    const auto cleanup = qScopeGuard([&archives] { qDeleteAll(archives); });
    {
        StderrCapture err;
        // addArchive is expected to succeed for all four paths, even though only two archives get
        // added: the one without a .dir and the absent one are dropped, and only the absent one
        // prints a message.
        for (const QString &base : {noDir, game.file("absent"), first, second})
            QVERIFY(addArchive(archives, base));
        QCOMPARE(err.text(), QString("Cannot Open image File\n"));
    }
    QCOMPARE(archives.size(), 2);
    QCOMPARE(archives.at(0)->basePath, first);

    const auto lookup = [&archives](const QString &name) {
        qint64 bytes = -1;
        FILE *f = openFromArchives(archives, name, &bytes);
        if (!f) return QByteArray();
        QByteArray data = readStream(f, bytes);
        std::fclose(f);
        return data;
    };
    // Both archives hold shared.dff; the first one in the list answers, matching the name
    // case-insensitively.
    QCOMPARE(lookup("Shared.DFF"), padded("from first", 1));
    QCOMPARE(lookup("other.dff"), padded("only second", 1));
    QCOMPARE(lookup("none.dff"), QByteArray());

    // A data file gone at lookup time is reported, and the next archive serves the name.
    QVERIFY(QFile::remove(first + ".img"));
    StderrCapture err;
    QCOMPARE(lookup("shared.dff"), padded("from second", 1));
    const QString text = err.text();
    QVERIFY2(text.startsWith("This error has occurred: "), qPrintable(text));
    QVERIFY2(text.endsWith("Couldn't open image archive " + first + "\n"), qPrintable(text));
}

void TestImgArchive::createsEmptyArchives_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("img");
    QTest::addColumn<QByteArray>("dir"); // null: none written
    // Version 1 is expected to produce an empty .img and an empty .dir.
    QTest::newRow("version 1") << 1 << QByteArray("") << QByteArray("");
    // Version 2 is expected to produce a single sector holding the VER2 tag and a zero record
    // count. No .dir is written, so the old one is left unchecked.
    QTest::newRow("version 2") << 2 << padded(QByteArray("VER2\0\0\0\0", 8), 1) << QByteArray();
}

void TestImgArchive::createsEmptyArchives()
{
    QFETCH(int, version);
    QFETCH(QByteArray, img);
    QFETCH(QByteArray, dir);
    TempGame game;
    // Over an archive that held something: the new one is empty on disk and in memory.
    const QString base = writeArchive(game, "new", 1, {{"old.dff", "old"}});
    CIMGArchive archive(base);
    QVERIFY(archive.readDirectory());
    archive.create(version);
    QCOMPARE(archive.version, version);
    QVERIFY(archive.entries.isEmpty());
    QCOMPARE(archive.list(), QStringList());
    QCOMPARE(bytesOf(base + ".img"), img);
    if (!dir.isNull()) QCOMPARE(bytesOf(base + ".dir"), dir);
}

void TestImgArchive::addsFiles_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("sectors");
    for (int v = 1; v <= 2; ++v) {
        const QString tag = QStringLiteral("v%1 ").arg(v);
        // The expected counts fit length / 2048 + 1: 4096 bytes gives 3 sectors, and 1 byte or an
        // empty file gives 1.
        QTest::newRow(qPrintable(tag + "4096 bytes")) << v << 4096 << 3;
        QTest::newRow(qPrintable(tag + "1 byte")) << v << 1 << 1;
        QTest::newRow(qPrintable(tag + "empty")) << v << 0 << 1;
    }
}

void TestImgArchive::addsFiles()
{
    QFETCH(int, version);
    QFETCH(int, length);
    QFETCH(int, sectors);
    TempGame game;
    const QString base = game.file("new");
    CIMGArchive archive(base);
    archive.create(version);
    QByteArray data(length, '\0');
    // A repeating A–Z pattern, so a misplaced or shifted sector would change the compared bytes.
    for (int i = 0; i < length; ++i)
        data[i] = char('A' + i % 26);
    put(game.file("src.dff"), data);
    put(game.file("tiny.txd"), "t");

    QVERIFY(archive.addFile(game.file("src.dff"), "src.dff"));
    QVERIFY(archive.addFile(game.file("tiny.txd"), "tiny.txd"));
    // Sector 0 of version 2 holds the header.
    const qint64 start = version == 2 ? 1 : 0;
    QCOMPARE(archive.entries.size(), 2);
    QCOMPARE(archive.entries.at(0).offset, quint32(start));
    QCOMPARE(archive.entries.at(0).size, quint32(sectors));
    QCOMPARE(archive.entries.at(1).offset, quint32(start + sectors));
    QCOMPARE(archive.entries.at(1).size, quint32(1));

    const QByteArray img = bytesOf(base + ".img");
    // Each added file is appended in order, so the .img ends right after the second file's single
    // sector.
    QCOMPARE(img.size(), int((start + sectors + 1) * kSector));
    QCOMPARE(img.mid(int(start * kSector), int(sectors * kSector)), padded(data, sectors));
    QCOMPARE(img.mid(int((start + sectors) * kSector)), padded("t", 1));

    qint64 bytes = -1;
    // Lookup of a freshly added entry works in memory and matches case-insensitively.
    FILE *f = archive.open("SRC.DFF", &bytes);
    QVERIFY(f);
    QCOMPARE(readStream(f, bytes), padded(data, sectors));
    std::fclose(f);

    // The directory on disk waits for a rebuild.
    CIMGArchive fresh(base);
    QVERIFY(fresh.readDirectory());
    QVERIFY(fresh.entries.isEmpty());
}

void TestImgArchive::extractsWholeSectors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // null: refused, nothing written
    QTest::newRow("whole sectors, lower-cased name")
        << "MODEL.dff" << padded(QByteArray(3000, 'm'), 2);
    // The zero-size entry lies at the very end of the file, with no sector behind it.
    QTest::newRow("size 0 gives one sector") << "zero.dff" << padded("", 1);
    // Names with a slash, a backslash or that are exactly .. are refused rather than written
    // outside the target folder.
    QTest::newRow("slash refused") << "../evil.dff" << QByteArray();
    QTest::newRow("backslash refused") << "..\\up.dff" << QByteArray();
    QTest::newRow("dot-dot refused") << ".." << QByteArray();
    QTest::newRow("missing") << "none.dff" << QByteArray();
}

void TestImgArchive::extractsWholeSectors()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    TempGame game;
    CIMGArchive archive(writeArchive(game, "gta3", 2,
                                     {{"Model.DFF", QByteArray(3000, 'm')},
                                      {"../evil.dff", "x"},
                                      {"..\\up.dff", "x"},
                                      {"..", "x"},
                                      {"zero.dff", ""}}));
    QVERIFY(archive.readDirectory());
    QCOMPARE(archive.entries.size(), 5);
    // Extracting one level below out lets a name that climbs with .. be detected as a file
    // appearing in out itself.
    const QString out = game.file("out/deeper");
    QVERIFY(QDir().mkpath(out));

    StderrCapture err; // refusals are reported
    QCOMPARE(archive.extract(name, out), !content.isNull());
    // Drains the captured report. Its wording is not checked here, and only whether a file
    // appeared is.
    err.text();
    if (content.isNull()) {
        QCOMPARE(filesIn(out), QStringList());
        // After a refusal, out must hold nothing but the deeper folder it was given.
        QCOMPARE(filesIn(game.file("out")), QStringList{"deeper"});
    } else {
        // The extracted file takes the lower-cased entry name.
        QCOMPARE(filesIn(out), QStringList{name.toLower()});
        QCOMPARE(bytesOf(out + "/" + name.toLower()), content);
    }
}

void TestImgArchive::rebuildsCompactly_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<quint32>("firstSector");
    QTest::addColumn<QString>("message");
    QTest::newRow("version 1") << 1 << quint32(0) << "";
    // Ten records end at byte 328, in sector 0; two zero sectors follow before the data.
    QTest::newRow("version 2") << 2 << quint32(3) << "Version 2\n328 1 1720 \n";
}

void TestImgArchive::rebuildsCompactly()
{
    QFETCH(int, version);
    QFETCH(quint32, firstSector);
    QFETCH(QString, message);
    // Ten entries of one to three sectors behind a three-sector gap left by a removed entry.
    QList<Entry> entries{{"gap", QByteArray(5000, 'g')}};
    for (int i = 0; i < 10; ++i)
        entries.append({QByteArray("entry") + QByteArray::number(i) + ".dff",
                        QByteArray(1 + i * 500, char('a' + i))});
    TempGame game;
    const QString base = game.file("gta3");
    if (version == 1) {
        QByteArray img, dir;
        ImgWriter::version1(entries, img, dir);
        put(base + ".img", img);
        // Dropping the first 32-byte record removes the gap entry from the .dir while its 5000
        // bytes stay at the start of the .img.
        put(base + ".dir", dir.mid(32));
    } else {
        QByteArray img = ImgWriter::version2(entries);
        // Removing the record shifts every later byte back by 32. The count is then set to ten and
        // 32 zero bytes are inserted after the ten records, which brings the data back to its
        // original byte positions.
        img.replace(8, 32, QByteArray()); // drop the gap's record, keeping the data where it is
        img.replace(4, 4, QByteArray("\x0a\0\0\0", 4));
        img.insert(8 + 32 * 10, QByteArray(32, '\0'));
        put(base + ".img", img);
    }
    // From here on entries matches the ten records that remain on disk, in order.
    entries.removeFirst();
    CIMGArchive archive(base);
    QVERIFY(archive.readDirectory());
    QCOMPARE(archive.entries.size(), 10);
    // The gap's three sectors still precede the first entry. In version 1 it sits at sector 3, and
    // in version 2 at sector 4 after the header, which is above the first sector a compact layout
    // would use.
    QVERIFY(archive.entries.at(0).offset > firstSector);
    const QStringList before = filesIn(game.path());

    // The working directory is switched only for the rebuild, so any temporary file created
    // relative to it is caught by cwd.files().
    ScratchCurrentDir cwd;
    StderrCapture err;
    QVERIFY(archive.rebuild());
    QCOMPARE(err.text(), message);
    QCOMPARE(cwd.files(), QStringList()); // no "tempdir" or "tempimg" in the working directory
    // The game folder must hold exactly the files it held before, with no temporary files left
    // beside the archive.
    QCOMPARE(filesIn(game.path()), before);

    // Read back from disk: packed from the first data sector on, data intact.
    CIMGArchive fresh(base);
    QVERIFY(fresh.readDirectory());
    QCOMPARE(fresh.entries.size(), 10);
    quint32 next = firstSector;
    for (int i = 0; i < 10; ++i) {
        const TIMGEntry &e = fresh.entries.at(i);
        QCOMPARE(e.name, QString::fromLatin1(entries.at(i).name));
        QCOMPARE(e.offset, next);
        // The in-memory offsets after the rebuild must agree with what a fresh reader finds on
        // disk.
        QCOMPARE(e.offset, archive.entries.at(i).offset);
        next += e.size;
        qint64 bytes = -1;
        FILE *f = fresh.open(e.name, &bytes);
        QVERIFY(f);
        const QByteArray data = readStream(f, bytes);
        std::fclose(f);
        QCOMPARE(data, padded(entries.at(i).data, e.size));
    }
    // The data file ends exactly after the last entry, with no leftover tail from the gap.
    QCOMPARE(QFileInfo(base + ".img").size(), qint64(next) * kSector);
}

void TestImgArchive::writesVersion2NameFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("1 character") << "a"
                                 << QByteArray::fromHex(
                                        "61000000a600a700a800a900aa00ab00ac00ad00ae00af00");
    QTest::newRow("5 characters") << "a.dff"
                                  << QByteArray::fromHex(
                                         "612e646666000000a600a700a800a900aa00ab00ac00ad00");
    QTest::newRow("NUL ends a word")
        << "abc.txd" << QByteArray::fromHex("6162632e74786400a600a700a800a900aa00ab00ac00ad00");
    QTest::newRow("8 characters") << "abcd.dff"
                                  << QByteArray::fromHex(
                                         "616263642e64666600000000a600a700a800a900aa00ab00");
    // 23 characters plus one NUL fill the 24-byte name field exactly. The shorter rows give their
    // expected field byte for byte.
    QTest::newRow("23 characters")
        << "abcdefghijklmnopqrstuvw" << QByteArray("abcdefghijklmnopqrstuvw\0", 24);
}

void TestImgArchive::writesVersion2NameFields()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, field);
    TempGame game;
    put(game.file("src"), "data");
    CIMGArchive archive(game.file("new"));
    archive.create(2);
    QVERIFY(archive.addFile(game.file("src"), name));
    StderrCapture err;
    // The rebuild writes the version 2 header and records. Its printed report is drained but not
    // checked.
    QVERIFY(archive.rebuild());
    err.text();
    const QByteArray img = bytesOf(game.file("new.img"));
    // Bytes 4–7 hold the record count, which must be one.
    QCOMPARE(img.mid(4, 4), QByteArray("\1\0\0\0", 4));
    // The first record starts at byte 8, and its name field follows 8 bytes of offset and size.
    QCOMPARE(img.mid(16, 24), field);
    QCOMPARE(archive.entries.at(0).name, name);
}

void TestImgArchive::capsHugeCount()
{
    TempGame game;
    const QString base = game.file("huge");
    // The header claims four billion records while the file has three sectors: header, a and b.
    put(base + ".img", ImgWriter::version2({{"a.dff", "a"}, {"b.dff", "b"}}, 4000000000LL));
    // Records cannot run past the 6144-byte data file, so at most (6144 − 8) / 32 = 191 of them
    // can be read.
    const qint64 fit = (3 * kSector - 8) / 32;
    CIMGArchive archive(base);
    StderrCapture err;
    QVERIFY(archive.readDirectory());
    QVERIFY2(err.text().contains("4000000000"), "the cap is reported");
    // The reader must stop at what fits in the data file rather than try to load the claimed
    // count. The two real records must still be intact.
    QVERIFY(archive.entries.size() <= fit);
    QCOMPARE(archive.entries.at(1).name, QString("b.dff"));
    FILE *f = archive.open("b.dff");
    QVERIFY(f);
    QCOMPARE(readStream(f, 1), QByteArray("b"));
    std::fclose(f);
}

void TestImgArchive::ignoresPartialDirRecord()
{
    TempGame game;
    QByteArray img, dir;
    ImgWriter::version1({{"a.dff", "a"}, {"b.dff", "b"}}, img, dir);
    // The start of a third record: offset, size and twelve bytes of name.
    dir += QByteArray::fromHex("00000000"
                               "01000000") +
           QByteArray("partial.dff\0", 12);
    put(game.file("x.img"), img);
    put(game.file("x.dir"), dir);
    CIMGArchive archive(game.file("x"));
    StderrCapture err;
    QVERIFY(archive.readDirectory());
    QVERIFY2(err.text().contains("partial record"), "the partial record is reported");
    QCOMPARE(archive.list(), (QStringList{"a.dff", "0", "2048", "b.dff", "800", "2048"}));
}

void TestImgArchive::skipsEntriesOutsideDataFile_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<qint64>("offset"); // -1: natural place
    QTest::addColumn<qint64>("size");   // -1: natural size
    for (int v = 1; v <= 2; ++v) {
        const QString tag = QStringLiteral("v%1 ").arg(v);
        QTest::newRow(qPrintable(tag + "offset past the end")) << v << 50LL << 1LL;
        QTest::newRow(qPrintable(tag + "size past the end")) << v << -1LL << 1000LL;
        // A size of 0xffffffff sectors must be rejected without any overflow that would make it
        // look small.
        QTest::newRow(qPrintable(tag + "largest size")) << v << -1LL << 0xffffffffLL;
        // 0x200001 sectors is 2048 bytes past 4 GiB: in 32 bits it would look inside the file.
        QTest::newRow(qPrintable(tag + "byte end wraps 32 bits")) << v << 0x200000LL << 1LL;
    }
}

void TestImgArchive::skipsEntriesOutsideDataFile()
{
    QFETCH(int, version);
    QFETCH(qint64, offset);
    QFETCH(qint64, size);
    TempGame game;
    Entry bad{"bad.dff", "bad"};
    bad.forcedOffset = offset;
    bad.forcedSize = size;
    CIMGArchive archive(
        writeArchive(game, "x", version, {{"good.dff", "good"}, bad, {"last.dff", "last"}}));
    StderrCapture err;
    QVERIFY(archive.readDirectory());
    // The bad record is reported and dropped, and the records on either side of it are still
    // loaded.
    QVERIFY2(err.text().contains("bad.dff lies outside the data file"), "the entry is reported");
    QCOMPARE(archive.entries.size(), 2);
    QCOMPARE(archive.entries.at(0).name, QString("good.dff"));
    QCOMPARE(archive.entries.at(1).name, QString("last.dff"));
    QVERIFY(!archive.open("bad.dff"));
    FILE *f = archive.open("last.dff");
    QVERIFY(f);
    QCOMPARE(readStream(f, 4), QByteArray("last"));
    std::fclose(f);
}

void TestImgArchive::refusesAddToMisalignedArchive_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("damage");
    for (int v = 1; v <= 2; ++v) {
        // Each damage breaks the state addFile needs, in which the last entry ends exactly at the
        // sector-aligned end of the data file.
        for (const char *damage : {"trailing bytes", "last entry not at the end", "cut short"})
            QTest::newRow(qPrintable(QStringLiteral("v%1 %2").arg(v).arg(damage))) << v << damage;
    }
}

void TestImgArchive::refusesAddToMisalignedArchive()
{
    QFETCH(int, version);
    QFETCH(QString, damage);
    Entry second{"b.dff", "b"};
    // Pointing at the first entry's sector, the last record no longer ends the data file.
    if (damage == "last entry not at the end") second.forcedOffset = version == 2 ? 1 : 0;
    TempGame game;
    const QString base = writeArchive(game, "x", version, {{"a.dff", "a"}, second});
    // Appending four bytes leaves the data file no longer a whole number of sectors.
    if (damage == "trailing bytes") put(base + ".img", bytesOf(base + ".img") + "junk");
    put(game.file("new.dff"), "new");
    CIMGArchive archive(base);
    QVERIFY(archive.readDirectory());
    QCOMPARE(archive.entries.size(), 2);
    if (damage == "cut short")
        QVERIFY(QFile::resize(base + ".img", QFileInfo(base + ".img").size() - kSector + 100));
    const QByteArray img = bytesOf(base + ".img");
    // For version 2 there is no .dir, so this and the comparison at the end both see an empty
    // array.
    const QByteArray dir = bytesOf(base + ".dir");

    StderrCapture err;
    // A refused add must change neither the entry list nor either file on disk.
    QVERIFY(!archive.addFile(game.file("new.dff"), "new.dff"));
    QVERIFY(err.text().endsWith("Please Rebuild Archive Before Adding Files!"));
    QCOMPARE(archive.entries.size(), 2);
    QVERIFY(!archive.open("new.dff"));
    QCOMPARE(bytesOf(base + ".img"), img);
    QCOMPARE(bytesOf(base + ".dir"), dir);
}

void TestImgArchive::failedRebuildLeavesArchive_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("message");
    // An archive whose directory was never read has version 0; the rebuild is expected to print it
    // and fail.
    QTest::newRow("never read") << 2 << false << "Version 0\n";
    QTest::newRow("v1 data cut short") << 1 << true << "rebuild failed";
    QTest::newRow("v2 data cut short") << 2 << true << "rebuild failed";
}

void TestImgArchive::failedRebuildLeavesArchive()
{
    QFETCH(int, version);
    QFETCH(bool, read);
    QFETCH(QString, message);
    TempGame game;
    const QString base = writeArchive(
        game, "x", version,
        {{"a.dff", "a"}, {"gap", QByteArray(5000, 'g')}, {"c.dff", QByteArray(3000, 'c')}});
    CIMGArchive archive(base);
    if (read) {
        QVERIFY(archive.readDirectory());
        // Cut after reading, so that the last entry now runs past the end of the data file.
        QVERIFY(QFile::resize(base + ".img", QFileInfo(base + ".img").size() - kSector));
    }
    const QByteArray img = bytesOf(base + ".img");
    const QByteArray dir = bytesOf(base + ".dir");
    const QStringList files = filesIn(game.path());
    const auto entries = archive.list();

    ScratchCurrentDir cwd;
    StderrCapture err;
    // A failed rebuild must leave no temporary files in the working directory or beside the
    // archive. The data file, the .dir and the in-memory list must all stay as they were.
    QVERIFY(!archive.rebuild());
    const QString text = err.text();
    QVERIFY2(text.contains(message), qPrintable(text));
    QCOMPARE(cwd.files(), QStringList());
    QCOMPARE(filesIn(game.path()), files);
    QCOMPARE(bytesOf(base + ".img"), img);
    QCOMPARE(bytesOf(base + ".dir"), dir);
    QCOMPARE(archive.list(), entries);
}

TOLVANE_TEST_MAIN(TestImgArchive)
#include "tst_imgarchive.moc"
