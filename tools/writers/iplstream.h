#pragma once

#include <QByteArray>
#include <QList>

// Builds San Andreas binary placement streams byte by byte, with no help from the reader. The
// count and the offset of the first record may be forced to make damaged streams.
namespace IplStreamWriter {

struct Record
{
    float x = 0, y = 0, z = 0;
    float rx = 0, ry = 0, rz = 0, rw = 1;
    qint32 id = 0;
    qint32 interior = 0;
    qint32 lod = -1;
};

// "bnry", the count (or `forcedCount`), the header up to byte 32, then the records at
// `forcedOffset` (76 by default, as the game's own streams have them), 40 bytes each.
QByteArray stream(const QList<Record> &records, qint64 forcedCount = -1, qint64 forcedOffset = -1);

} // namespace IplStreamWriter
