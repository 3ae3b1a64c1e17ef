#include "gametext.h"

#include "gamefiles.h"

#include <QFile>
#include <QLocale>
#include <cstdio>

namespace GameText {

qint32 toInt(QStringView field)
{
    bool ok = false;
    const qint32 v = field.toInt(&ok);
    return ok ? v : 0;
}

qint16 toShort(QStringView field)
{
    bool ok = false;
    const qint16 v = field.toShort(&ok);
    return ok ? v : 0;
}

float toFloat(QStringView field)
{
    bool ok = false;
    const float v = field.toFloat(&ok);
    return ok ? v : 0.0f;
}

double toDouble(QStringView field)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    return ok ? v : 0.0;
}

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void splitFields(QStringView line, QVector<QStringView> &out)
{
    out.clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = line.indexOf(QLatin1Char(','), start);
        if (comma < 0) {
            out.append(line.mid(start));
            return;
        }
        out.append(line.mid(start, comma - start));
        start = comma + 1;
    }
}

QString readerText(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes);
    if (text.contains(QLatin1Char('\r'))) text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

template <typename Text>
static bool isKeyword(const Text &line, const QList<QLatin1String> &keywords)
{
    for (const QLatin1String &k : keywords)
        if (line.size() == k.size() && line == k) return true;
    return false;
}

QStringView section(QStringView text, QLatin1String keyword, const QList<QLatin1String> &keywords)
{
    const QString key = keyword + QLatin1Char('\n');
    const qsizetype at = text.indexOf(key);
    if (at < 0) return QStringView();
    QStringView rest = text.mid(at + keyword.size());
    const qsizetype end = rest.indexOf(QLatin1String("end\n"));
    if (end >= 0) rest = rest.left(end);
    // A section whose "end" is missing stops at the next section of the file.
    qsizetype lineStart = 0;
    while (lineStart <= rest.size()) {
        qsizetype lineEnd = rest.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) lineEnd = rest.size();
        const QStringView line = rest.mid(lineStart, lineEnd - lineStart);
        // The section's own keyword again is no new section: the keyword was found inside
        // an earlier line (a comment), and the writer's block starts at this line.
        if (lineStart > 0 && isKeyword(line, keywords) && line != keyword)
            return rest.left(lineStart);
        lineStart = lineEnd + 1;
    }
    return rest;
}

TLines::TLines(const QByteArray &raw)
{
    int crlf = 0, lf = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = raw.indexOf('\n', start);
        if (nl < 0) break;
        Line line;
        if (nl > start && raw.at(nl - 1) == '\r') {
            line.text = raw.mid(start, nl - 1 - start);
            line.eol = QByteArrayLiteral("\r\n");
            ++crlf;
        } else {
            line.text = raw.mid(start, nl - start);
            line.eol = QByteArrayLiteral("\n");
            ++lf;
        }
        m_lines.append(line);
        start = nl + 1;
    }
    m_style = crlf > lf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    // The unterminated rest of the file gets a line ending, and one empty line follows it.
    const QByteArray rest = raw.mid(start);
    m_tail = rest.isEmpty() ? m_lines.size() : m_lines.size() + 1;
    if (!rest.isEmpty()) m_lines.append({rest, m_style});
    m_lines.append({QByteArray(), m_style});
    if (rest.isEmpty()) m_lines.append({QByteArray(), m_style});
}

int TLines::findLine(QByteArrayView content, int from, int to) const
{
    for (int i = from; i < to; ++i)
        if (m_lines.at(i).text == content) return i;
    return -1;
}

void TLines::replaceBlock(QLatin1String keyword, const QStringList &records,
                          const QList<QLatin1String> &keywords)
{
    QVector<Line> block;
    block.reserve(records.size() + 2);
    for (const QString &r : records)
        block.append({r.toLatin1(), m_style});
    const Line endLine{QByteArrayLiteral("end"), m_style};

    const int at = findLine(QByteArrayView(keyword.data(), keyword.size()), 0, m_tail);
    if (at < 0) {
        if (records.isEmpty()) return;
        block.prepend({QByteArray(keyword.data(), keyword.size()), m_style});
        block.append(endLine);
        m_lines.insert(m_tail, block.size(), Line());
        std::copy(block.cbegin(), block.cend(), m_lines.begin() + m_tail);
        m_tail += block.size();
        return;
    }

    int stop = m_tail;
    bool hasEnd = false;
    for (int i = at + 1; i < m_tail; ++i) {
        const QByteArray &text = m_lines.at(i).text;
        if (text == "end") {
            stop = i;
            hasEnd = true;
            break;
        }
        const QLatin1String line(text.constData(), text.size());
        if (isKeyword(line, keywords) && line != keyword) {
            stop = i;
            break;
        }
    }
    if (!hasEnd) block.append(endLine);
    const int removed = stop - (at + 1);
    m_lines.remove(at + 1, removed);
    m_lines.insert(at + 1, block.size(), Line());
    std::copy(block.cbegin(), block.cend(), m_lines.begin() + at + 1);
    m_tail += block.size() - removed;
}

QByteArray TLines::bytes() const
{
    qsizetype total = 0;
    for (const Line &l : m_lines)
        total += l.text.size() + l.eol.size();
    QByteArray out;
    out.reserve(total);
    for (const Line &l : m_lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

bool readFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace GameText
