#include "gametext.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace GameText {

QStringView numberText(QStringView field)
{
    qsizetype from = 0, to = field.size();
    while (from < to && isNumberSpace(field.at(from)))
        ++from;
    while (to > from && isNumberSpace(field.at(to - 1)))
        --to;
    return field.mid(from, to - from);
}

// The number's text, or nothing when a space of another kind stands beside it, which the
// toolkit's float conversions would skip though its integer one does not.
static QStringView bareNumber(QStringView field)
{
    const QStringView t = numberText(field);
    if (!t.isEmpty() && (t.front().isSpace() || t.back().isSpace())) return QStringView();
    return t;
}

qint32 toInt(QStringView field, bool *ok)
{
    bool converted = false;
    const qint32 v = bareNumber(field).toInt(&converted);
    if (ok) *ok = converted;
    return converted ? v : 0;
}

float toFloat(QStringView field)
{
    bool ok = false;
    const float v = bareNumber(field).toFloat(&ok);
    return ok ? v : 0.0f;
}

double toDouble(QStringView field)
{
    // Plain decimal text, by far the most of what the files hold, is read without the toolkit's
    // general conversion; both round correctly, so they give the same double. Anything else
    // (a sign "+", odd characters, out of range) goes the toolkit's way.
    const QStringView t = bareNumber(field);
    if (t.size() > 0 && t.size() < 64 && t.front() != QLatin1Char('+')) {
        char digits[64];
        bool plain = true;
        for (qsizetype i = 0; i < t.size() && plain; ++i) {
            const char16_t c = t.at(i).unicode();
            plain = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E';
            digits[i] = char(c);
        }
        double v = 0;
        if (plain) {
            const auto r = std::from_chars(digits, digits + t.size(), v);
            if (r.ec == std::errc() && r.ptr == digits + t.size() && std::isfinite(v)) return v;
        }
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

QString number(double value)
{
    const float f = float(value);
    if (f == 0) return QStringLiteral("0"); // a turn may leave -0, which reads the same
    if (!std::isfinite(f)) return QString::number(value, 'g', QLocale::FloatingPointShortest);
    char scientific[64];
    const auto s = std::to_chars(scientific, scientific + sizeof scientific - 1, f,
                                 std::chars_format::scientific);
    *s.ptr = '\0';
    const char *e = std::find(scientific, s.ptr, 'e');
    const int exponent = e < s.ptr ? std::atoi(e + 1) : 0;
    // Plain digits wherever the files themselves use them; far from 1 the exponent is shorter.
    if (exponent < -5 || exponent >= 9) return QString::fromLatin1(scientific, s.ptr - scientific);
    char fixed[64];
    const auto r = std::to_chars(fixed, fixed + sizeof fixed, f, std::chars_format::fixed);
    return QString::fromLatin1(fixed, r.ptr - fixed);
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

QVector<QStringView> splitLines(QStringView text)
{
    QVector<QStringView> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        if (nl < 0) nl = text.size();
        lines.append(text.mid(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

static bool isKeyword(QStringView line, const QList<QLatin1String> &keywords)
{
    for (const QLatin1String &k : keywords)
        if (line == k) return true;
    return false;
}

TBlock findBlock(const QVector<QStringView> &lines, QLatin1String keyword,
                 const QList<QLatin1String> &keywords)
{
    TBlock block;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == keyword) {
            block.start = i;
            break;
        }
    }
    if (block.start < 0) return block;
    block.stop = lines.size();
    for (int i = block.start + 1; i < lines.size(); ++i) {
        const QStringView line = lines.at(i).trimmed();
        if (line == QLatin1String("end")) {
            block.stop = i;
            block.hasEnd = true;
            break;
        }
        // A section whose "end" is missing stops at the next section of the file.
        if (isKeyword(line, keywords)) {
            block.stop = i;
            break;
        }
    }
    return block;
}

// A field's spacing is the number spaces around it: written around new text, they are what
// the readers skip.
static QStringView leadingSpace(QStringView field)
{
    qsizetype n = 0;
    while (n < field.size() && isNumberSpace(field.at(n)))
        ++n;
    return field.left(n);
}

static QStringView trailingSpace(QStringView field)
{
    qsizetype n = 0;
    while (n < field.size() && isNumberSpace(field.at(field.size() - 1 - n)))
        ++n;
    return field.right(n);
}

QString rewriteLine(const QString &source, const QVector<TField> &fields)
{
    // Nothing changed and nothing to add: the line as it was, shared rather than rebuilt.
    bool unchanged = true;
    for (const TField &f : fields)
        unchanged = unchanged && f.same;
    if (unchanged) return source;

    QVector<QStringView> src;
    splitFields(source, src);
    auto present = [&](const TField &f) { return f.from >= 0 && f.from < src.size(); };
    int last = -1, maxFrom = -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (present(fields.at(i)) || !fields.at(i).same) last = i;
        maxFrom = std::max(maxFrom, fields.at(i).from);
    }
    QString out;
    out.reserve(source.size() + 16);
    // Fields the line did not have are spaced like the fields before them.
    QStringView lead = u" ";
    for (int i = 0; i <= last; ++i) {
        const TField &f = fields.at(i);
        if (i > 0) out += QLatin1Char(',');
        if (!present(f)) {
            if (i > 0) out += lead;
            out += f.text;
            continue;
        }
        const QStringView was = src.at(f.from);
        if (f.same) {
            out += was;
        } else {
            out += leadingSpace(was);
            out += f.text;
            out += trailingSpace(was);
        }
        if (i > 0) lead = leadingSpace(was);
    }
    for (int k = maxFrom + 1; k < src.size(); ++k) {
        out += QLatin1Char(',');
        out += src.at(k);
    }
    return out;
}

QVector<TOutLine> blockLines(const QVector<QStringView> &lines, const TBlock &block,
                             const QVector<TSourceLine> &records,
                             const std::function<bool(QStringView)> &isRecord,
                             const std::function<QString(int)> &text, QVector<TPutLine> &put)
{
    QHash<int, int> owner; // line -> position in `records`
    QVector<int> added;
    for (int k = 0; k < records.size(); ++k) {
        const int at = records.at(k).index;
        if (block.found() && at > block.start && at < block.stop && !owner.contains(at) &&
            lines.at(at) == records.at(k).line)
            owner.insert(at, k);
        else
            added.append(k);
    }

    QVector<TOutLine> out;
    out.reserve((block.found() ? block.stop - block.start : 0) + added.size());
    put.clear();
    put.reserve(records.size());
    auto write = [&](int from, int k) {
        const int record = records.at(k).record;
        const QString line = text(record);
        put.append({record, int(out.size()), line});
        // A line written as it was keeps its own bytes.
        out.append({from, from >= 0 && lines.at(from) == line, line});
    };
    // A new line goes before the first line of a record that follows it in `records`, so the
    // block holds the records in their order (a definition given hours joins "tobj" where it
    // stands among the others, not after them).
    int nextAdded = 0;
    for (int l = block.start + 1; block.found() && l < block.stop; ++l) {
        const auto it = owner.constFind(l);
        if (it != owner.constEnd()) {
            while (nextAdded < added.size() && added.at(nextAdded) < it.value())
                write(-1, added.at(nextAdded++));
            write(l, it.value());
        } else if (!isRecord(lines.at(l))) {
            out.append({l, true, QString()});
        }
    }
    while (nextAdded < added.size())
        write(-1, added.at(nextAdded++));
    return out;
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
    // The unterminated rest of the file stays unterminated unless lines come after it.
    if (start < raw.size()) m_lines.append({raw.mid(start), QByteArray()});
}

int TLines::setBlock(const TBlock &block, QLatin1String keyword, const QVector<TOutLine> &lines)
{
    m_edits.append({block, QByteArray(keyword.data(), keyword.size()), lines, -1});
    return m_edits.size() - 1;
}

QByteArray TLines::bytes()
{
    QVector<int> order(m_edits.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int sa = m_edits.at(a).block.found() ? m_edits.at(a).block.start : INT_MAX;
        const int sb = m_edits.at(b).block.found() ? m_edits.at(b).block.start : INT_MAX;
        return sa < sb;
    });

    QVector<Line> out;
    out.reserve(m_lines.size() + 8);
    auto put = [&](const Edit &edit) {
        for (const TOutLine &l : edit.lines) {
            if (l.from >= 0 && l.from < m_lines.size()) {
                Line line = m_lines.at(l.from);
                if (!l.keep) line.text = l.text.toLatin1();
                out.append(line);
            } else {
                out.append({l.text.toLatin1(), m_style});
            }
        }
    };
    int next = 0;
    for (int e : order) {
        Edit &edit = m_edits[e];
        if (!edit.block.found()) {
            if (edit.lines.isEmpty()) continue;
            while (next < m_lines.size())
                out.append(m_lines.at(next++));
            out.append({edit.keyword, m_style});
            edit.firstLine = out.size();
            put(edit);
            out.append({QByteArrayLiteral("end"), m_style});
            continue;
        }
        while (next <= edit.block.start && next < m_lines.size())
            out.append(m_lines.at(next++));
        edit.firstLine = out.size();
        put(edit);
        next = std::max(next, edit.block.stop);
    }
    while (next < m_lines.size())
        out.append(m_lines.at(next++));

    qsizetype total = 0;
    for (const Line &l : out)
        total += l.text.size() + l.eol.size() + 2;
    QByteArray bytes;
    bytes.reserve(total);
    for (int i = 0; i < out.size(); ++i) {
        bytes += out.at(i).text;
        // Only the last line may go without a line ending: anything after it needs one. A line
        // that ends in a bare CR keeps it: "\n" after it would make the two one line ending,
        // and the line would read as shorter than it was.
        if (out.at(i).eol.isEmpty() && i + 1 < out.size())
            bytes += out.at(i).text.endsWith('\r') ? QByteArrayLiteral("\r\n") : m_style;
        else
            bytes += out.at(i).eol;
    }
    return bytes;
}

int TLines::lineOf(int edit, int position) const
{
    return m_edits.at(edit).firstLine + position;
}

bool readFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace GameText
