/*
 * Out-of-line reads for CByteReader: fixed-width text fields, RenderWare chunk headers and a
 * search for one chunk type, plus a bounded read of a FILE stream into memory.
 */
#include "bytereader.h"

#include <cstring>
#include <sys/stat.h>

bool CByteReader::text(qint64 width, QLatin1String &out)
{
    if (!fits(width)) return fail();
    const char *p = m_data + m_pos;
    const void *nul = width > 0 ? std::memchr(p, 0, size_t(width)) : nullptr;
    // With width 8 over "abc" and five NULs, len is 3; with no NUL the whole width is text. Either
    // way the cursor moves the full width.
    const qint64 len = nul ? static_cast<const char *>(nul) - p : width;
    out = QLatin1String(p, qsizetype(len));
    m_pos += width;
    return true;
}

bool CByteReader::text(qint64 width, QString &out)
{
    QLatin1String view;
    if (!text(width, view)) return false;
    out = QString(view);
    return true;
}

bool CByteReader::chunk(quint32 &type, quint32 &version, CByteReader &body)
{
    quint32 size;
    const qint64 start = m_pos;
    if (!u32(type) || !u32(size) || !u32(version) || !sub(qint64(size), body)) {
        // A header or body that does not fit rewinds to the chunk's start but leaves the reader
        // marked failed.
        m_pos = start;
        m_failed = true;
        return false;
    }
    return true;
}

bool CByteReader::findChunk(quint32 type, CByteReader &body, quint32 *version)
{
    while (remaining() >= 12) {
        quint32 t, v;
        CByteReader b;
        if (!chunk(t, v, b)) return false;
        if (t == type) {
            body = b;
            if (version) *version = v;
            return true;
        }
    }
    return false;
}

bool readStreamBytes(FILE *stream, qint64 size, QByteArray &out)
{
    if (!stream || size < 0) return false;
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) return false;
    const qint64 here = qint64(ftello(stream));
    // Refuses sizes that run past the file's end from the current position, and sizes beyond int's
    // range, before resizing.
    if (here < 0 || size > qint64(st.st_size) - here) return false;
    if (size > qint64(0x7fffffff)) return false;
    out.resize(int(size));
    return size == 0 || fread(out.data(), 1, size_t(size), stream) == size_t(size);
}
