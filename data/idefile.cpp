#include "idefile.h"

#include "gamefiles.h"
#include "gametext.h"

#include <QHash>
#include <cmath>

using GameText::field;

static const QList<QLatin1String> &ideKeywords()
{
    static const QList<QLatin1String> keywords = {
        QLatin1String("objs"), QLatin1String("tobj"), QLatin1String("path"), QLatin1String("2dfx"),
        QLatin1String("anim"), QLatin1String("weap"), QLatin1String("hier"), QLatin1String("cars"),
        QLatin1String("peds"), QLatin1String("txdp"), QLatin1String("tanm")};
    return keywords;
}

CIDEFile::CIDEFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives,
                   int game, CTXDCache *cache)
    : game(quint8(game)), name(name), folder(folder), archives(archives), cache(cache)
{
}

QString CIDEFile::path() const
{
    return GameFiles::resolve(folder, name.trimmed());
}

std::unique_ptr<TIDEObject> CIDEFile::newObject()
{
    auto object = std::make_unique<TIDEObject>(folder, cache, archives);
    // The file lives as long as its definitions, so its light list does too.
    object->lights = &lights;
    return object;
}

bool CIDEFile::read()
{
    QByteArray bytes;
    if (!GameText::readFile(path(), bytes)) return false;
    readText(GameText::readerText(bytes));
    return true;
}

// Some files write a draw distance with a fraction ("149.5"): it is held as its whole part, and
// its text stays as written while that value is not changed.
static qint16 toDistance(QStringView text)
{
    bool ok = false;
    const qint32 whole = GameText::toInt(text, &ok);
    if (ok) return qint16(whole);
    const double value = std::trunc(GameText::toDouble(text));
    return value > -2147483649.0 && value < 2147483648.0 ? qint16(qint32(value)) : qint16(0);
}

// What one line of "objs" or "tobj" says, and where each field stands in it.
struct TDefinitionLine
{
    quint32 id = 0;
    QString model, txd;
    quint8 objectCount = 1;
    qint16 drawDistance = 0;
    QStringList extraDrawDistances;
    qint32 flags = 0;
    quint8 timeOn = 0, timeOff = 0;
    int countAt = -1; // -1 for a San Andreas line without the object-count column
    int distanceAt = 3;
    int distances = 1;
    int flagsAt = 4;
};

// False when the line is no definition (too few fields). `timed` lines carry the hours after
// the flags.
static bool parseDefinition(QStringView line, int game, bool timed, QVector<QStringView> &fields,
                            TDefinitionLine &d)
{
    GameText::splitFields(line, fields);
    const int n = fields.size();
    if (n <= (timed ? 6 : 4)) return false;
    d.id = quint32(GameText::toInt(fields[0]));
    d.model = fields[1].trimmed().toString();
    d.txd = fields[2].trimmed().toString();
    d.extraDrawDistances.clear();
    d.countAt = -1;
    d.distanceAt = 3;
    d.distances = 1;
    d.objectCount = 1;
    if (game == 1 || game == 2) {
        d.countAt = 3;
    } else {
        // San Andreas lines may carry the object count as well: `320, airtrain_vlo, generic,
        // 1, 2000, 0`. Fields of blanks of any kind at the end (a comma after the last value)
        // are no fields for the count.
        int filled = n;
        while (filled > 0 && fields.at(filled - 1).trimmed().isEmpty())
            --filled;
        if (filled >= (timed ? 8 : 6)) d.countAt = 3;
    }
    if (d.countAt >= 0) {
        d.objectCount = quint8(GameText::toInt(fields[3]));
        d.distanceAt = 4;
        // GTA III and Vice City give one draw distance per object, before the flags.
        if ((game == 1 || game == 2) && d.objectCount >= 1 && d.objectCount <= 3)
            d.distances = d.objectCount;
    }
    d.flagsAt = d.distanceAt + d.distances;
    for (int i = d.distanceAt + 1; i < d.flagsAt && i < n; ++i)
        d.extraDrawDistances.append(fields[i].trimmed().toString());
    d.drawDistance = toDistance(field(fields, d.distanceAt));
    d.flags = GameText::toInt(field(fields, d.flagsAt));
    d.timeOn = timed ? quint8(GameText::toInt(field(fields, d.flagsAt + 1))) : 0;
    d.timeOff = timed ? quint8(GameText::toInt(field(fields, d.flagsAt + 2))) : 0;
    return true;
}

