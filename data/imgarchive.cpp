/*
 * Reads and writes sector-based archives whose entry records are 32 bytes each: a version-2
 * archive keeps a "VER2" header and its records at the start of the data file, while a version-1
 * archive keeps the records in a separate ".dir" file. readDirectory fills `entries` and a
 * lowercase name index, and find, open and extract look entries up through that index. addFile
 * appends data right after the last entry, and the rebuilds rewrite the archive packed in entry
 * order, then read the directory again. Record offsets and sizes count sectors, not bytes. The
 * free functions at the end add an archive to a list and search a list in order.
 */
#include "imgarchive.h"

#include "gamefiles.h"
#include "quaternion.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Offsets and sizes in the records count in units of this many bytes.
constexpr qint64 kSector = CIMGArchive::SectorSize;
// A record is a little-endian offset, a little-endian size and a 24-byte name field.
constexpr qint64 kRecord = 32;
constexpr int kNameField = 24;

FILE *openFile(const QString &path, const char *mode)
{
    return std::fopen(QFile::encodeName(path).constData(), mode);
}

qint64 streamLength(FILE *f)
{
    struct stat st;
    // The length comes from fstat, so it does not depend on where the stream stands; -1 when fstat
    // fails.
    if (fstat(fileno(f), &st) != 0) return -1;
    return qint64(st.st_size);
}

bool seekTo(FILE *f, qint64 pos)
{
    return fseeko(f, off_t(pos), SEEK_SET) == 0;
}

void putU32(char *p, quint32 v)
{
    // Little-endian: 0x12345678 is stored as the bytes 78 56 34 12.
    p[0] = char(v & 0xff);
    p[1] = char((v >> 8) & 0xff);
    p[2] = char((v >> 16) & 0xff);
    p[3] = char((v >> 24) & 0xff);
}

