#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds IMG archives byte by byte, with no help from the archive reader, for tests and the
// demo installation. Offsets and sizes may be forced to make damaged archives.
namespace ImgWriter {

struct Entry
{
    QByteArray name; // up to 24 bytes; a 24-byte name fills the field without a NUL
    QByteArray data;
    qint64 forcedOffset = -1; // sector, -1 for the natural place
    qint64 forcedSize = -1;   // sectors, -1 for the data's length rounded up
};

// Version 2: "VER2", the count (or `forcedCount`), the directory, then the data.
QByteArray version2(const QList<Entry> &entries, qint64 forcedCount = -1);

// Version 1: the data file and its ".dir" directory.
void version1(const QList<Entry> &entries, QByteArray &img, QByteArray &dir);

} // namespace ImgWriter
