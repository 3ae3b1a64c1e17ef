// Reads and saves a 50,000-line IPL file and a 20,000-definition IDE file and prints the times:
// saved unchanged, then saved again with every record edited (every line rewritten).
#include "idefile.h"
#include "iplfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

// Returns true only if the open succeeds and the byte count written equals the array size.
static bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    QByteArray ipl = "# bench\ninst\n";
    for (int i = 0; i < 50000; ++i)
        ipl += QByteArray::number(1000 + i % 9000) + ", model_" + QByteArray::number(i) + ", 0, " +
               QByteArray::number(-2000.123456 + i * 0.0731, 'g', 10) + ", " +
               QByteArray::number(1500.5 - i * 0.013, 'g', 10) + ", 12.375, 0, 0, " +
               QByteArray::number(0.000123 * (i % 97), 'g', 8) + ", 1, -1\n";
    // An empty cull section follows the inst section.
    ipl += "end\ncull\nend\n";
    QByteArray ide = "# bench\nobjs\n";
    for (int i = 0; i < 20000; ++i)
        ide += QByteArray::number(1000 + i) + ", model_" + QByteArray::number(i) + ", txd_" +
               QByteArray::number(i / 10) + ", 299, " + QByteArray::number(i % 4) + "\n";
    ide += "end\ntobj\nend\n2dfx\nend\n";
    if (!writeFile(dir.filePath("bench.ipl"), ipl) || !writeFile(dir.filePath("bench.ide"), ide))
        return 1;

    QElapsedTimer t;
    // The object is constructed before the clock starts, so only read() is timed.
    CIPLFile placements(dir.path(), "bench.ipl", nullptr, 3);
    t.start();
    placements.read();
    const qint64 iplRead = t.elapsed();
    t.restart();
    // First save, with nothing changed since the read.
    const bool iplSaved = placements.save();
    const qint64 iplSave = t.elapsed();

    CIDEFile definitions(dir.path(), "bench.ide", nullptr, 3, nullptr);
    t.restart();
    definitions.read();
    const qint64 ideRead = t.elapsed();
    t.restart();
    const bool ideSaved = definitions.save();
    const qint64 ideSave = t.elapsed();

    // Every placement now differs from what was read, so the next save has to write each one.
    for (TIPLInstance &p : placements.instances)
        p.x += 1;
    t.restart();
    const bool iplEditedSaved = placements.save();
    const qint64 iplEditedSave = t.elapsed();
    for (TIDEObject &d : definitions.objects)
        d.drawDistance = qint16(d.drawDistance + 1);
    t.restart();
    const bool ideEditedSaved = definitions.save();
    const qint64 ideEditedSave = t.elapsed();

    // All four times are printed even if a save failed. The exit status is 1 if any of the four
    // saves failed.
    const bool saved = iplSaved && ideSaved && iplEditedSaved && ideEditedSaved;
    std::printf("IPL %d placements (%lld bytes): read %lld ms, save %lld ms, every one moved "
                "%lld ms\n",
                placements.instances.size(), qint64(ipl.size()), iplRead, iplSave, iplEditedSave);
    std::printf("IDE %d definitions (%lld bytes): read %lld ms, save %lld ms, every one edited "
                "%lld ms\n",
                definitions.objects.size(), qint64(ide.size()), ideRead, ideSave, ideEditedSave);
    if (!saved) std::printf("a save failed\n");
    return saved ? 0 : 1;
}
