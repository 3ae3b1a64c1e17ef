/*
 * Reads an IPL placement file and writes it back. read() parses the text's "inst" section into
 * `instances`, giving each a uid counted up from `uidBase`; for San Andreas (game 3) it then
 * appends the records of the binary "_streamN" entries found in the archives. A save reparses the
 * file's current bytes and lets GameText lay out the "inst" block again from the text placements.
 * Each line is kept as read while it still reads as its placement; otherwise only its changed
 * fields are rewritten. adopt() then ties each placement to its new line. Stream placements are
 * never written, which is why removal and LOD indexes are guarded.
 */
#include "iplfile.h"

#include "bytereader.h"
#include "gamefiles.h"
#include "gametext.h"
#include "imgarchive.h"

#include <cstdio>

using GameText::field;

// The section names an IPL may hold, handed to findBlock together with "inst"; as a function-local
// static the list is built once, on first use.
static const QList<QLatin1String> &iplKeywords()
{
    static const QList<QLatin1String> keywords = {
        QLatin1String("inst"), QLatin1String("cull"), QLatin1String("pick"), QLatin1String("path"),
        QLatin1String("grge"), QLatin1String("enex"), QLatin1String("jump"), QLatin1String("tcyc"),
        QLatin1String("auzo"), QLatin1String("mult"), QLatin1String("occl"), QLatin1String("zone"),
        QLatin1String("cars")};
    return keywords;
}

// No newline is added, so every message passed here ends in its own "\n".
static void diag(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

// Bytes per stream record: seven floats (position and quaternion) and three 32-bit ints (id,
// interior, lod), 7*4 + 3*4 = 40.
static constexpr qint64 kStreamRecord = 40;

CIPLFile::CIPLFile(const QString &folder, const QString &name, QVector<CIMGArchive *> *archives,
                   int game)
    : name(name), game(quint8(game)), archives(archives), folder(folder)
{
}

QString CIPLFile::path() const
{
    return GameFiles::resolve(folder, name.trimmed());
}

// Resets `nextUid` to `uidBase`, so a second read numbers the placements from the same start. It
// fails only when the file cannot be read; a file without an "inst" section still succeeds.
bool CIPLFile::read()
{
    nextUid = uidBase;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QByteArray bytes;
    if (!GameText::readFile(path(), bytes)) return false;
    readText(GameText::readerText(bytes));
    // Streams are read even when the text has no "inst" section of its own.
    if (game == 3) readStreams();
    return true;
}

// What one line of the "inst" section gives: nothing, a uid spent on a line that is reported
// as short (San Andreas), or a placement.
enum class TInstLine { Nothing, Short, Placement };

// Field layouts: game 1 is id, model, x, y, z, scale x/y/z, rotation x/y/z/w; game 2 adds interior
// as field 2; game 3 is id, model, interior, x, y, z, rotation x/y/z/w, lod, i.e. 11 fields.
// `fields` is the caller's scratch and still holds the split line on return, which readText relies
// on when it reports a short line.
static TInstLine parseInstance(QStringView line, int game, QVector<QStringView> &fields,
                               TIPLInstance &p)
{
    if (line.size() <= 9) return TInstLine::Nothing;
    GameText::splitFields(line, fields);
    const qint32 id = GameText::toInt(fields[0]);
    if (id <= 0) return TInstLine::Nothing;
    const int n = fields.size();
    // Eleven fields are required, so fields[10] read for the LOD below always exists.
    if (game == 3 && n <= 10) return TInstLine::Short;
    // GTA III and Vice City lines are not counted: a field that is not there keeps its
    // neutral value (no offset, scale 1, no rotation).
    auto number = [&](int i, double absent) {
        return i < n ? GameText::toDouble(fields[i]) : absent;
    };
    p.id = quint32(id);
    p.model = field(fields, 1).trimmed().toString();
    p.interior = game == 1 ? 0 : GameText::toInt(field(fields, 2));
    // Game 1 has no interior field, so its position starts one field earlier.
    const int at = game == 1 ? 2 : 3;
    p.x = number(at, 0);
    p.y = number(at + 1, 0);
    p.z = number(at + 2, 0);
    int rotationAt = at + 3;
    if (game != 3) {
        p.scaleX = number(at + 3, 1);
        p.scaleY = number(at + 4, 1);
        p.scaleZ = number(at + 5, 1);
        rotationAt = at + 6;
    }
    // A missing w defaults to 1, so a line that lacks the whole rotation gets the identity
    // quaternion.
    p.rotation = TQuaternion(number(rotationAt, 0), number(rotationAt + 1, 0),
                             number(rotationAt + 2, 0), number(rotationAt + 3, 1));
    p.lod = game == 3 ? GameText::toInt(fields[10]) : -1;
    return TInstLine::Placement;
}

// Each line that parses as a placement or as a short line spends a uid; short lines are reported
// only when they have at least 3 fields, and are then dropped. `sourceIndex` is the line's index
// in `lines`, which is the numbering rewrite and adopt use.
void CIPLFile::readText(const QString &text)
{
    const QVector<QStringView> lines = GameText::splitLines(text);
    const GameText::TBlock inst = GameText::findBlock(lines, QLatin1String("inst"), iplKeywords());
    if (!inst.found()) return;
    QVector<QStringView> fields;
    fields.reserve(16);
    for (int i = inst.start + 1; i < inst.stop; ++i) {
        const QStringView line = lines.at(i);
        auto p = std::make_unique<TIPLInstance>();
        const TInstLine kind = parseInstance(line, game, fields, *p);
        if (kind == TInstLine::Nothing) continue;
        // Taken before the short-line check, so a dropped short line still uses up a number and
        // the placements after it keep the uids they would have had if it were kept.
        const qint32 uid = nextUid++;
        if (kind == TInstLine::Short) {
            if (fields.size() >= 3)
                diag(QStringLiteral("Error with File %1\n----- Entry: %2\n----- Reason: Not "
                                    "Enough Parameters %3\n")
                         .arg(name, line.toString())
                         .arg(fields.size()));
            continue;
        }
        p->uid = uid;
        p->sourceLine = line.toString();
        p->sourceIndex = i;
        instances.append(std::move(p));
    }
}

// Example: folder "C:/Game" and name "DATA\MAPS\LA\LAe.IPL" give "C:/Game/DATA/MAPS/LA/LAe.IPL".
// Removing the folder gives "/DATA/MAPS/LA/LAe.IPL", lower-casing "/data/maps/la/lae.ipl", and
// dropping "/data/maps/" gives "la/lae.ipl". Cutting through the first slash leaves "lae.ipl",
// then "lae". The folder is removed before lower-casing, so it matches only in its own case.
QString CIPLFile::streamKey() const
{
    QString key = folder + QLatin1Char('/') + name.trimmed();
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    key.remove(folder);
    key = key.toLower();
    key.remove(QStringLiteral("/data/maps/"));
    key.remove(QStringLiteral("/maps/"));
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash >= 0) key = key.mid(slash + 1);
    key.remove(QStringLiteral(".ipl"));
    return key;
}

