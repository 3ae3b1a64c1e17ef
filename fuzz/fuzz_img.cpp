// CIMGArchive::readDirectory over an archive written to a temporary folder, then every entry
// opened and read within its size. The input is a 16-bit length, that many bytes of ".dir"
// directory, and the ".img" file.
#include "entrybytes.h"
#include "fuzzsupport.h"
#include "imgarchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

static std::unique_ptr<QTemporaryDir> folder; // removed when the run ends
static QString basePath;

static void writeFile(const QString &path, const char *data, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data, size) != size)
        std::abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Memory-backed when there is a /dev/shm: each input rewrites both files.
    const QString root =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = std::make_unique<QTemporaryDir>(root + QStringLiteral("/tolvane-fuzz-img-XXXXXX"));
    if (!folder->isValid()) std::abort();
    basePath = folder->path() + QStringLiteral("/fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const qint64 dirBytes = qMin<qint64>(data[0] | (data[1] << 8), qint64(size) - 2);
    const char *bytes = reinterpret_cast<const char *>(data) + 2;
    writeFile(basePath + QStringLiteral(".dir"), bytes, dirBytes);
    writeFile(basePath + QStringLiteral(".img"), bytes + dirBytes, qint64(size) - 2 - dirBytes);

    CIMGArchive archive(basePath);
    if (!archive.readDirectory()) return 0;
    archive.list();
    for (int i = 0; i < archive.entries.size() && i < 8; ++i) {
        qint64 entryBytes = -1;
        FILE *stream = archive.open(archive.entries[i].name, &entryBytes);
        if (!stream) continue;
        QByteArray entry;
        readEntryBytes(stream, entryBytes, entry);
    }
    return 0;
}
