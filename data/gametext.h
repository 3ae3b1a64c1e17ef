#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>
#include <functional>

// What the IDE and IPL readers and writers share: the toolkit's number rules, finding the
// blocks of a file's lines, and rewriting the blocks the editor owns so that a save changes
// only what the user changed.
namespace GameText {

// The spaces a number may have around it: the ASCII blanks (space, tab, CR, LF, VT, FF), the
// ones the toolkit's integer conversion and the games' own readers skip; not the no-break space
// 0xA0 nor 0x85, which Latin-1 text reads as spaces of another kind. The readers ignore these
// around a number and the writer keeps these as a field's spacing, so a field written in its
// old spacing reads back.
inline bool isNumberSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}
// The field without the number spaces before and after it.
QStringView numberText(QStringView field);

// Numbers as the toolkit converts them, with the spaces above around them ignored; text that
// does not convert, or lies outside the target's range, gives 0 (and `ok` false).
qint32 toInt(QStringView field, bool *ok = nullptr);
float toFloat(QStringView field);
double toDouble(QStringView field);
// The shortest text that reads back as the same single-precision float, which is all the
// games read: 12.3 stays "12.3", a dragged 4.7368207350326825 becomes "4.7368207".
QString number(double value);
// True when the games would read both as the same float. Two NaNs are the same value to a
// reader, though they never compare equal.
inline bool sameFloat(double a, double b)
{
    return float(a) == float(b) || (a != a && b != b);
}

// Splits a line at "," into `out` without allocating per field.
void splitFields(QStringView line, QVector<QStringView> &out);
// Field `i`, or an empty view when the line has fewer fields.
inline QStringView field(const QVector<QStringView> &fields, int i)
{
    return i < fields.size() ? fields.at(i) : QStringView();
}

// The file's text as the readers see it: Latin-1, with CR LF read as LF (the games' files come
// from a platform that wrote CR LF).
QString readerText(const QByteArray &bytes);
// The lines of a reader text, cut at "\n": line i is line i of the file on disk.
QVector<QStringView> splitLines(QStringView text);

// Where a section lies among a file's lines. It starts at the first line that is exactly its
// keyword (spaces around ignored) and ends at the next line that is exactly "end" or one of the
// section keywords; a comment such as "# legend" or "#end" ends nothing. The reader and the
// writer both find sections this way, so they always agree on which lines are a block's.
struct TBlock
{
    int start = -1; // the keyword line; -1 when the file has no such section
    int stop = -1;  // the line that ends it: "end", the next keyword, or the line count
    bool hasEnd = false;
    bool found() const { return start >= 0; }
};
TBlock findBlock(const QVector<QStringView> &lines, QLatin1String keyword,
                 const QList<QLatin1String> &keywords);

// One field of a record's line as a writer wants it, in the order of the line to write.
struct TField
{
    int from = -1;    // its position in the line as read, -1 when the line had no such field
    bool same = true; // the value still reads as that field's text
    QString text;     // the value written anew
};
// A record's line as read, with every field it still stands for kept as it was (spacing,
// spelling, case) and only the others written anew in their old spacing. Fields the line did
// not have are added only when they are needed; fields after the last one named stay at the end.
QString rewriteLine(const QString &source, const QVector<TField> &fields);

// One line of a block as a writer puts it back: a line of the file (its line ending is kept),
// with new text or with its own bytes, or a new line.
struct TOutLine
{
    int from = -1;     // the file's line it stands in for; -1 for a new line
    bool keep = false; // write that line's own bytes
    QString text;
};

// A record of a block as a save finds it: the writer's number for it, and the line it was read
// from with that line's number in the file (-1 for a record the file did not have).
struct TSourceLine
{
    int record = -1;
    int index = -1;
    QString line;
};
// Where a save put a record's line: among the block's lines written, and with which text.
struct TPutLine
{
    int record = -1;
    int position = -1;
    QString text;
};
// The lines strictly inside `block` as a save writes them back. Each record takes back its own
// line while that line is still on disk as it was read (a second record naming the same line is
// a new one); a line that `isRecord` but that no record holds any more was removed; every other
// line (comments, blank lines, lines a reader skipped) stays where it is; the other records
// are new lines, each before the first record's line that follows it in `records` (after the
// last when none does). `text` gives a record's line; `put` tells where each one went.
QVector<TOutLine> blockLines(const QVector<QStringView> &lines, const TBlock &block,
                             const QVector<TSourceLine> &records,
                             const std::function<bool(QStringView)> &isRecord,
                             const std::function<QString(int)> &text, QVector<TPutLine> &put);

// A file's lines as they are on disk, for rewriting the blocks the editor owns while every
// other line is written back byte for byte, each with its own line ending. Nothing is added:
// a file saved without changes comes back byte for byte.
class TLines
{
public:
    explicit TLines(const QByteArray &raw);

    // The lines strictly inside `block` become `lines`; a block that ends at the next section
    // without an "end" is left so. A block that is not in the file is added at its end,
    // keyword, lines and "end", when there are lines to hold. Blocks are given in terms of the
    // lines as read and must not overlap. Returns the edit's number for `lineOf`.
    int setBlock(const TBlock &block, QLatin1String keyword, const QVector<TOutLine> &lines);
    QByteArray bytes();
    // After bytes(): the line number in the new file of line `position` of edit `edit`.
    int lineOf(int edit, int position) const;
    // The line ending of lines the editor writes: CR LF when most of the file's lines end so.
    QByteArray style() const { return m_style; }

private:
    struct Line
    {
        QByteArray text; // without its line ending
        QByteArray eol;
    };
    struct Edit
    {
        TBlock block;
        QByteArray keyword;
        QVector<TOutLine> lines;
        int firstLine = -1; // where its first line landed
    };
    QVector<Line> m_lines;
    QVector<Edit> m_edits;
    QByteArray m_style;
};

// Reads a whole file. False when it cannot be opened or read.
bool readFile(const QString &path, QByteArray &bytes);

} // namespace GameText
