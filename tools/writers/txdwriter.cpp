/*
 * Builds texture dictionaries. Each constructor fills a Texture with its format fields and with
 * mip levels of one solid colour; compressed textures repeat a single 4x4 block. dictionary
 * serialises each texture as a struct-and-extension chunk inside one dictionary chunk.
 */
#include "txdwriter.h"

#include "bytes.h"

namespace TxdWriter {

namespace {

using Bytes::chunk;

quint16 rgb565(Rgba c)
{
    // Five bits of red, six of green and five of blue: (255, 0, 0) gives 0xF800.
    return quint16(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

int levelSize(int size, int level)
{
    // Never below 1: size 64 at level 6 gives 1, and so does level 7.
    return qMax(1, size >> level);
}

int blocks(int w, int h)
{
    // Counts 4x4 blocks, rounding partial ones up: 1 x 1 needs 1 block, and 64 x 64 needs 256.
    return ((w + 3) / 4) * ((h + 3) / 4);
}

Texture compressed(const QByteArray &name, int width, int height, int levels, int platform,
                   const QByteArray &block, quint32 rasterFormat, int dxt, bool alpha)
{
    Texture t;
    t.platform = quint32(platform);
    t.name = name;
    t.rasterFormat = rasterFormat;
    t.width = quint16(width);
    t.height = quint16(height);
    t.depth = 16;
    // Platform 9 names the format in fourChars and sets bit 8 of compression. Other platforms
    // carry the alpha flag in fourChars' first byte and the DXT number in compression.
    if (platform == 9) {
        t.fourChars = "DXT" + QByteArray::number(dxt);
        t.compression = quint8(8 | (alpha ? 1 : 0)); // compressed, has alpha
    } else {
        t.fourChars = QByteArray(4, '\0');
        t.fourChars[0] = alpha ? 1 : 0;
        t.compression = quint8(dxt);
    }
    for (int i = 0; i < levels; ++i)
        t.levels.append(block.repeated(blocks(levelSize(width, i), levelSize(height, i))));
    return t;
}

} // namespace

QByteArray dxt1Block(Rgba c)
{
    QByteArray out;
    if (c.a < 128) {
        // colour0 <= colour1 selects the mode whose index 3 is transparent black.
        Bytes::u16(out, 0);
        Bytes::u16(out, 0xFFFF);
        // Every index is 3, so every texel is transparent black.
        Bytes::u32(out, 0xFFFFFFFF);
    } else {
        // Opaque black packs to 0, which makes colour0 equal to colour1 and selects the
        // three-colour mode, yet index 0 still picks colour0.
        Bytes::u16(out, rgb565(c));
        Bytes::u16(out, 0);
        Bytes::u32(out, 0); // every texel takes colour0
    }
    return out;
}

QByteArray dxt3Block(Rgba c)
{
    QByteArray out;
    // Sixteen 4-bit alphas are packed two per byte: alpha 255 gives 0xFF bytes, and 128 gives
    // 0x88.
    const quint8 a4 = quint8(c.a >> 4);
    out.append(8, char(a4 | (a4 << 4)));
    Bytes::u16(out, rgb565(c));
    Bytes::u16(out, 0);
    Bytes::u32(out, 0);
    return out;
}

QByteArray dxt5Block(Rgba c)
{
    QByteArray out;
    Bytes::u8(out, c.a);
    Bytes::u8(out, c.a);
    out.append(6, '\0'); // every texel takes alpha0
    Bytes::u16(out, rgb565(c));
    Bytes::u16(out, 0);
    Bytes::u32(out, 0);
    return out;
}

Texture rgba32(const QByteArray &name, int width, int height, int levels, Rgba c,
               quint32 rasterFormat)
{
    Texture t;
    t.name = name;
    t.rasterFormat = rasterFormat;
    t.fourChars = QByteArray(4, '\0');
    t.width = quint16(width);
    t.height = quint16(height);
    t.depth = 32;
    QByteArray pixel;
    // Pixels are stored blue, green, red, alpha.
    Bytes::u8(pixel, c.b);
    Bytes::u8(pixel, c.g);
    Bytes::u8(pixel, c.r);
    Bytes::u8(pixel, c.a);
    // Each level holds one pixel per texel at its own size: level 1 of a 64 x 64 texture is 32 x
    // 32, or 4096 bytes.
    for (int i = 0; i < levels; ++i)
        t.levels.append(pixel.repeated(levelSize(width, i) * levelSize(height, i)));
    return t;
}

Texture rgb16(const QByteArray &name, int width, int height, int levels, Rgba c,
              quint32 rasterFormat)
{
    quint16 v = 0;
    // Bits 8 to 11 of the raster format choose the packing: 0x100 is 1-5-5-5 with alpha, 0x200 is
    // 5-6-5, 0x300 is 4-4-4-4, and anything else is 5-5-5.
    switch (rasterFormat & 0x0F00) {
    case 0x100:
        v = quint16(((c.a >> 7) << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
        break;
    case 0x200:
        v = rgb565(c);
        break;
    case 0x300:
        v = quint16(((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
        break;
    default: // 0xA00
        v = quint16(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
        break;
    }
    Texture t;
    t.name = name;
    t.rasterFormat = rasterFormat;
    t.fourChars = QByteArray(4, '\0');
    // The first byte flags alpha for the two packings that carry it.
    t.fourChars[0] = (rasterFormat & 0x0F00) == 0x100 || (rasterFormat & 0x0F00) == 0x300;
    t.width = quint16(width);
    t.height = quint16(height);
    t.depth = 16;
    QByteArray pixel;
    Bytes::u16(pixel, v);
    for (int i = 0; i < levels; ++i)
        t.levels.append(pixel.repeated(levelSize(width, i) * levelSize(height, i)));
    return t;
}

// Turns a texture into a platform 9 one whose fourChars is the Direct3D format code as a
// little-endian word, with compression set to 1 when `alpha`.
Texture direct3d9(Texture t, quint32 d3dFormat, bool alpha)
{
    t.platform = 9;
    t.fourChars.clear();
    Bytes::u32(t.fourChars, d3dFormat);
    t.compression = alpha ? 1 : 0;
    return t;
}

Texture paletted8(const QByteArray &name, int width, int height, Rgba c)
{
    Texture t;
    t.name = name;
    t.rasterFormat = 0x2500;
    t.fourChars = QByteArray(4, '\0');
    t.width = quint16(width);
    t.height = quint16(height);
    t.depth = 8;
    // A 256-entry RGBA palette: entry 0 holds the colour and every other entry is opaque black.
    // Every pixel index is 0, so the image is solid `c`.
    t.palette = QByteArray(1024, '\0');
    t.palette[0] = char(c.r);
    t.palette[1] = char(c.g);
    t.palette[2] = char(c.b);
    t.palette[3] = char(c.a);
    for (int i = 1; i < 256; ++i)
        t.palette[i * 4 + 3] = char(0xFF);
    t.levels.append(QByteArray(width * height, '\0'));
    return t;
}

Texture dxt1(const QByteArray &name, int width, int height, Rgba c, bool alpha, int platform,
             int levels)
{
    // Raster format 0x100 is used with alpha and 0x200 without; dxt3 and dxt5 use 0x300.
    return compressed(name, width, height, levels, platform, dxt1Block(c), alpha ? 0x100 : 0x200, 1,
                      alpha);
}

Texture dxt3(const QByteArray &name, int width, int height, Rgba c, int platform, int levels)
{
    return compressed(name, width, height, levels, platform, dxt3Block(c), 0x300, 3, true);
}

Texture dxt5(const QByteArray &name, int width, int height, Rgba c, int levels)
{
    return compressed(name, width, height, levels, 9, dxt5Block(c), 0x300, 5, true);
}

QByteArray dictionary(const QList<Texture> &textures, quint32 version, qint64 forcedCount)
{
    QByteArray header;
    // A forced count changes only this field; every texture is still written.
    Bytes::u16(header, quint16(forcedCount >= 0 ? forcedCount : textures.size()));
    Bytes::u16(header, 2);
    QByteArray body = chunk(0x01, header, version);

    for (const Texture &t : textures) {
        QByteArray s;
        Bytes::u32(s, t.platform);
        Bytes::u32(s, t.filterFlags);
        Bytes::field(s, t.name, 32);
        Bytes::field(s, t.mask, 32);
        Bytes::u32(s, t.rasterFormat);
        Bytes::field(s, t.fourChars, 4);
        Bytes::u16(s, t.width);
        Bytes::u16(s, t.height);
        Bytes::u8(s, t.depth);
        // A forced mipCount changes only this byte; every level is still written.
        Bytes::u8(s, quint8(t.mipCount >= 0 ? t.mipCount : t.levels.size()));
        Bytes::u8(s, t.rasterType);
        Bytes::u8(s, t.compression);
        s += t.palette;
        for (int i = 0; i < t.levels.size(); ++i) {
            // forcedLevelSizes may be shorter than levels; missing entries and -1 keep the real
            // size.
            const qint64 forced = i < t.forcedLevelSizes.size() ? t.forcedLevelSizes[i] : -1;
            Bytes::u32(s, quint32(forced >= 0 ? forced : t.levels[i].size()));
            s += t.levels[i];
        }
        body += chunk(0x15, chunk(0x01, s, version) + chunk(0x03, {}, version), version);
    }
    body += chunk(0x03, {}, version);
    return chunk(0x16, body, version);
}

} // namespace TxdWriter