void CIDEFile::readText(const QString &text)
{
    QVector<QStringView> fields;
    fields.reserve(24);
    const QVector<QStringView> lines = GameText::splitLines(text);

    const GameText::TBlock fx = GameText::findBlock(lines, QLatin1String("2dfx"), ideKeywords());
    for (int i = fx.start + 1; fx.found() && i < fx.stop; ++i) {
        GameText::splitFields(lines.at(i), fields);
        if (fields.size() <= 16) continue;
        TIDELight light;
        light.id = GameText::toInt(fields[0]);
        light.x = GameText::toFloat(fields[1]);
        light.y = GameText::toFloat(fields[2]);
        light.z = GameText::toFloat(fields[3]);
        light.red = quint8(GameText::toInt(fields[4]));
        light.green = quint8(GameText::toInt(fields[5]));
        light.blue = quint8(GameText::toInt(fields[6]));
        light.alpha = quint8(GameText::toInt(fields[7]));
        light.coronaSize = GameText::toFloat(fields[13]);
        light.flashType = quint8(GameText::toInt(fields[16]));
        lights.append(light);
    }

    // A file without one of the sections simply has none of its definitions.
    TDefinitionLine d;
    for (const bool timed : {false, true}) {
        const GameText::TBlock block = GameText::findBlock(
            lines, timed ? QLatin1String("tobj") : QLatin1String("objs"), ideKeywords());
        for (int i = block.start + 1; block.found() && i < block.stop; ++i) {
            if (!parseDefinition(lines.at(i), game, timed, fields, d)) continue;
            auto object = newObject();
            object->id = d.id;
            object->model = d.model;
            object->txd = d.txd;
            object->objectCount = d.objectCount;
            object->drawDistance = d.drawDistance;
            object->extraDrawDistances = d.extraDrawDistances;
            object->flags = d.flags;
            object->timeOn = d.timeOn;
            object->timeOff = d.timeOff;
            object->sourceLine = lines.at(i).toString();
            object->sourceIndex = i;
            object->sourceTimed = timed;
            object->sourceId = d.id;
            objects.append(std::move(object));
        }
    }

    otherIds = heldIds(text, false);
    if (game == 1 || game == 2) pairLods();
}

QVector<TIDEHeldId> CIDEFile::heldIds(QStringView text, bool definitions)
{
    static const QList<QLatin1String> giving = {QLatin1String("cars"), QLatin1String("peds"),
                                                QLatin1String("weap"), QLatin1String("hier"),
                                                QLatin1String("anim"), QLatin1String("tanm")};
    QVector<TIDEHeldId> held;
    bool inGiving = false;
    QVector<QStringView> fields;
    for (QStringView line : GameText::splitLines(text)) {
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0) line = line.left(hash);
        fields.clear();
        qsizetype i = 0;
        while (i < line.size() && fields.size() < 2) {
            while (i < line.size() && (line.at(i).isSpace() || line.at(i) == QLatin1Char(',')))
                ++i;
            const qsizetype start = i;
            while (i < line.size() && !line.at(i).isSpace() && line.at(i) != QLatin1Char(','))
                ++i;
            if (i > start) fields.append(line.mid(start, i - start));
        }
        if (fields.isEmpty()) continue;
        const QStringView first = fields.first();
        if (first.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) {
            inGiving = false;
            continue;
        }
        bool keyword = false;
        for (const QLatin1String &k : ideKeywords()) {
            if (first.compare(k, Qt::CaseInsensitive) != 0) continue;
            keyword = true;
            inGiving = giving.contains(k) ||
                       (definitions && (k == QLatin1String("objs") || k == QLatin1String("tobj")));
        }
        if (keyword || !inGiving) continue;
        bool ok = false;
        const quint32 id = first.toUInt(&ok, 10);
        if (ok) held.append({id, fields.value(1).toString()});
    }
    return held;
}

void CIDEFile::pairLods()
{
    // Every definition of each model name, in file order, so pairing stays linear.
    QHash<QString, QVector<int>> byModel;
    byModel.reserve(objects.size());
    for (int i = 0; i < objects.size(); ++i)
        byModel[objects[i].model].append(i);

    // Each base takes its flag from the last LOD of its name, and every LOD from the last base
    // that names it: the same as pairing every base with every LOD, without the square cost when
    // many definitions share a name.
    QHash<QString, quint32> lastBaseId;
    for (TIDEObject &base : objects) {
        if (base.model.contains(QLatin1String("LOD")) || base.model.size() <= 3) continue;
        const QString lodName = QStringLiteral("LOD") + base.model.mid(3);
        const auto it = byModel.constFind(lodName);
        if (it == byModel.constEnd()) continue;
        base.hasLod = objects[it.value().constLast()].id != 0;
        lastBaseId.insert(lodName, base.id);
    }
    for (auto it = lastBaseId.cbegin(); it != lastBaseId.cend(); ++it)
        for (int i : byModel.value(it.key()))
            objects[i].isLod = it.value() != 0;
}

