/*
 * Loads an entry's bytes from the stream into memory, clamped to what remains of the file, and
 * writes reader diagnostics to standard error.
 */
#include "entrybytes.h"

#include "bytereader.h"

#include <QString>
#include <sys/stat.h>

bool readEntryBytes(FILE *stream, qint64 entryBytes, QByteArray &out)
{
    if (!stream) return false;
    struct stat st;
    bool ok = false;
    const qint64 here = qint64(ftello(stream));
    if (fstat(fileno(stream), &st) == 0 && here >= 0) {
        const qint64 left = qMax<qint64>(0, qint64(st.st_size) - here);
        // With entryBytes 4096 and 1000 bytes left, the read asks for 1000.
        const qint64 size = entryBytes < 0 ? left : qMin(entryBytes, left);
        ok = readStreamBytes(stream, size, out);
    }
    // Closed on success and failure alike.
    std::fclose(stream);
    return ok;
}

void writeDiagnostic(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
}
