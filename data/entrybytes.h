#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// Reads an archive entry or a loose file from the stream's position into memory. `entryBytes`
// is the entry's length (-1 for "to the end of the file"); an archive's last entry may be
// shorter on disk than its sectors claim, so the read stops at the end of the file. Closes the
// stream. False when nothing could be read.
bool readEntryBytes(FILE *stream, qint64 entryBytes, QByteArray &out);

// The diagnostics of the binary readers, on the standard error stream.
void writeDiagnostic(const QString &text);