// The draw distances after the first that a line of an object count carries, as the values
// they stand for: one the line does not have is the first one's.
static QStringList extraDistances(const QStringList &extras, quint8 count, qint16 first, int game)
{
    const int distances = (game == 1 || game == 2) && count >= 1 && count <= 3 ? count : 1;
    QStringList out;
    for (int k = 1; k < distances; ++k)
        out << (k - 1 < extras.size() ? extras.at(k - 1).trimmed() : QString::number(first));
    return out;
}

// Whether a line that reads as `read` stands for definition `o`: every value the line carries.
static bool readsAs(const TDefinitionLine &read, const TIDEObject &o, int game, bool timed)
{
    return read.id == o.id && read.model == o.model.trimmed() && read.txd == o.txd.trimmed() &&
           read.objectCount == o.objectCount && read.drawDistance == o.drawDistance &&
           extraDistances(read.extraDrawDistances, read.objectCount, read.drawDistance, game) ==
               extraDistances(o.extraDrawDistances, o.objectCount, o.drawDistance, game) &&
           read.flags == o.flags && read.timeOn == (timed ? o.timeOn : 0) &&
           read.timeOff == (timed ? o.timeOff : 0);
}

QString CIDEFile::recordText(const TIDEObject &o, bool timed) const
{
    if (o.sourceLine.isNull()) return definitionText(o, timed, false);
    TDefinitionLine read;
    QVector<QStringView> fields;
    // A line that still reads as the definition in its block is written as it was.
    if (o.sourceTimed == timed && parseDefinition(o.sourceLine, game, timed, fields, read) &&
        readsAs(read, o, game, timed))
        return o.sourceLine;
    // The line keeps its spelling only while it still reads as the definition (a San Andreas
    // line takes its layout from its count of fields); else it is written in the plain layout.
    const QString line = definitionText(o, timed, true);
    if (parseDefinition(line, game, timed, fields, read) && readsAs(read, o, game, timed))
        return line;
    return definitionText(o, timed, false);
}

QString CIDEFile::definitionText(const TIDEObject &o, bool timed, bool keepLine) const
{
    TDefinitionLine was;
    QVector<QStringView> fields;
    const bool hasSource = keepLine && !o.sourceLine.isNull() &&
                           parseDefinition(o.sourceLine, game, o.sourceTimed, fields, was);
    // A definition without a line of its own is written in the file's plain layout; San Andreas
    // lines name an object count only when it is not 1.
    if (!hasSource) {
        was = TDefinitionLine();
        was.countAt = game == 1 || game == 2 || o.objectCount != 1 ? 3 : -1;
        was.distanceAt = was.countAt >= 0 ? 4 : 3;
        was.flagsAt = was.distanceAt + 1;
    }
    QVector<GameText::TField> out;
    out.reserve(12);
    // Field `from` of the line as read (or none), kept while `same`.
    auto put = [&](int from, bool same, const QString &text) {
        if (!hasSource) from = -1;
        out.append({from, from >= 0 && same, text});
    };
    put(0, o.id == was.id, QString::number(o.id));
    put(1, o.model == was.model, o.model);
    put(2, o.txd == was.txd, o.txd);
    if (was.countAt >= 0) put(3, o.objectCount == was.objectCount, QString::number(o.objectCount));
    put(was.distanceAt, o.drawDistance == was.drawDistance, QString::number(o.drawDistance));
    const QStringList extras =
        extraDistances(o.extraDrawDistances, o.objectCount, o.drawDistance, game);
    for (int k = 1; k <= extras.size(); ++k) {
        const bool had = k < was.distances;
        put(had ? was.distanceAt + k : -1,
            had && o.extraDrawDistances.value(k - 1) == was.extraDrawDistances.value(k - 1),
            extras.at(k - 1));
    }
    put(was.flagsAt, o.flags == was.flags, QString::number(o.flags));
    if (timed) {
        const bool had = o.sourceTimed;
        put(had ? was.flagsAt + 1 : -1, had && o.timeOn == was.timeOn, QString::number(o.timeOn));
        put(had ? was.flagsAt + 2 : -1, had && o.timeOff == was.timeOff,
            QString::number(o.timeOff));
    }
    if (!hasSource) {
        QStringList texts;
        for (const GameText::TField &f : out)
            texts << f.text;
        return texts.join(QStringLiteral(", "));
    }
    return GameText::rewriteLine(o.sourceLine, out);
}

