/*
 * Writes a binary placement stream. "bnry", the record count, five zero counts and the record
 * offset make a 32-byte header. That header is padded or cut to the offset, and the 40-byte
 * records follow.
 */
#include "iplstream.h"

#include "bytes.h"

namespace IplStreamWriter {

QByteArray stream(const QList<Record> &records, qint64 forcedCount, qint64 forcedOffset)
{
    const quint32 offset = forcedOffset >= 0 ? quint32(forcedOffset) : 76u;
    QByteArray out;
    out += "bnry";
    Bytes::u32(out, forcedCount >= 0 ? quint32(forcedCount) : quint32(records.size()));
    for (int i = 0; i < 5; ++i)
        Bytes::u32(out, 0); // the other sections' counts
    Bytes::u32(out, offset);
    // With the default offset of 76, 44 zero bytes follow the header; an offset below 32 cuts the
    // header short.
    if (qint64(out.size()) < qint64(offset))
        out.append(int(offset - quint32(out.size())), '\0');
    else
        out.truncate(int(offset));
    for (const Record &r : records) {
        Bytes::f32(out, r.x);
        Bytes::f32(out, r.y);
        Bytes::f32(out, r.z);
        Bytes::f32(out, r.rx);
        Bytes::f32(out, r.ry);
        Bytes::f32(out, r.rz);
        Bytes::f32(out, r.rw);
        Bytes::i32(out, r.id);
        Bytes::i32(out, r.interior);
        Bytes::i32(out, r.lod);
    }
    return out;
}

} // namespace IplStreamWriter
