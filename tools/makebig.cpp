// Writes a synthetic San Andreas installation for the benchmarks.
//   makebig <folder> [scale]      (scale 1.0: full size, 0.5: half)
#include "biggame.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool scaleOk = true;
    const double scale = argc >= 3 ? QString::fromLocal8Bit(argv[2]).toDouble(&scaleOk) : 1.0;
    // Accepts scale in (0, 10]; the form !(scale > 0) also rejects NaN. Usage errors exit with 2,
    // write failures with 1.
    if (argc < 2 || argc > 3 || !scaleOk || !(scale > 0) || scale > 10) {
        std::fputs("usage: makebig <folder> [scale]   (scale 1.0 = full size, 0.5 = half)\n",
                   stderr);
        return 2;
    }
    // A relative folder is made absolute, so the summary prints the full path.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    TBigGameCounts counts;
    if (!writeBigGame(folder, scale, &counts)) {
        std::fprintf(stderr, "could not write the installation in %s\n", argv[1]);
        return 1;
    }
    // The placements figure is text plus stream placements, followed by the file count and the two
    // parts.
    std::printf("%s: %d archive entries (%d models, %d dictionaries, %d streams), "
                "%d definitions in %d IDE files (%d timed, %d LOD), "
                "%d placements in %d IPL files (%d text, %d in streams), %lld model triangles\n",
                folder.toLocal8Bit().constData(), counts.archiveEntries, counts.models,
                counts.dictionaries, counts.streams, counts.definitions, counts.ideFiles,
                counts.timedDefinitions, counts.lodDefinitions,
                counts.textPlacements + counts.streamPlacements, counts.iplFiles,
                counts.textPlacements, counts.streamPlacements,
                static_cast<long long>(counts.modelTriangles));
    return 0;
}