quint32 getU32(const unsigned char *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QString nameOfField(const unsigned char *p)
{
    // The name ends at the first NUL or after all 24 bytes, so a field with no terminator still
    // reads safely.
    int len = 0;
    while (len < kNameField && p[len] != 0)
        ++len;
    return QString::fromLatin1(reinterpret_cast<const char *>(p), len);
}

// Version-1 name field: the name filled up with NUL bytes.
void writeV1Name(char *field, const QString &name)
{
    std::memset(field, 0, kNameField);
    // A longer name is cut to 24 bytes, and a name of exactly 24 bytes has no NUL after it.
    const QByteArray bytes = name.toLatin1().left(kNameField);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

// Version-2 name field: name, NUL, zeros to a multiple of four, then the words 166, 167, ...
void writeV2Name(char *field, const QString &name)
{
    std::memset(field, 0, kNameField);
    // At most 23 bytes are kept, so the NUL always fits.
    const QByteArray bytes = name.toLatin1().left(kNameField - 1);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
    // Example: "abc.dff" takes 7 bytes, so pos becomes 8 and the words 166 to 173 fill bytes 8 to
    // 23. A 23-byte name gives pos 24, so no words are written.
    int pos = bytes.size() + 1;
    while (pos % 4)
        ++pos;
    quint16 word = 166;
    for (; pos + 1 < kNameField; pos += 2, ++word) {
        field[pos] = char(word & 0xff);
        field[pos + 1] = char(word >> 8);
    }
}

bool put(QIODevice &to, const char *data, qint64 n)
{
    return to.write(data, n) == n;
}

bool put(FILE *to, const char *data, qint64 n)
{
    return std::fwrite(data, 1, size_t(n), to) == size_t(n);
}

// Copies `bytes` bytes from `from` at `fromPos` to the end of `to`; false on any short I/O.
template <typename Sink> bool copyBytes(FILE *from, qint64 fromPos, Sink &to, qint64 bytes)
{
    if (!seekTo(from, fromPos)) return false;
    // One 64 KiB buffer serves every call, so long copies run in chunks of that size.
    static char buffer[1 << 16];
    while (bytes > 0) {
        const size_t want = size_t(qMin<qint64>(bytes, qint64(sizeof buffer)));
        // A short read fails the whole copy, including a read that runs past the end of the
        // source.
        if (std::fread(buffer, 1, want, from) != want) return false;
        if (!put(to, buffer, qint64(want))) return false;
        bytes -= qint64(want);
    }
    return true;
}

template <typename Sink> bool writeZeros(Sink &to, qint64 bytes)
{
    // One sector of zeros is written over and over for padding of any length.
    static const char zeros[kSector] = {};
    while (bytes > 0) {
        const qint64 n = qMin<qint64>(bytes, kSector);
        if (!put(to, zeros, n)) return false;
        bytes -= n;
    }
    return true;
}

void diag(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

} // namespace

CIMGArchive::CIMGArchive(const QString &basePath) : basePath(basePath) {}

QString CIMGArchive::imgPath() const
{
    return GameFiles::resolve(basePath + QStringLiteral(".img"));
}

QString CIMGArchive::dirPath() const
{
    return GameFiles::resolve(basePath + QStringLiteral(".dir"));
}

void CIMGArchive::appendEntry(const TIMGEntry &entry)
{
    entries.append(entry);
    const QString key = entry.name.toLower();
    // When two entries share a name regardless of case, the index keeps the first one, so lookups
    // find that one.
    if (!m_index.contains(key)) m_index.insert(key, entries.size() - 1);
}

bool CIMGArchive::readDirectory()
{
    FILE *img = openFile(imgPath(), "rb");
    if (!img) {
        diag(QStringLiteral("Cannot Open image File\n"));
        return false;
    }
    const qint64 imgLength = streamLength(img);
    unsigned char header[8];
    // A data file shorter than 8 bytes, or one whose header cannot be read, is treated as version
    // 1.
    const bool haveHeader = imgLength >= 8 && std::fread(header, 1, 8, img) == 8;

    // Entries whose data would lie outside the data file are left out, so that no later read
    // can run past it.
    auto take = [&](const unsigned char *record) {
        TIMGEntry e;
        e.offset = getU32(record);
        e.size = getU32(record + 4);
        e.name = nameOfField(record + 8);
        // The sum is widened to 64 bits before it is multiplied. Example: offset 10 and size 2
        // must end within 12 sectors of the file's length.
        const qint64 end = (qint64(e.offset) + qint64(e.size)) * kSector;
        if (end > imgLength) {
            diag(QStringLiteral("Archive %1: entry %2 lies outside the data file, skipped\n")
                     .arg(basePath, e.name));
            return;
        }
        appendEntry(e);
    };

    // The fourth header byte decides the version; bytes 4 to 7 hold the entry count.
    if (haveHeader && header[3] == '2') {
        version = 2;
        qint64 count = getU32(header + 4);
        // Capping the count by what fits after the header keeps the reserve below and the read
        // loop bounded.
        const qint64 fit = (imgLength - 8) / kRecord;
        if (count > fit) {
            diag(
                QStringLiteral("Archive %1: directory claims %2 entries, only %3 fit in the file\n")
                    .arg(basePath)
                    .arg(count)
                    .arg(fit));
            count = fit;
        }
        entries.reserve(entries.size() + int(count));
        unsigned char record[kRecord];
        // The records follow the header directly, and the stream already stands at byte 8.
        for (qint64 i = 0; i < count; ++i) {
            if (std::fread(record, 1, kRecord, img) != size_t(kRecord)) {
                diag(QStringLiteral("Archive %1: directory ends early\n").arg(basePath));
                break;
            }
            take(record);
        }
    } else {
        version = 1;
        FILE *dir = openFile(dirPath(), "rb");
        // Without a ".dir" file a version-1 archive cannot be read, so the data file is closed and
        // the call fails.
        if (!dir) {
            std::fclose(img);
            return false;
        }
        const qint64 dirLength = streamLength(dir);
        const qint64 whole = dirLength / kRecord;
        // Trailing bytes that make up no whole record are reported and then skipped.
        if (dirLength % kRecord)
            diag(QStringLiteral("Archive %1: directory ends in a partial record, ignored\n")
                     .arg(basePath));
        entries.reserve(entries.size() + int(whole));
        unsigned char record[kRecord];
        for (qint64 i = 0; i < whole; ++i) {
            if (std::fread(record, 1, kRecord, dir) != size_t(kRecord)) break;
            take(record);
        }
        std::fclose(dir);
    }
    std::fclose(img);
    return true;
}

// Each call opens a new handle, which the caller must close; when the name is missing, the handle
// is closed here and null is returned. Offset and size are given in sectors.
FILE *CIMGArchive::find(const QString &name, int &offset, int &size)
{
    FILE *img = openFile(imgPath(), "rb");
    if (!img) {
        std::perror("This error has occurred");
        diag(QStringLiteral("Couldn't open image archive ") + basePath + QStringLiteral("\n"));
        return nullptr;
    }
    const auto it = m_index.constFind(name.toLower());
    if (it == m_index.constEnd()) {
        std::fclose(img);
        return nullptr;
    }
    const TIMGEntry &e = entries.at(it.value());
    offset = int(e.offset);
    size = int(e.size);
    return img;
}

FILE *CIMGArchive::open(const QString &name, qint64 *entryBytes)
{
    int offset = 0, size = 0;
    // open lowercases and trims the name before the lookup; extract only lowercases it.
    FILE *img = find(name.toLower().trimmed(), offset, size);
    if (!img) return nullptr;
    // The int goes back through quint32, so an offset above 2^31 sectors still gives a positive
    // byte position.
    const qint64 start = qint64(quint32(offset)) * kSector;
    if (!seekTo(img, start)) {
        diag(QStringLiteral("Archive %1: cannot seek to %2\n").arg(basePath, name));
        std::fclose(img);
        return nullptr;
    }
    // The entry length counts whole sectors, so it can exceed the bytes the entry really uses.
    if (entryBytes) *entryBytes = qint64(quint32(size)) * kSector;
    return img;
}

bool CIMGArchive::extract(const QString &name, const QString &destinationFolder)
{
    const QString lower = name.toLower();
    int offset = 0, size = 0;
    FILE *img = find(lower, offset, size);
    if (!img) return false;
    // An entry name is not a path: one with separators could write outside the folder.
    if (lower.contains(QLatin1Char('/')) || lower.contains(QLatin1Char('\\')) ||
        lower == QLatin1String("..") || lower == QLatin1String(".")) {
        diag(QStringLiteral("Refusing to extract ") + name + QStringLiteral("\n"));
        std::fclose(img);
        return false;
    }
    QFile out(destinationFolder + QLatin1Char('/') + lower);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fclose(img);
        return false;
    }
    // A zero-size entry is still extracted as one sector.
    const qint64 sectors = size == 0 ? 1 : qint64(quint32(size));
    const qint64 start = qint64(quint32(offset)) * kSector;
    // A zero-size entry at the end of the file has no sector behind it: pad with zeros.
    const qint64 available = qMax<qint64>(0, qMin(sectors * kSector, streamLength(img) - start));
    const bool ok =
        copyBytes(img, start, out, available) && writeZeros(out, sectors * kSector - available);
    std::fclose(img);
    out.close();
    return ok && out.error() == QFileDevice::NoError;
}

QStringList CIMGArchive::list() const
{
    QStringList result;
    for (const TIMGEntry &e : entries) {
        // Each entry adds three strings: its name, its byte offset in hex and its byte size in
        // decimal.
        result << e.name << QString::number(qint64(e.offset) * kSector, 16)
               << QString::number(qint64(e.size) * kSector);
    }
    return result;
}

bool CIMGArchive::addFile(const QString &sourcePath, const QString &entryName)
{
    if (version != 1 && version != 2) return false;
    FILE *img = openFile(imgPath(), "r+b");
    if (!img) return false;
    // An empty version-2 archive starts its data after the header sector; otherwise new data goes
    // right after the last entry in the list.
    const qint64 start = entries.isEmpty()
                             ? (version == 2 ? 1 : 0)
                             : qint64(entries.last().offset) + qint64(entries.last().size);
    const qint64 startByte = start * kSector;
    const qint64 length = streamLength(img);

    FILE *src = openFile(sourcePath, "rb");
    if (!src) {
        std::fclose(img);
        return false;
    }
    const qint64 L = streamLength(src);
    // The new data must follow the last entry directly; anything else means the directory
    // and the data file disagree, and appending would give an entry pointing at other data.
    if (length != startByte || L < 0 || !seekTo(img, startByte)) {
        diag(QString::number(startByte) + QStringLiteral(" = ") + QString::number(length) +
             QStringLiteral("\n"));
        diag(length < startByte ? QStringLiteral("1. Please Rebuild Archive Before Adding Files!")
                                : QStringLiteral("Please Rebuild Archive Before Adding Files!"));
        std::fclose(src);
        std::fclose(img);
        return false;
    }
    // This always rounds up by one sector: a source of exactly one sector takes two, with a full
    // sector of zeros, and an empty source takes one.
    const qint64 sectors = L / kSector + 1;
    bool ok = copyBytes(src, 0, img, L) && writeZeros(img, kSector - L % kSector);
    // The file must have grown by exactly the sectors counted, or the append is undone.
    if (ok) ok = std::fflush(img) == 0 && streamLength(img) == (start + sectors) * kSector;
    if (!ok) {
        // Leave the data file as it was.
        if (ftruncate(fileno(img), off_t(startByte)) != 0)
            diag(QStringLiteral("Archive %1: could not undo a failed append\n").arg(basePath));
        diag(QStringLiteral("Archive %1: could not append %2\n").arg(basePath, sourcePath));
    }
    std::fclose(src);
    std::fclose(img);
    if (!ok) return false;
    TIMGEntry e;
    e.offset = quint32(start);
    e.size = quint32(sectors);
    e.name = entryName;
    appendEntry(e);
    return true;
}

bool CIMGArchive::create(int newVersion)
{
    // The version is set even when the files cannot be created.
    version = newVersion;
    bool ok = true;
    if (newVersion == 1) {
        QFile dir(dirPath()), img(imgPath());
        // Version 1 empties both the directory and the data file.
        ok = dir.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             img.open(QIODevice::WriteOnly | QIODevice::Truncate);
    } else if (newVersion == 2) {
        QSaveFile img(imgPath());
        // The header sector is "VER2" followed by zeros, so its entry count is 0.
        char header[kSector] = {};
        std::memcpy(header, "VER2", 4);
        ok =
            img.open(QIODevice::WriteOnly) && img.write(header, kSector) == kSector && img.commit();
    } else {
        ok = false;
    }
    // The files are read back; the result is false if making them or reading them failed.
    clear();
    return readDirectory() && ok;
}

bool CIMGArchive::rebuild()
{
    if (version == 1) return rebuildVersion1();
    diag(QStringLiteral("Version ") + QString::number(version) + QStringLiteral("\n"));
    if (version != 2) return false;
    return rebuildVersion2();
}

// Both rebuilds write the new files beside the archive and rename them over it only once every
// byte is written, so a failure at any step leaves the archive and its directory as they were.
bool CIMGArchive::rebuildVersion1()
{
    FILE *old = openFile(imgPath(), "rb");
    if (!old) return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile dir(dirPath()), img(imgPath());
    bool ok = dir.open(QIODevice::WriteOnly) && img.open(QIODevice::WriteOnly);
    quint32 next = 0;
    for (int i = 0; ok && i < entries.size(); ++i) {
        const TIMGEntry &e = entries.at(i);
        char record[kRecord];
        // The entries are packed from sector 0 in list order, so gaps between them are dropped.
        putU32(record, next);
        putU32(record + 4, e.size);
        writeV1Name(record + 8, e.name);
        ok = dir.write(record, kRecord) == kRecord &&
             copyBytes(old, qint64(e.offset) * kSector, img, qint64(e.size) * kSector);
        next += e.size;
    }
    std::fclose(old);
    // Two files cannot be replaced in one step: keep the old directory until the new data file
    // is in place, and put it back if that fails, so directory and data always match.
    const QString dirFile = dirPath();
    const QString kept = dirFile + QStringLiteral(".old");
    if (ok) {
        if (QFile::exists(kept)) QFile::remove(kept);
        ok = QFile::copy(dirFile, kept) && dir.commit();
        // By now the new directory is committed; if the data file cannot replace the old one, the
        // saved copy of the old directory is renamed back.
        if (ok && !img.commit()) {
            ok = false;
            if (std::rename(QFile::encodeName(kept).constData(),
                            QFile::encodeName(dirFile).constData()) != 0)
                diag(QStringLiteral("Archive %1: could not restore its directory\n").arg(basePath));
        }
        // The kept copy is removed in every case once the swap is over.
        QFile::remove(kept);
    }
    if (!ok) {
        diag(QStringLiteral("Archive %1: rebuild failed, archive left unchanged\n").arg(basePath));
        return false;
    }
    clear();
    return readDirectory();
}

bool CIMGArchive::rebuildVersion2()
{
    FILE *old = openFile(imgPath(), "rb");
    if (!old) return false;
    QSaveFile img(imgPath());
    if (!img.open(QIODevice::WriteOnly)) {
        std::fclose(old);
        return false;
    }
    const qint64 n = entries.size();
    // E is the byte length of the header plus every record.
    const qint64 E = 8 + kRecord * n;
    diag(QString::number(E) + QLatin1Char(' ') + QString::number(E / kSector + 1) +
         QLatin1Char(' ') + QString::number(kSector - E % kSector) + QStringLiteral(" \n"));
    // The records fill E / kSector + 1 sectors at most, so the data starts after at least two more
    // whole sectors of zeros.
    const qint64 first = E / kSector + 3;

    QByteArray directory(int(E), '\0');
    std::memcpy(directory.data(), "VER2", 4);
    putU32(directory.data() + 4, quint32(n));
    qint64 d = first;
    for (qint64 i = 0; i < n; ++i) {
        const TIMGEntry &e = entries.at(int(i));
        char *record = directory.data() + 8 + kRecord * i;
        putU32(record, quint32(d));
        putU32(record + 4, e.size);
        writeV2Name(record + 8, e.name);
        d += e.size;
    }
    // Zeros pad from the end of the records up to the first data sector.
    bool ok = img.write(directory) == directory.size() && writeZeros(img, first * kSector - E);
    for (qint64 i = 0; ok && i < n; ++i) {
        const TIMGEntry &e = entries.at(int(i));
        // The data is read from the old offsets through the handle opened before the rewrite, so
        // it reads the old file's bytes.
        ok = copyBytes(old, qint64(e.offset) * kSector, img, qint64(e.size) * kSector);
    }
    std::fclose(old);
    if (!ok || !img.commit()) {
        diag(QStringLiteral("Archive %1: rebuild failed, archive left unchanged\n").arg(basePath));
        return false;
    }
    clear();
    return readDirectory();
}

bool CIMGArchive::clear()
{
    entries.clear();
    m_index.clear();
    return true;
}

int CIMGArchive::fileSize(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return int(st.st_size);
}

int CIMGArchive::swap32(int *value)
{
    return ::swap32(value);
}

unsigned CIMGArchive::swap32(unsigned *value)
{
    return ::swap32(value);
}

short CIMGArchive::swap16(short *value)
{
    return ::swap16(value);
}

// The result is always true; an archive whose directory cannot be read is deleted instead of being
// added, and the list takes ownership of those it holds.
bool addArchive(QVector<CIMGArchive *> &archives, const QString &basePath)
{
    auto *archive = new CIMGArchive(basePath);
    if (archive->readDirectory())
        archives.append(archive);
    else
        delete archive;
    return true;
}

FILE *openFromArchives(const QVector<CIMGArchive *> &archives, const QString &name,
                       qint64 *entryBytes)
{
    // The first archive in list order that holds the name wins, and only its open sets
    // `entryBytes`.
    for (CIMGArchive *archive : archives) {
        if (FILE *f = archive->open(name, entryBytes)) return f;
    }
    return nullptr;
}
