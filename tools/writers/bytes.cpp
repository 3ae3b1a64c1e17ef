/*
 * Writes a byte array to a file, creating any missing parent folders first; a failed open or a
 * short write gives false.
 */
#include "bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Bytes {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace Bytes
