#pragma once

#include <QByteArray>
#include <QList>

// Builds RenderWare texture dictionaries byte by byte, with no help from the reader, for tests
// and the demo installation. Sizes and counts may be forced to make damaged dictionaries.
namespace TxdWriter {

constexpr quint32 GTA3 = 0x0C02FFFF;
constexpr quint32 ViceCity = 0x1003FFFF;
constexpr quint32 SanAndreas = 0x1803FFFF;

struct Texture
{
    quint32 platform = 8; // 8 (Direct3D 8) or 9 (Direct3D 9)
    quint32 filterFlags = 0x1106;
    QByteArray name;
    QByteArray mask;
    quint32 rasterFormat = 0x500;
    QByteArray fourChars; // platform 9: "DXT1", "DXT3", "DXT5" or a format code; 8: alpha flag
    quint16 width = 0;
    quint16 height = 0;
    quint8 depth = 32;
    qint32 mipCount = -1; // -1: the number of levels given
    quint8 rasterType = 4;
    quint8 compression = 0; // platform 8: the DXT number; platform 9: the flags byte
    QByteArray palette;     // 1024 bytes for depth 8
    QList<QByteArray> levels;
    QList<qint64> forcedLevelSizes; // per level, -1 or missing for the level's length
};

struct Rgba
{
    quint8 r, g, b, a;
};

// A dictionary of `textures`; `forcedCount` replaces the count field when not -1.
QByteArray dictionary(const QList<Texture> &textures, quint32 version = SanAndreas,
                      qint64 forcedCount = -1);

// The kinds the games store, each filled with one colour.
// 32-bit B, G, R, A levels from width x height down, `levels` of them.
Texture rgba32(const QByteArray &name, int width, int height, int levels, Rgba colour,
               quint32 rasterFormat = 0x500);
// 16-bit pixels of raster format 0x100 (A1 R5 G5 B5), 0x200 (R5 G6 B5), 0x300 (A4 R4 G4 B4) or
// 0xA00 (X1 R5 G5 B5), each channel cut to its top bits.
Texture rgb16(const QByteArray &name, int width, int height, int levels, Rgba colour,
              quint32 rasterFormat);
// A platform-8 texture of pixels as Direct3D 9 stores it: the surface format (21 A8R8G8B8,
// 22 X8R8G8B8, 25 A1R5G5B5, ...) in the four characters and the flags byte, bit 0 "has alpha",
// where platform 8 keeps its compression number.
Texture direct3d9(Texture t, quint32 d3dFormat, bool alpha);
// 8-bit paletted: a 256-entry palette (entry 0 is `colour`) and index 0 everywhere.
Texture paletted8(const QByteArray &name, int width, int height, Rgba colour);
// DXT1 (platform 8 with compression byte 1, or platform 9 with "DXT1"). With `alpha` the
// raster format is 0x100 (1-bit alpha), else 0x200.
Texture dxt1(const QByteArray &name, int width, int height, Rgba colour, bool alpha,
             int platform = 9, int levels = 1);
Texture dxt3(const QByteArray &name, int width, int height, Rgba colour, int platform = 9,
             int levels = 1);
Texture dxt5(const QByteArray &name, int width, int height, Rgba colour, int levels = 1);

// One 4 x 4 block of a colour in each encoding.
QByteArray dxt1Block(Rgba colour);
QByteArray dxt3Block(Rgba colour);
QByteArray dxt5Block(Rgba colour);

} // namespace TxdWriter
