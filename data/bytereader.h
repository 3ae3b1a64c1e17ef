#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>

// A cursor over bytes that knows where they end. Every binary reader (TXD, DFF, binary
// placement streams) works through one, so no reader does its own offset arithmetic and none
// can read past its file, entry or chunk. A read that does not fit fails and sets `failed`;
// nothing is read then.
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
    bool read(void *dst, qint64 n);
    bool skip(qint64 n);
    bool seek(qint64 pos);
    bool u8(quint8 &v) { return read(&v, 1); }
    bool u16(quint16 &v);
    bool i16(qint16 &v);
    bool u32(quint32 &v);
    bool i32(qint32 &v);
    bool f32(float &v);
    // The next n bytes as a reader of their own; this reader moves past them.
    bool sub(qint64 n, CByteReader &out);
    // A fixed-width text field, up to its first NUL, as Latin-1.
    bool text(qint64 width, QString &out);

    // A RenderWare chunk header (type, size, library stamp) and its body; the body is bounded
    // by both the size the header gives and the bytes that remain here.
    bool chunk(quint32 &type, quint32 &version, CByteReader &body);
    // The first chunk of `type` among the chunks that follow, skipping others.
    bool findChunk(quint32 type, CByteReader &body, quint32 *version = nullptr);

private:
    const char *m_data = nullptr;
    qint64 m_length = 0;
    qint64 m_pos = 0;
    bool m_failed = false;
};

// Reads `size` bytes from an open stream into `out`, refusing sizes that are negative or
// larger than what is left of the file. False on a short read.
bool readStreamBytes(FILE *stream, qint64 size, QByteArray &out);
