#pragma once

#include <QString>
#include <functional>

// Edits of the game's data list, kept as text until the registry saves it.
namespace DataList {

// "data/gta3.dat", "data/gta_vc.dat" or "data/gta.dat" for game kinds 1, 2 and 3.
QString relativePath(int game);

// Adds the line `kind` + `path` (in backslash form) before the first file line of that kind
// whose path holds `marker` (any case); without one, after the last line of that kind, or at
// the end. Every other byte of the text stays as it was.
QString insertFile(const QString &text, const QString &kind, const QString &marker,
                   const QString &path);

// Leaves out every file line of that kind whose name (the line without its kind word) `names`
// accepts, and nothing else.
QString dropFileLines(const QString &text, const QString &kind,
                      const std::function<bool(const QString &name)> &names);

// True when `line` names a file of that kind: it holds the kind word and is not a comment.
bool isFileLine(const QString &line, const QString &kind);

} // namespace DataList