QString CIDEFile::lineText(int index) const
{
    if (index < 0 || index >= objects.size()) return QStringLiteral("NULL");
    return recordText(objects[index], timed(objects[index]));
}

// Where a save put a definition's line, and in which block.
struct CIDEFile::TPlaced
{
    GameText::TPutLine line;
    int edit;
    bool timed;
};

QByteArray CIDEFile::rewrite(const QByteArray &current, QVector<TPlaced> *placed) const
{
    const QString text = GameText::readerText(current);
    const QVector<QStringView> lines = GameText::splitLines(text);
    GameText::TLines file(current);
    QVector<TPlaced> all;
    all.reserve(objects.size());
    QVector<QStringView> fields;
    TDefinitionLine scratch;
    QVector<GameText::TSourceLine> records;
    QVector<GameText::TPutLine> put;

    for (const bool timedBlock : {false, true}) {
        const QLatin1String keyword = timedBlock ? QLatin1String("tobj") : QLatin1String("objs");
        const GameText::TBlock block = GameText::findBlock(lines, keyword, ideKeywords());
        // A definition that moved to the other block is a new line there; its old line goes.
        records.clear();
        for (int i = 0; i < objects.size(); ++i) {
            const TIDEObject &o = objects[i];
            if (timed(o) != timedBlock) continue;
            records.append({i, o.sourceTimed == timedBlock ? o.sourceIndex : -1, o.sourceLine});
        }
        const QVector<GameText::TOutLine> out = GameText::blockLines(
            lines, block, records,
            [&](QStringView line) {
                return parseDefinition(line, game, timedBlock, fields, scratch);
            },
            [&](int index) { return recordText(objects[index], timedBlock); }, put);
        const int edit = file.setBlock(block, keyword, out);
        for (const GameText::TPutLine &p : put)
            all.append({p, edit, timedBlock});
    }

    const QByteArray bytes = file.bytes();
    if (placed) {
        for (TPlaced &p : all)
            p.line.position = file.lineOf(p.edit, p.line.position);
        *placed = std::move(all);
    }
    return bytes;
}

QByteArray CIDEFile::saveText(const QByteArray &current) const
{
    return rewrite(current, nullptr);
}

bool CIDEFile::save()
{
    const QString file = path();
    QByteArray current;
    if (!GameText::readFile(file, current)) return false;
    QVector<TPlaced> placed;
    const QByteArray bytes = rewrite(current, &placed);
    if (!GameFiles::writeResolved(folder, file, bytes)) return false;
    adopt(bytes, placed);
    return true;
}

QByteArray CIDEFile::writeText(const QByteArray &current)
{
    QVector<TPlaced> placed;
    const QByteArray bytes = rewrite(current, &placed);
    adopt(bytes, placed);
    return bytes;
}

void CIDEFile::adopt(const QByteArray &bytes, const QVector<TPlaced> &placed)
{
    // The definitions now stand for their lines as the reader finds them in the file written,
    // which is not always the text given: a last line that ended in a bare CR ends in CR LF
    // once a line follows it.
    const QString text = GameText::readerText(bytes);
    const QVector<QStringView> lines = GameText::splitLines(text);
    for (const TPlaced &p : placed) {
        TIDEObject &written = objects[p.line.record];
        const int at = p.line.position;
        written.sourceLine = at < lines.size() ? lines.at(at).toString() : p.line.text;
        written.sourceIndex = at;
        written.sourceTimed = p.timed;
        written.sourceId = written.id;
        written.leftSourceId = false;
    }
}

bool CIDEFile::writeEmpty()
{
    return GameFiles::writeResolved(folder, path(),
                                    QByteArrayLiteral("#Item Definition File created by Tolvane\n"
                                                      "objs\nend\ntobj\nend\n2dfx\nend\n"));
}

void CIDEFile::addObject(int id)
{
    auto object = newObject();
    object->id = quint32(id);
    object->objectCount = 1;
    object->drawDistance = 299;
    objects.append(std::move(object));
    if (onAdded) onAdded(objects.last());
}

void CIDEFile::remove(int index)
{
    std::unique_ptr<TIDEObject> gone = objects.take(index);
    if (onRemoved) onRemoved(gone.get());
}

void CIDEFile::removeObject(int id)
{
    const int index = indexOf(id);
    if (index >= 0) remove(index);
}

void CIDEFile::removeLast()
{
    if (!objects.isEmpty()) remove(objects.size() - 1);
}

int CIDEFile::indexOf(int id) const
{
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i].id == quint32(id)) return i;
    return -1;
}

int CIDEFile::indexOfName(const QStringList &list, const QString &text)
{
    return list.indexOf(text);
}
