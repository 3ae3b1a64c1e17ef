#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

// What the IDE and IPL readers and writers share: the toolkit's number rules, the cutting of
// sections out of a file's text, the rewriting of a file's owned blocks line by line.
namespace GameText {

// Numbers as the toolkit converts them: spaces around the number are ignored; text that does
// not convert, or lies outside the target's range, gives 0.
qint32 toInt(QStringView field);
qint16 toShort(QStringView field);
float toFloat(QStringView field);
double toDouble(QStringView field);
// Shortest text that reads back as the value held: 12.5, 0, 1234.5678.
QString number(double value);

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

// The section of `keyword` (four letters): from the line break after its first "keyword\n" up
// to the first "end\n" after it, or to the next line that is one of the other `keywords`,
// whichever comes first. A keyword that does not occur gives an empty (null) section.
QStringView section(QStringView text, QLatin1String keyword, const QList<QLatin1String> &keywords);

// A file's lines as they are on disk, for rewriting the blocks the editor owns while every
// other line is written back byte for byte, each with its own line ending. Like the design, a
// save writes one more empty line than the file had, so a file that ends with a line break
// gains two empty lines per save.
class TLines
{
public:
    explicit TLines(const QByteArray &raw);

    // Replaces the lines between the first line that is exactly `keyword` and the next "end"
    // line (or the next line that is one of the other `keywords`, before which an "end" is put)
    // with `records`. A block without its keyword line is added at the end of the file, keyword,
    // records and "end", when it has records to hold.
    void replaceBlock(QLatin1String keyword, const QStringList &records,
                      const QList<QLatin1String> &keywords);
    QByteArray bytes() const;
    // The line ending of lines the editor writes: CR LF when most of the file's lines end so.
    QByteArray style() const { return m_style; }

private:
    struct Line
    {
        QByteArray text; // without its line ending
        QByteArray eol;
    };
    int findLine(QByteArrayView content, int from, int to) const;
    QVector<Line> m_lines;
    int m_tail = 0; // first of the empty lines that only the save itself adds
    QByteArray m_style;
};

// Reads a whole file. False when it cannot be opened or read.
bool readFile(const QString &path, QByteArray &bytes);

} // namespace GameText
