/*
 * Writes a small demo installation. Three box models and their texture dictionary are packed into
 * gta3.img, with a corona texture dictionary beside it. A data list, an IDE, an IPL and three
 * empty version-2 archives complete it. block and model wrap DffWriter::box and DffWriter::clump,
 * demoModels builds the archive entries, and writeDemoGame writes every file in a fixed order.
 */
#include "demogame.h"

#include "bytes.h"
#include "dffwriter.h"
#include "imgwriter.h"
#include "txdwriter.h"

#include <cmath>

namespace {

// The box stands on z = 0 and is centred on the x/y origin: halfWidth 10 and height 10 span (-10,
// -10, 0) to (10, 10, 10).
DffWriter::Geometry block(float halfWidth, float height, const QByteArray &texture,
                          const quint8 colour[4], bool strips)
{
    const float lo[3] = {-halfWidth, -halfWidth, 0}, hi[3] = {halfWidth, halfWidth, height};
    return DffWriter::box(lo, hi, texture, colour, strips);
}

// The clump has one frame carrying `frameName` and one geometry, at the clump's default version.
QByteArray model(const DffWriter::Geometry &g, const QByteArray &frameName)
{
    DffWriter::Clump c;
    c.frames[0].name = frameName;
    c.geometries = {g};
    return DffWriter::clump(c);
}

// The models of the district: plain blocks, towers and lamp posts with a light on top.
QList<ImgWriter::Entry> demoModels()
{
    const quint8 stone[4] = {200, 190, 170, 255};
    const quint8 glass[4] = {160, 180, 220, 255};
    const quint8 metal[4] = {90, 90, 100, 255};

    DffWriter::Geometry lamp = block(0.3f, 8, "demo_metal", metal, false);
    // Four night-colour bytes for each of the 24 vertices the box makes.
    for (int v = 0; v < 24; ++v)
        lamp.night << 40 << 40 << 60 << 255;
    DffWriter::Effect light;
    // The light sits 0.5 above the top of the 8-high post.
    light.position[2] = 8.5f;
    light.colour[0] = 255;
    light.colour[1] = 220;
    light.colour[2] = 150;
    light.farClip = 150;
    light.range = 12;
    light.coronaSize = 1.5f;
    light.shadowSize = 4;
    lamp.effects = {light};

    // The wall texture's seven levels run 64, 32, 16, 8, 4, 2 and 1 texels wide.
    const QList<TxdWriter::Texture> textures = {
        TxdWriter::rgba32("demo_wall", 64, 64, 7, {210, 200, 180, 255}),
        TxdWriter::dxt1("demo_window", 64, 64, {120, 150, 210, 255}, false, 9, 5),
        TxdWriter::dxt3("demo_metal", 16, 16, {150, 150, 160, 255}, 9),
    };
    // Offsets and sizes of -1 leave each entry in its natural sector.
    return {
        {"demo_box.dff", model(block(10, 10, "demo_wall", stone, false), "demo_box"), -1, -1},
        {"demo_tower.dff", model(block(6, 40, "demo_window", glass, true), "demo_tower"), -1, -1},
        {"demo_lamp.dff", model(lamp, "demo_lamp"), -1, -1},
        {"demo_tex.txd", TxdWriter::dictionary(textures), -1, -1},
    };
}

// A soft white disc that fades out to its edge, for the lamps' coronas.
QByteArray particleDictionary()
{
    TxdWriter::Texture corona = TxdWriter::rgba32("coronastar", 32, 32, 1, {255, 255, 255, 255});
    QByteArray &pixels = corona.levels[0];
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // d is the distance from the image centre (15.5, 15.5) divided by 16: pixel (15, 15)
            // gives d ≈ 0.044 and alpha 243, while a corner gives d ≈ 1.37 and alpha 0.
            const double d = std::hypot(x - 15.5, y - 15.5) / 16.0;
            // Byte 3 of each four-byte rgba32 pixel is alpha, because pixels are stored blue,
            // green, red, alpha.
            pixels[(y * 32 + x) * 4 + 3] = char(int(255 * qBound(0.0, 1.0 - d, 1.0)));
        }
    }
    return TxdWriter::dictionary({corona});
}

} // namespace

bool writeDemoGame(const QString &folder)
{
    const QByteArray dataList = "# Tolvane demo installation\n"
                                "IMG MODELS\\DEMO.IMG\n"
                                "\n"
                                "IDE DATA\\MAPS\\DEMO\\DEMO.IDE\n"
                                "IPL DATA\\MAPS\\DEMO\\DEMO.IPL\n";
    const QByteArray ide = "# Demo definitions\n"
                           "objs\n"
                           "9000, demo_box, demo_tex, 300, 0\n"
                           "9001, demo_tower, demo_tex, 300, 0\n"
                           "9002, demo_lamp, demo_tex, 150, 0\n"
                           "end\n"
                           "tobj\n"
                           "end\n";
    QByteArray ipl = "# Demo placements\ninst\n";
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Boxes and towers alternate like a checkerboard over a 4 by 4 grid with cells 30
            // units apart.
            const int id = 9000 + ((i + j) % 2);
            // Each line gives id, name, interior 0, x, y, z = 10, rotation 0, 0, 0, 1 and LOD -1.
            ipl += QByteArray::number(id) + ", " + (id == 9000 ? "demo_box" : "demo_tower") +
                   ", 0, " + QByteArray::number(i * 30) + ", " + QByteArray::number(j * 30) +
                   ", 10, 0, 0, 0, 1, -1\n";
        }
    }
    // Lamps go between grid cells at (15, 15), (45, 15) and (75, 15); the next line adds one at
    // (15, 45).
    for (int i = 0; i < 3; ++i)
        ipl +=
            "9002, demo_lamp, 0, " + QByteArray::number(15 + i * 30) + ", 15, 10, 0, 0, 0, 1, -1\n";
    ipl += "9002, demo_lamp, 0, 15, 45, 10, 0, 0, 0, 1, -1\nend\n";

    // The && chain stops at the first failed write, so the later files are not written.
    return Bytes::writeFile(folder + "/data/gta.dat", dataList) &&
           Bytes::writeFile(folder + "/data/maps/demo/demo.ide", ide) &&
           Bytes::writeFile(folder + "/data/maps/demo/demo.ipl", ipl) &&
           Bytes::writeFile(folder + "/models/gta3.img", ImgWriter::version2(demoModels())) &&
           Bytes::writeFile(folder + "/models/particle.txd", particleDictionary()) &&
           Bytes::writeFile(folder + "/models/demo.img", ImgWriter::version2({})) &&
           // San Andreas opens these two beside gta3.img; they hold nothing the demo needs.
           Bytes::writeFile(folder + "/models/gta_int.img", ImgWriter::version2({})) &&
           Bytes::writeFile(folder + "/models/player.img", ImgWriter::version2({}));
}
