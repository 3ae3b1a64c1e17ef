#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QtEndian>
#include <QtGlobal>
#include <cstdio>
#include <cstring>

// A cursor over bytes that knows where they end. Every binary reader (TXD, DFF, binary
// placement streams) works through one, so no reader does its own offset arithmetic and none
// can read past its file, entry or chunk. A read that does not fit fails and sets `failed`;
// nothing is read then.
//
// The per-value reads are inline: the model reader calls them for every header and count, and
// an out-of-line call per value cost more than the reading. Arrays go through `u32s` and `f32s`,
// one bounds check and one copy each.
class CByteReader
{
public:
    CByteReader() = default;
    CByteReader(const char *data, qint64 length) : m_data(data), m_length(length) {}
    explicit CByteReader(const QByteArray &bytes)
        : m_data(bytes.constData()), m_length(bytes.size())
    {
    }

    qint64 pos() const { return m_pos; }
    qint64 size() const { return m_length; }
    qint64 remaining() const { return m_length - m_pos; }
    bool atEnd() const { return m_pos >= m_length; }
    bool failed() const { return m_failed; }
    const char *current() const { return m_data + m_pos; }

    bool fits(qint64 n) const { return n >= 0 && n <= remaining(); }
    bool read(void *dst, qint64 n)
    {
        if (!fits(n)) return fail();
        if (n > 0) std::memcpy(dst, m_data + m_pos, size_t(n));
        m_pos += n;
        return true;
    }
    bool skip(qint64 n)
    {
        if (!fits(n)) return fail();
        m_pos += n;
        return true;
    }
    bool seek(qint64 pos)
    {
        if (pos < 0 || pos > m_length) return fail();
        m_pos = pos;
        return true;
    }
    bool u8(quint8 &v)
    {
        if (m_pos >= m_length) return fail();
        v = quint8(m_data[m_pos++]);
        return true;
    }
    bool u16(quint16 &v) { return value(v); }
    bool i16(qint16 &v) { return value(v); }
    bool u32(quint32 &v) { return value(v); }
    bool i32(qint32 &v) { return value(v); }
    bool f32(float &v)
    {
        quint32 u;
        if (!value(u)) return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    // `count` little-endian values into `dst`; nothing is read unless all of them fit.
    bool u32s(quint32 *dst, qint64 count) { return words(dst, count); }
    bool f32s(float *dst, qint64 count) { return words(dst, count); }
    // The next n bytes as a reader of their own; this reader moves past them.
    bool sub(qint64 n, CByteReader &out)
    {
        if (!fits(n)) return fail();
        out = CByteReader(m_data + m_pos, n);
        m_pos += n;
        return true;
    }
    // A fixed-width text field, up to its first NUL, as Latin-1; the view points into the
    // reader's bytes.
    bool text(qint64 width, QLatin1String &out);
    bool text(qint64 width, QString &out);

    // A RenderWare chunk header (type, size, library stamp) and its body; the body is bounded
    // by both the size the header gives and the bytes that remain here.
    bool chunk(quint32 &type, quint32 &version, CByteReader &body);
    // The first chunk of `type` among the chunks that follow, skipping others.
    bool findChunk(quint32 type, CByteReader &body, quint32 *version = nullptr);

private:
    bool fail()
    {
        m_failed = true;
        return false;
    }
    template <typename T> bool value(T &v)
    {
        if (remaining() < qint64(sizeof(T))) return fail();
        v = qFromLittleEndian<T>(m_data + m_pos);
        m_pos += qint64(sizeof(T));
        return true;
    }
    template <typename T> bool words(T *dst, qint64 count)
    {
        static_assert(sizeof(T) == 4, "four-byte values");
        if (count < 0 || count > remaining() / 4) return fail();
        if (count == 0) return true;
        std::memcpy(dst, m_data + m_pos, size_t(count) * 4);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            for (qint64 i = 0; i < count; ++i) {
                quint32 u;
                std::memcpy(&u, dst + i, 4);
                u = qFromLittleEndian(u);
                std::memcpy(dst + i, &u, 4);
            }
        }
        m_pos += count * 4;
        return true;
    }

    const char *m_data = nullptr;
    qint64 m_length = 0;
    qint64 m_pos = 0;
    bool m_failed = false;
};

// Reads `size` bytes from an open stream into `out`, refusing sizes that are negative or
// larger than what is left of the file. False on a short read.
bool readStreamBytes(FILE *stream, qint64 size, QByteArray &out);
