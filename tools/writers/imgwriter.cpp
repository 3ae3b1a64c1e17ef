/*
 * Packs entries into 2048-byte sectors. layout pads each entry's data to whole sectors and adds a
 * 32-byte directory record for it: offset, size and a 24-byte name. version2 puts "VER2", the
 * count and that directory ahead of the data. version1 returns the data and the directory
 * separately.
 */
#include "imgwriter.h"

#include "bytes.h"

namespace ImgWriter {

static constexpr qint64 kSector = 2048;

static qint64 sectorsOf(const QByteArray &data)
{
    // Rounds up: 2049 bytes take 2 sectors, and an empty entry takes 0.
    return (data.size() + kSector - 1) / kSector;
}

static QByteArray record(quint32 offset, quint32 size, const QByteArray &name)
{
    QByteArray r;
    Bytes::u32(r, offset);
    Bytes::u32(r, size);
    r += name.left(24);
    r.append(24 - qMin<qsizetype>(24, name.size()), '\0');
    return r;
}

// Lays out the data from `firstSector` on; returns the data area and fills the directory.
static QByteArray layout(const QList<Entry> &entries, qint64 firstSector, QByteArray &directory)
{
    QByteArray area;
    qint64 next = firstSector;
    for (const Entry &e : entries) {
        const qint64 sectors = sectorsOf(e.data);
        // Forced values alter only the record; the data itself still lands at `next`.
        const qint64 offset = e.forcedOffset >= 0 ? e.forcedOffset : next;
        const qint64 size = e.forcedSize >= 0 ? e.forcedSize : sectors;
        directory += record(quint32(offset), quint32(size), e.name);
        QByteArray padded = e.data;
        padded.append(sectors * kSector - e.data.size(), '\0');
        area += padded;
        next += sectors;
    }
    return area;
}

QByteArray version2(const QList<Entry> &entries, qint64 forcedCount)
{
    const qint64 headerBytes = 8 + 32 * qint64(entries.size());
    // The header rounds up to whole sectors, with at least one: 4 entries need 136 bytes and 1
    // sector, while 100 entries need 3208 bytes and 2 sectors.
    const qint64 first = qMax<qint64>(1, (headerBytes + kSector - 1) / kSector);
    QByteArray directory;
    const QByteArray area = layout(entries, first, directory);
    QByteArray out("VER2");
    Bytes::u32(out, quint32(forcedCount >= 0 ? forcedCount : entries.size()));
    out += directory;
    out.append(first * kSector - out.size(), '\0');
    out += area;
    return out;
}

void version1(const QList<Entry> &entries, QByteArray &img, QByteArray &dir)
{
    dir.clear();
    img = layout(entries, 0, dir);
}

} // namespace ImgWriter
