// Name lookups through the archive list, as the map load does them for every model and
// dictionary: 10,000 opens in a version-2 archive of 16,000 entries.
#include "bytes.h"
#include "imgarchive.h"
#include "imgwriter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main()
{
    constexpr int kEntries = 16000;
    constexpr int kLookups = 10000;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    QList<ImgWriter::Entry> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        // Names run from model00000.dff to model15999.dff. The number is zero-padded to five
        // digits, so every name is distinct and all have the same length. Each entry's contents
        // are its own name bytes.
        const QByteArray name = "model" + QByteArray::number(i).rightJustified(5, '0') + ".dff";
        entries.append({name, name});
    }
    const QString base = dir.path() + "/gta3";
    if (!Bytes::writeFile(base + ".img", ImgWriter::version2(entries))) {
        std::fprintf(stderr, "cannot write %s.img\n", qPrintable(base));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    QVector<CIMGArchive *> archives;
    // The base path is passed without the ".img" extension that the file was written under.
    addArchive(archives, base);
    const qint64 readNs = clock.nsecsElapsed();
    if (archives.size() != 1 || archives.first()->entries.size() != kEntries) {
        std::fprintf(stderr, "the archive did not read back\n");
        return 1;
    }

    // Spread over the whole directory, in the upper case the data files often use.
    QStringList names;
    for (int i = 0; i < kLookups; ++i)
        names << QString::fromLatin1(entries.at(int(qint64(i) * 7919 % kEntries)).name).toUpper();

    clock.restart();
    int hits = 0;
    for (const QString &name : names) {
        qint64 bytes = 0;
        // Only the open is being measured, so each handle is closed right away. The hits check
        // below needs every upper-case name to be found.
        if (FILE *f = openFromArchives(archives, name, &bytes)) {
            ++hits;
            std::fclose(f);
        }
    }
    const qint64 lookupNs = clock.nsecsElapsed();
    // The archives are freed before the hit check, so the failure exit frees them as well.
    qDeleteAll(archives);
    if (hits != kLookups) {
        std::fprintf(stderr, "only %d of %d names found\n", hits, kLookups);
        return 1;
    }
    std::printf("directory of %d entries read in %.2f ms\n", kEntries, readNs / 1e6);
    std::printf("%d lookups in %.2f ms: %.2f us per lookup\n", kLookups, lookupNs / 1e6,
                lookupNs / 1e3 / kLookups);
    return 0;
}
