#include "datalist.h"

#include <QStringList>

namespace DataList {

QString relativePath(int game)
{
    switch (game) {
    case 1:
        return QStringLiteral("data/gta3.dat");
    case 2:
        return QStringLiteral("data/gta_vc.dat");
    default:
        return QStringLiteral("data/gta.dat");
    }
}

bool isFileLine(const QString &line, const QString &kind)
{
    return !line.contains(QLatin1Char('#')) && line.contains(kind);
}

static QString backslashed(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The text's lines, cut at "\n", and back: joined as they were cut, so nothing is added.
static QString joinPieces(const QStringList &pieces)
{
    return pieces.join(QLatin1Char('\n'));
}

QString insertFile(const QString &text, const QString &kind, const QString &marker,
                   const QString &path)
{
    QStringList pieces = text.split(QLatin1Char('\n'));
    int at = -1, lastOfKind = -1;
    for (int i = 0; i < pieces.size(); ++i) {
        if (!isFileLine(pieces.at(i), kind)) continue;
        lastOfKind = i;
        if (pieces.at(i).contains(marker, Qt::CaseInsensitive)) {
            at = i;
            break;
        }
    }
    // The empty piece after a final line break is no line: a line at the end goes before it.
    const int lines =
        text.isEmpty() || text.endsWith(QLatin1Char('\n')) ? pieces.size() - 1 : pieces.size();
    if (at < 0) at = lastOfKind >= 0 ? lastOfKind + 1 : lines;
    pieces.insert(at, kind + backslashed(path));
    return joinPieces(pieces);
}

QString dropFileLines(const QString &text, const QString &kind,
                      const std::function<bool(const QString &name)> &names)
{
    QStringList kept;
    for (const QString &piece : text.split(QLatin1Char('\n')))
        if (!isFileLine(piece, kind) || !names(QString(piece).remove(kind))) kept << piece;
    return joinPieces(kept);
}

} // namespace DataList
