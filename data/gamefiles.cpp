/*
 * Maps game paths, which may use backslashes and any letter case, to the files as spelled on disk,
 * and confines writes and deletes to a game folder. resolve walks the path one component at a
 * time, taking the exact spelling when it exists, else a case-insensitive directory match, else
 * the text as given. identity, isInside, writeFile and removeFile all build on resolve. Writes go
 * through QSaveFile, so a failed write leaves the old file in place. s_failWrites lets tests force
 * that failure.
 */
#include "gamefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

namespace GameFiles {

static QString join(const QString &dir, const QString &name)
{
    // An empty dir yields the bare name, and a dir already ending in "/" (the root) gets no second
    // slash.
    if (dir.isEmpty()) return name;
    if (dir.endsWith(QLatin1Char('/'))) return dir + name;
    return dir + QLatin1Char('/') + name;
}

QString resolve(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty()) return p;

    // Starting from "/" keeps an absolute path absolute once components are joined onto it.
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool matching = true;
    for (const QString &part : parts) {
        // Once a component is missing, nothing below it can exist, so the rest is appended
        // unchanged as the path to create.
        if (!matching) {
            current = join(current, part);
            continue;
        }
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            current = join(current, part);
            continue;
        }
        const QString exact = join(current, part);
        if (QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        // An empty current means a relative path, so the working directory is listed.
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        const QStringList names = dir.entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QString found;
        // Entries come sorted by name, so the first case-insensitive match in that order wins.
        for (const QString &name : names) {
            if (name.compare(part, Qt::CaseInsensitive) == 0) {
                found = name;
                break;
            }
        }
        if (found.isEmpty()) {
            matching = false;
            current = exact;
        } else {
            current = join(current, found);
        }
    }
    // SkipEmptyParts dropped the trailing slash; it is restored here.
    if (p.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

QString resolve(const QString &folder, const QString &relative)
{
    return resolve(folder + QLatin1Char('/') + relative);
}

QString identity(const QString &folder, const QString &relative)
{
    const QString path = QDir::cleanPath(resolve(folder, relative.trimmed()));
    // A missing file is lowercased, so "Foo.TXT" and "foo.txt" give the same identity.
    return QFileInfo::exists(path) ? path : path.toLower();
}

bool isInside(const QString &folder, const QString &path)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(resolve(path)).absoluteFilePath());
    // The added "/" stops "/game2" from counting as inside "/game"; the folder itself is not
    // inside.
    return target.startsWith(root + QLatin1Char('/'));
}

static void diag(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

static bool s_failWrites = false;

void failWritesForTesting(bool fail)
{
    s_failWrites = fail;
}

bool writeFile(const QString &folder, const QString &relative, const QByteArray &bytes)
{
    return writeResolved(folder, resolve(folder, relative), bytes);
}

bool writeResolved(const QString &folder, const QString &path, const QByteArray &bytes)
{
    if (!isInside(folder, path)) {
        diag(QStringLiteral("Refusing to write %1: it lies outside the game folder").arg(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        diag(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
        return false;
    }
    if (file.write(bytes) != bytes.size() || s_failWrites) {
        diag(QStringLiteral("Could not write %1: %2")
                 .arg(path, s_failWrites ? QStringLiteral("write refused") : file.errorString()));
        // cancelWriting makes the following commit discard the temporary file rather than replace
        // the target.
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        diag(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool removeFile(const QString &folder, const QString &relative)
{
    const QString path = resolve(folder, relative);
    if (!isInside(folder, path)) {
        diag(QStringLiteral("Refusing to delete %1: it lies outside the game folder").arg(path));
        return false;
    }
    // A file already absent counts as removed.
    if (!QFileInfo::exists(path)) return true;
    if (!QFile::remove(path)) {
        diag(QStringLiteral("Could not delete %1").arg(path));
        return false;
    }
    return true;
}

} // namespace GameFiles
