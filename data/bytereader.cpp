#include "bytereader.h"

#include <cstring>
#include <sys/stat.h>

bool CByteReader::read(void *dst, qint64 n)
{
    if (!fits(n)) {
        m_failed = true;
        return false;
    }
    if (n > 0) std::memcpy(dst, m_data + m_pos, size_t(n));
    m_pos += n;
    return true;
}

bool CByteReader::skip(qint64 n)
{
    if (!fits(n)) {
        m_failed = true;
        return false;
    }
    m_pos += n;
    return true;
}

bool CByteReader::seek(qint64 pos)
{
    if (pos < 0 || pos > m_length) {
        m_failed = true;
        return false;
    }
    m_pos = pos;
    return true;
}

bool CByteReader::u16(quint16 &v)
{
    unsigned char b[2];
    if (!read(b, 2)) return false;
    v = quint16(b[0] | (b[1] << 8));
    return true;
}

bool CByteReader::i16(qint16 &v)
{
    quint16 u;
    if (!u16(u)) return false;
    v = qint16(u);
    return true;
}

bool CByteReader::u32(quint32 &v)
{
    unsigned char b[4];
    if (!read(b, 4)) return false;
    v = quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
    return true;
}

bool CByteReader::i32(qint32 &v)
{
    quint32 u;
    if (!u32(u)) return false;
    v = qint32(u);
    return true;
}

bool CByteReader::f32(float &v)
{
    quint32 u;
    if (!u32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
}

bool CByteReader::sub(qint64 n, CByteReader &out)
{
    if (!fits(n)) {
        m_failed = true;
        return false;
    }
    out = CByteReader(m_data + m_pos, n);
    m_pos += n;
    return true;
}

bool CByteReader::text(qint64 width, QString &out)
{
    if (!fits(width)) {
        m_failed = true;
        return false;
    }
    const char *p = m_data + m_pos;
    qint64 len = 0;
    while (len < width && p[len] != '\0')
        ++len;
    out = QString::fromLatin1(p, int(len));
    m_pos += width;
    return true;
}

bool CByteReader::chunk(quint32 &type, quint32 &version, CByteReader &body)
{
    quint32 size;
    const qint64 start = m_pos;
    if (!u32(type) || !u32(size) || !u32(version) || !sub(qint64(size), body)) {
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
    if (here < 0 || size > qint64(st.st_size) - here) return false;
    if (size > qint64(0x7fffffff)) return false;
    out.resize(int(size));
    return size == 0 || fread(out.data(), 1, size_t(size), stream) == size_t(size);
}
