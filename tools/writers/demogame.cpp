#include "demogame.h"

#include "bytes.h"
#include "imgwriter.h"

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
            const int id = 9000 + ((i + j) % 2);
            ipl += QByteArray::number(id) + ", " + (id == 9000 ? "demo_box" : "demo_tower") +
                   ", 0, " + QByteArray::number(i * 30) + ", " + QByteArray::number(j * 30) +
                   ", 10, 0, 0, 0, 1, -1\n";
        }
    }
    ipl += "9002, demo_lamp, 0, 15, 15, 10, 0, 0, 0, 1, -1\nend\n";

    return Bytes::writeFile(folder + "/data/gta.dat", dataList) &&
           Bytes::writeFile(folder + "/data/maps/demo/demo.ide", ide) &&
           Bytes::writeFile(folder + "/data/maps/demo/demo.ipl", ipl) &&
           Bytes::writeFile(folder + "/models/gta3.img", ImgWriter::version2({})) &&
           Bytes::writeFile(folder + "/models/demo.img", ImgWriter::version2({}));
}