// Tries key_stream0.ipl to key_stream6.ipl and stops at the first number that no archive has. An
// entry that runs past its archive's end is reported and skipped, but the numbers after it are
// still tried.
void CIPLFile::readStreams()
{
    if (!archives) return;
    const QString key = streamKey();
    for (int k = 0; k <= 6; ++k) {
        const QString entry =
            (key + QStringLiteral("_stream") + QString::number(k) + QStringLiteral(".ipl"))
                .trimmed();
        qint64 size = 0;
        FILE *stream = openFromArchives(*archives, entry, &size);
        if (!stream) break;
        QByteArray bytes;
        const bool whole = readStreamBytes(stream, size, bytes);
        std::fclose(stream);
        if (!whole) {
            diag(QStringLiteral("Binary placement stream %1 runs past the end of its archive\n")
                     .arg(entry));
            continue;
        }
        readStream(bytes, entry);
    }
}

// Header: 4 skipped bytes, the record count at offset 4, 20 more skipped bytes, and the byte
// offset of the first record at offset 28. Example: a 1000-byte entry whose records start at 76
// holds (1000 - 76) / 40 = 23 whole records, so a claimed count of 30 is reported and cut to 23. A
// start past the end gives 0.
void CIPLFile::readStream(const QByteArray &entry, const QString &entryName)
{
    CByteReader reader(entry);
    quint32 count = 0, first = 0;
    if (!reader.skip(4) || !reader.u32(count) || !reader.skip(20) || !reader.u32(first)) {
        diag(QStringLiteral("Binary placement stream %1 is too short for its header (%2 bytes)\n")
                 .arg(entryName)
                 .arg(entry.size()));
        return;
    }
    const qint64 size = reader.size();
    // Worked in qint64 so that a quint32 start near its maximum cannot wrap when compared with the
    // size.
    const qint64 fit = qint64(first) <= size ? (size - qint64(first)) / kStreamRecord : 0;
    qint64 records = qint64(count);
    if (records > fit) {
        diag(QStringLiteral("Binary placement stream %1 claims %2 records; %3 fit in its %4 "
                            "bytes\n")
                 .arg(entryName)
                 .arg(records)
                 .arg(fit)
                 .arg(size));
        records = fit;
    }
    if (records == 0 || !reader.seek(qint64(first))) return;
    instances.reserve(instances.size() + int(records));
    for (qint64 k = 0; k < records; ++k) {
        float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, rw = 0;
        qint32 id = 0, interior = 0, lod = 0;
        if (!reader.f32(x) || !reader.f32(y) || !reader.f32(z) || !reader.f32(rx) ||
            !reader.f32(ry) || !reader.f32(rz) || !reader.f32(rw) || !reader.i32(id) ||
            !reader.i32(interior) || !reader.i32(lod))
            return;
        auto p = std::make_unique<TIPLInstance>();
        p->uid = nextUid++;
        p->id = quint32(id);
        // Stream records carry no model name, so "NULL" is stored; `binary` = 1 keeps the
        // placement out of every save.
        p->model = QStringLiteral("NULL");
        p->interior = interior;
        p->x = x;
        p->y = y;
        p->z = z;
        p->rotation = TQuaternion(rx, ry, rz, rw);
        p->lod = lod;
        p->binary = 1;
        instances.append(std::move(p));
    }
}

