#pragma once

#include <QString>

// One place that turns the paths the games write (backslashes, any letter case, as on the
// case-insensitive file systems they came from) into the files as they are on disk here.
namespace GameFiles {

// The file as it stands on disk: each component is taken with its exact spelling when that
// exists, else the first entry of the directory that matches it without regard to case.
// Components that match nothing are kept as given, so the result is also the path to create.
QString resolve(const QString &path);
QString resolve(const QString &folder, const QString &relative);
// What two names of one file have in common: the file as resolved; for a file that is not on
// disk, that path in any letter case (the games' disks ignore case).
QString identity(const QString &folder, const QString &relative);

// True when `path`, once resolved, lies inside `folder`. Writes and deletes of game files are
// refused outside it.
bool isInside(const QString &folder, const QString &path);

// The one way game files are written: atomically (QSaveFile, renamed over the old file only
// once every byte is written) and only inside the game folder. `relative` may use either slash.
// On failure the old file is untouched, a diagnostic goes to stderr and the result is false.
bool writeFile(const QString &folder, const QString &relative, const QByteArray &bytes);
// The same for a path already resolved on disk.
bool writeResolved(const QString &folder, const QString &path, const QByteArray &bytes);

// Tests: makes every following write fail at its commit, as a full disk would.
void failWritesForTesting(bool fail);

// Removes a game file inside the folder. True when the file is gone afterwards (also when it
// was not there).
bool removeFile(const QString &folder, const QString &relative);

} // namespace GameFiles
