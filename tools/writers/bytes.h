#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>

// Little-endian appenders and file output shared by the fixture writers.
namespace Bytes {

inline void u8(QByteArray &out, quint8 v)
{
    out.append(char(v));
}

inline void u16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

inline void u32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

inline void i32(QByteArray &out, qint32 v)
{
    u32(out, quint32(v));
}

inline void f32(QByteArray &out, float v)
{
    quint32 u;
    std::memcpy(&u, &v, 4);
    u32(out, u);
}

// A RenderWare chunk: type, body size and library stamp, then the body.
inline QByteArray chunk(quint32 type, const QByteArray &body, quint32 version)
{
    QByteArray out;
    u32(out, type);
    u32(out, quint32(body.size()));
    u32(out, version);
    return out + body;
}

// A fixed-width text field filled with NUL bytes.
inline void field(QByteArray &out, const QByteArray &text, int width)
{
    out += text.left(width);
    out.append(width - qMin<qsizetype>(width, text.size()), '\0');
}

// Writes `bytes` to `path`, creating the folders on the way. False when it cannot.
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace Bytes