// Writes the fields in the order parseInstance reads them: interior only after game 1, the scale
// only for games 1 and 2, and the LOD only for game 3.
QString CIPLFile::instanceText(const TIPLInstance &p, int game)
{
    using GameText::number;
    const QString sep = QStringLiteral(", ");
    QString line = QString::number(p.id) + sep + p.model + sep;
    if (game > 1) line += QString::number(p.interior) + sep;
    line += number(p.x) + sep + number(p.y) + sep + number(p.z) + sep;
    if (game <= 2) line += number(p.scaleX) + sep + number(p.scaleY) + sep + number(p.scaleZ) + sep;
    line += number(p.rotation.x) + sep + number(p.rotation.y) + sep + number(p.rotation.z) + sep +
            number(p.rotation.w);
    if (game == 3) line += sep + QString::number(p.lod);
    return line;
}

// Whether a line that reads as `read` stands for placement `p`, as the games read it: every value
// the format carries, positions and turns in single precision. A model name in other letters
// is the same name, and while the id is the line's own the line keeps its spelling (the loader
// names a placement after its definition).
static bool readsAs(const TIPLInstance &read, const TIPLInstance &p, const TIPLInstance &was,
                    int game)
{
    using GameText::sameFloat;
    const bool model = read.model.compare(p.model, Qt::CaseInsensitive) == 0 ||
                       (p.id == was.id && read.model == was.model);
    return read.id == p.id && model && (game == 1 || read.interior == p.interior) &&
           sameFloat(read.x, p.x) && sameFloat(read.y, p.y) && sameFloat(read.z, p.z) &&
           (game == 3 || (sameFloat(read.scaleX, p.scaleX) && sameFloat(read.scaleY, p.scaleY) &&
                          sameFloat(read.scaleZ, p.scaleZ))) &&
           sameFloat(read.rotation.x, p.rotation.x) && sameFloat(read.rotation.y, p.rotation.y) &&
           sameFloat(read.rotation.z, p.rotation.z) && sameFloat(read.rotation.w, p.rotation.w) &&
           (game != 3 || read.lod == p.lod);
}

