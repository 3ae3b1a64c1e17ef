#include "idefile.h"

#include "gamefiles.h"
#include "gametext.h"

#include <QHash>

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

static qint16 toDistance(QStringView text)
{
    return qint16(GameText::toInt(text));
}

void CIDEFile::readText(const QString &text)
{
    QVector<QStringView> fields;
    fields.reserve(24);

    const QStringView fx = GameText::section(text, QLatin1String("2dfx"), ideKeywords());
    for (QStringView line : fx.tokenize(QLatin1Char('\n'))) {
        GameText::splitFields(line, fields);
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

    // A line of either section; `timed` lines carry the hours after the flags.
    auto readLine = [&](QStringView line, bool timed) {
        GameText::splitFields(line, fields);
        if (fields.size() <= (timed ? 6 : 4)) return;
        auto object = newObject();
        object->id = quint32(GameText::toInt(fields[0]));
        object->model = fields[1].trimmed().toString();
        object->txd = fields[2].trimmed().toString();
        int distanceAt = 3;
        int flagsAt = 4;
        if (game == 1 || game == 2) {
            object->objectCount = quint8(GameText::toInt(fields[3]));
            // One draw distance per object, before the flags.
            const int distances =
                object->objectCount >= 1 && object->objectCount <= 3 ? object->objectCount : 1;
            distanceAt = 4;
            flagsAt = 4 + distances;
            for (int i = distanceAt + 1; i < flagsAt && i < fields.size(); ++i)
                object->extraDrawDistances.append(fields[i].trimmed().toString());
        } else {
            object->objectCount = 1;
        }
        object->drawDistanceText = field(fields, distanceAt).trimmed().toString();
        object->drawDistance = toDistance(object->drawDistanceText);
        object->flags = GameText::toInt(field(fields, flagsAt));
        if (timed) {
            object->timeOn = quint8(GameText::toInt(field(fields, flagsAt + 1)));
            object->timeOff = quint8(GameText::toInt(field(fields, flagsAt + 2)));
        }
        objects.append(std::move(object));
    };

    // A file without one of the sections simply has none of its definitions.
    const QStringView objs = GameText::section(text, QLatin1String("objs"), ideKeywords());
    for (QStringView line : objs.tokenize(QLatin1Char('\n')))
        readLine(line, false);
    const QStringView tobj = GameText::section(text, QLatin1String("tobj"), ideKeywords());
    for (QStringView line : tobj.tokenize(QLatin1Char('\n')))
        readLine(line, true);

    if (game == 1 || game == 2) pairLods();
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

QString CIDEFile::lineText(int index) const
{
    if (index < 0 || index >= objects.size()) return QStringLiteral("NULL");
    const TIDEObject &o = objects[index];
    const QString sep = QStringLiteral(", ");
    // The text as read while it still stands for the value held.
    const QString distance =
        !o.drawDistanceText.isEmpty() && toDistance(o.drawDistanceText) == o.drawDistance
            ? o.drawDistanceText
            : QString::number(o.drawDistance);
    QString line = QString::number(o.id) + sep + o.model + sep + o.txd + sep;
    if (game == 1 || game == 2) {
        line += QString::number(o.objectCount) + sep + distance;
        const int extra = o.objectCount >= 2 && o.objectCount <= 3 ? o.objectCount - 1 : 0;
        for (int i = 0; i < extra; ++i)
            line += sep + (i < o.extraDrawDistances.size() ? o.extraDrawDistances.at(i) : distance);
    } else {
        line += distance;
    }
    line += sep + QString::number(o.flags);
    if (o.timeOn != 0 || o.timeOff != 0)
        line += sep + QString::number(o.timeOn) + sep + QString::number(o.timeOff);
    return line;
}

QByteArray CIDEFile::saveText(const QByteArray &current) const
{
    QStringList standard, timed;
    for (int i = 0; i < objects.size(); ++i) {
        const TIDEObject &o = objects[i];
        (o.timeOn == 0 && o.timeOff == 0 ? standard : timed).append(lineText(i));
    }
    GameText::TLines lines(current);
    lines.replaceBlock(QLatin1String("objs"), standard, ideKeywords());
    lines.replaceBlock(QLatin1String("tobj"), timed, ideKeywords());
    return lines.bytes();
}

bool CIDEFile::save()
{
    const QString file = path();
    QByteArray current;
    if (!GameText::readFile(file, current)) return false;
    return GameFiles::writeResolved(folder, file, saveText(current));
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
