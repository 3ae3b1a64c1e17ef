#pragma once

#include <QString>

// What a synthetic San Andreas installation holds, as written.
struct TBigGameCounts
{
    int ideFiles = 0;
    int iplFiles = 0;
    int definitions = 0;      // "objs" and "tobj" lines together
    int timedDefinitions = 0; // "tobj" lines
    int lodDefinitions = 0;
    int textPlacements = 0;   // "inst" lines of the IPL files
    int streamPlacements = 0; // records of the binary streams
    int streams = 0;
    int models = 0;       // ".dff" entries
    int dictionaries = 0; // ".txd" entries
    int archiveEntries = 0;
    qint64 modelTriangles = 0; // over all ".dff" entries
};

// Writes an installation of San Andreas size into `folder`, `scale` times as large (1.0: about
// 16,000 archive entries, 20,000 definitions in 50 IDE files, 50,000 placements in 50 IPL files
// and their binary streams). The same scale always gives the same bytes. False when a file
// could not be written; `counts`, when given, is filled either way.
bool writeBigGame(const QString &folder, double scale, TBigGameCounts *counts = nullptr);