// Three outcomes. A placement with no source line, or whose line no longer parses as a placement,
// is written anew. A line that still reads as the placement comes back untouched. Otherwise each
// field is marked same or changed, and rewriteLine keeps the text of the unchanged ones; for
// example, moving only x leaves a scale written "1.50" as it was. That result is accepted only if
// it parses back as this placement.
QString CIPLFile::recordText(const TIPLInstance &p) const
{
    if (p.sourceLine.isNull()) return instanceText(p, game);
    // The line as read gives the values it stands for; what still equals them keeps its text.
    TIPLInstance was;
    QVector<QStringView> fields;
    if (parseInstance(p.sourceLine, game, fields, was) != TInstLine::Placement)
        return instanceText(p, game);
    if (readsAs(was, p, was, game)) return p.sourceLine;

    using GameText::number;
    using GameText::sameFloat;
    QVector<GameText::TField> out;
    out.reserve(13);
    // Every field has its text: one the line lacks is written from the record when a later
    // one is, never left empty.
    auto put = [&](bool same, const QString &text) { out.append({int(out.size()), same, text}); };
    const bool sameId = p.id == was.id;
    put(sameId, QString::number(p.id));
    // While the id is unchanged, the model field keeps its spelling even if `p.model` differs,
    // matching what readsAs accepts.
    put(sameId || p.model.compare(was.model, Qt::CaseInsensitive) == 0, p.model);
    if (game > 1) put(p.interior == was.interior, QString::number(p.interior));
    put(sameFloat(p.x, was.x), number(p.x));
    put(sameFloat(p.y, was.y), number(p.y));
    put(sameFloat(p.z, was.z), number(p.z));
    if (game <= 2) {
        put(sameFloat(p.scaleX, was.scaleX), number(p.scaleX));
        put(sameFloat(p.scaleY, was.scaleY), number(p.scaleY));
        put(sameFloat(p.scaleZ, was.scaleZ), number(p.scaleZ));
    }
    put(sameFloat(p.rotation.x, was.rotation.x), number(p.rotation.x));
    put(sameFloat(p.rotation.y, was.rotation.y), number(p.rotation.y));
    put(sameFloat(p.rotation.z, was.rotation.z), number(p.rotation.z));
    put(sameFloat(p.rotation.w, was.rotation.w), number(p.rotation.w));
    if (game == 3) put(p.lod == was.lod, QString::number(p.lod));
    const QString line = GameText::rewriteLine(p.sourceLine, out);
    // The line keeps its spelling only while it still reads as the record: one that became
    // too short to be a placement, or whatever else it would read as, is written anew.
    TIPLInstance read;
    if (parseInstance(line, game, fields, read) == TInstLine::Placement &&
        readsAs(read, p, was, game))
        return line;
    return instanceText(p, game);
}

// Any index outside the list gives "NULL" rather than a line.
QString CIPLFile::lineText(int index) const
{
    if (index < 0 || index >= instances.size()) return QStringLiteral("NULL");
    return recordText(instances[index]);
}

// Only text placements (`binary` == 0) are handed to blockLines, each with its index, its source
// line number and its source line. The predicate tells blockLines which lines of the block are
// placements, and the callback supplies each record's text. The block is then replaced by
// setBlock, and every reported position is carried through lineOf to a line number in the new
// bytes. `instances` are left unchanged here; adopt applies the positions.
QByteArray CIPLFile::rewrite(const QByteArray &current, QVector<GameText::TPutLine> *placed) const
{
    const QString text = GameText::readerText(current);
    const QVector<QStringView> lines = GameText::splitLines(text);
    const GameText::TBlock inst = GameText::findBlock(lines, QLatin1String("inst"), iplKeywords());

    QVector<GameText::TSourceLine> records;
    records.reserve(instances.size());
    for (int i = 0; i < instances.size(); ++i) {
        const TIPLInstance &p = instances[i];
        if (p.binary == 0) records.append({i, p.sourceIndex, p.sourceLine});
    }
    QVector<QStringView> fields;
    TIPLInstance scratch;
    QVector<GameText::TPutLine> put;
    const QVector<GameText::TOutLine> out = GameText::blockLines(
        lines, inst, records,
        [&](QStringView line) {
            return parseInstance(line, game, fields, scratch) == TInstLine::Placement;
        },
        [this](int index) { return recordText(instances[index]); }, put);

    GameText::TLines file(current);
    const int edit = file.setBlock(inst, QLatin1String("inst"), out);
    const QByteArray bytes = file.bytes();
    if (placed) {
        for (GameText::TPutLine &p : put)
            p.position = file.lineOf(edit, p.position);
        *placed = std::move(put);
    }
    return bytes;
}

QByteArray CIPLFile::saveText(const QByteArray &current) const
{
    return rewrite(current, nullptr);
}

// The current bytes are read from disk, so everything outside the "inst" block is written back as
// it stands. adopt runs only after the write succeeds, so a failed save leaves every placement
// tied to its old line.
bool CIPLFile::save()
{
    const QString file = path();
    QByteArray current;
    if (!GameText::readFile(file, current)) return false;
    QVector<GameText::TPutLine> placed;
    const QByteArray bytes = rewrite(current, &placed);
    if (!GameFiles::writeResolved(folder, file, bytes)) return false;
    adopt(bytes, placed);
    return true;
}

// The same as save, but over the given bytes and without touching the disk; the placements still
// adopt their new lines.
QByteArray CIPLFile::writeText(const QByteArray &current)
{
    QVector<GameText::TPutLine> placed;
    const QByteArray bytes = rewrite(current, &placed);
    adopt(bytes, placed);
    return bytes;
}

// A position at or beyond the line count of the written text falls back to the text blockLines
// produced for that record.
void CIPLFile::adopt(const QByteArray &bytes, const QVector<GameText::TPutLine> &placed)
{
    // The placements now stand for their lines as the reader finds them in the file written,
    // which is not always the text given: a last line that ended in a bare CR ends in CR LF
    // once a line follows it.
    const QString text = GameText::readerText(bytes);
    const QVector<QStringView> lines = GameText::splitLines(text);
    for (const GameText::TPutLine &p : placed) {
        TIPLInstance &written = instances[p.record];
        written.sourceLine = p.position < lines.size() ? lines.at(p.position).toString() : p.text;
        written.sourceIndex = p.position;
    }
}

// Writes a file whose "inst" section is present but empty, and marks the file visible only when
// the write succeeds.
bool CIPLFile::writeEmpty()
{
    if (!GameFiles::writeResolved(
            folder, path(), QByteArrayLiteral("#Item Place File created by Tolvane\ninst\nend\n")))
        return false;
    visible = true;
    return true;
}

// Searches from the last placement back to the first; -1 when no placement has the uid.
int CIPLFile::indexOfUid(int uid) const
{
    for (int i = instances.size() - 1; i >= 0; --i)
        if (instances[i].uid == uid) return i;
    return -1;
}

// When `nextUid` has reached `uidLimit`, `onUidsUsedUp` is called first, if one is set. The new
// placement has a null source line, so a save writes it as a fresh line; its model is "NULL" and
// it has no LOD.
int CIPLFile::addInstance()
{
    if (nextUid >= uidLimit && onUidsUsedUp) onUidsUsedUp(*this);
    auto p = std::make_unique<TIPLInstance>();
    p->uid = nextUid++;
    p->model = QStringLiteral("NULL");
    instances.append(std::move(p));
    modified = true;
    return instances.size() - 1;
}

int CIPLFile::addCopy(const TIPLInstance &source)
{
    const int index = addInstance();
    TIPLInstance &copy = instances[index];
    const qint32 uid = copy.uid;
    copy = source;
    // The fresh uid from addInstance is put back after the whole copy, so the source's uid never
    // appears twice.
    copy.uid = uid;
    // A copy of a stream placement is a text placement, or no save would ever write it.
    copy.binary = 0;
    // Were it to take the source's line once the source is gone, the lines after it would not
    // move up as the LOD indexes did.
    copy.sourceIndex = -1;
    return index;
}

// Example, removing index 3: a LOD of 3 becomes -1, a LOD of 5 becomes 4, and a LOD of 2 stays. A
// LOD just set to -1 fails the second test, since `index` is at least 0 here.
void CIPLFile::removeInstance(int index)
{
    // -1 from a failed indexOfUid, among others: nothing to remove.
    if (index < 0 || index >= instances.size()) return;
    for (TIPLInstance &p : instances) {
        if (p.lod == index) p.lod = -1;
        if (p.lod > index) --p.lod;
    }
    instances.removeAt(index);
    modified = true;
}

// Gives an empty text for an index out of range and for a stream placement itself. Otherwise it
// refuses when any stream placement's LOD is at or after `index`. Example: a stream LOD of 4
// blocks deleting placements 0 to 4, because removeInstance would shift or clear that LOD.
QString CIPLFile::removalRefusal(int index) const
{
    if (index < 0 || index >= instances.size() || instances[index].binary != 0) return QString();
    for (const TIPLInstance &p : instances) {
        if (p.binary != 0 && p.lod >= index)
            return QStringLiteral("This placement cannot be deleted: the binary streams of %1 "
                                  "name their LOD placements by position, and one of them refers "
                                  "to this placement or to one after it. The streams are never "
                                  "written, so deleting it would leave them pointing at other "
                                  "placements.")
                .arg(name);
    }
    return QString();
}
