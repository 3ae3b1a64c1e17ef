/*
 * Runs the loader and saver over real game folders, each copied into a temporary game directory;
 * every test skips when realDataPath gives no folder. roundTrip, minimalSaves and readsBackAsHeld
 * take the same rows, a folder label and a game number handed as is to CGameData and the file
 * readers. The static helpers copy the text files, list files in a sorted order, strip the blocks
 * the editor owns, and find the single field an edit changed. Together they let each test compare
 * raw bytes as well as the records read from them. fileNamedTwice checks a list that names one IDE
 * file on two lines.
 */
#include "gamedata.h"
#include "gamefiles.h"
#include "gametext.h"
#include "idefile.h"
#include "iplfile.h"
#include "records.h"
#include "testmain.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

// Every IDE and IPL file of two real data lists: read through the loader, saved untouched,
// read again. The records must come back equal and every line outside the blocks the editor
// owns byte for byte.
class TestRealFiles : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void minimalSaves_data();
    void minimalSaves();
    void readsBackAsHeld_data();
    void readsBackAsHeld();
    void fileNamedTwice();
};

void TestRealFiles::roundTrip_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("game");
    QTest::newRow("San Andreas") << "sa" << 3;
    QTest::newRow("Vice City") << "vc" << 2;
}

// The text files of a game folder, copied as they are.
static int copyTextFiles(const QString &from, const QString &to)
{
    int copied = 0;
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The suffix is compared in lower case, and only ide, ipl, dat and zon files are copied;
        // models and archives stay behind.
        if (suffix != "ide" && suffix != "ipl" && suffix != "dat" && suffix != "zon") continue;
        // The target keeps the part of the path below from, so from/data/maps/a.ide lands at
        // to/data/maps/a.ide.
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        // Only successful copies are counted, and QFile::copy does not overwrite an existing
        // target; callers require the count to be above zero.
        if (QFile::copy(path, target)) ++copied;
    }
    return copied;
}

// The lines outside the blocks of `owned`, each with its line ending, without the empty lines
// at the end.
static QList<QByteArray> outsideLines(const QByteArray &bytes, const QList<QByteArray> &owned,
                                      const QList<QByteArray> &keywords)
{
    QList<QByteArray> lines = bytes.split('\n');
    QList<QByteArray> out;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray bare = lines[i];
        // The carriage return is dropped only to test for a keyword; the kept line stays raw, so a
        // CRLF to LF change still shows as a difference.
        if (bare.endsWith('\r')) bare.chop(1);
        if (!owned.contains(bare)) {
            out << lines[i];
            continue;
        }
        // The owned block is skipped up to its end line; since i becomes j and the loop's ++i
        // moves past it, the end line itself is dropped too.
        int j = i + 1;
        for (; j < lines.size(); ++j) {
            QByteArray l = lines[j];
            if (l.endsWith('\r')) l.chop(1);
            if (l == "end") break;
            // A different keyword before any end also closes the block, while the same keyword
            // repeated does not. j steps back one so that the outer ++i lands on that keyword
            // line, and it is then kept or skipped in its own right.
            if (l != bare && keywords.contains(l)) {
                --j;
                break;
            }
        }
        // When no end line follows, j equals lines.size() and everything after the owned keyword
        // is dropped.
        i = j;
    }
    // Trailing empty lines, including a lone carriage return, are removed so that adding or
    // dropping blank lines at the end does not count.
    while (!out.isEmpty() && (out.last().isEmpty() || out.last() == "\r"))
        out.removeLast();
    return out;
}

void TestRealFiles::roundTrip()
{
    QFETCH(QString, folder);
    QFETCH(int, game);
    const QString source = realDataPath(folder);
    if (source.isEmpty() || !QDir(source).exists()) QSKIP("real game files are not here");

    TempGame copy;
    QVERIFY(copyTextFiles(source, copy.path()) > 0);

    // The records of every file are dumped before any save, keyed by file name, so a name listed
    // twice shares one entry.
    CGameData first(copy.path(), game);
    QVERIFY(first.load());
    QMap<QString, QStringList> before;
    int definitions = 0, placements = 0;
    for (const auto &ide : first.ides) {
        before[ide->name] = dumpIDE(*ide);
        definitions += ide->objects.size();
    }
    for (const auto &ipl : first.ipls) {
        before[ipl->name] = dumpIPL(*ipl);
        placements += ipl->instances.size();
    }
    for (const auto &ide : first.ides)
        QVERIFY2(ide->save(), qPrintable(ide->name));
    // Only placement files that exist on disk are saved; a listed IPL with no file behind it is
    // left alone.
    for (const auto &ipl : first.ipls)
        if (QFile::exists(ipl->path())) QVERIFY2(ipl->save(), qPrintable(ipl->name));

    // A second registry reads the saved files, and file counts and record dumps must match what
    // the first one held.
    CGameData second(copy.path(), game);
    QVERIFY(second.load());
    QCOMPARE(second.ides.size(), first.ides.size());
    QCOMPARE(second.ipls.size(), first.ipls.size());
    for (const auto &ide : second.ides)
        QCOMPARE(dumpIDE(*ide), before.value(ide->name));
    for (const auto &ipl : second.ipls)
        QCOMPARE(dumpIPL(*ipl), before.value(ipl->name));

    // These keywords open blocks; outsideLines uses them to close an owned block that has no end
    // line.
    const QList<QByteArray> ideKeywords = {"objs", "tobj", "path", "2dfx", "anim", "weap",
                                           "hier", "cars", "peds", "txdp", "tanm"};
    const QList<QByteArray> iplKeywords = {"inst", "cull", "pick", "path", "grge", "enex", "jump",
                                           "tcyc", "auzo", "mult", "occl", "zone", "cars"};
    QSet<QString> checked;
    // Each disk file is compared once, tracked through checked; a name that resolves to no file
    // passes. The original comes from source at the same relative path.
    auto compareOutside = [&](const QString &name, bool isIde) {
        const QString saved = GameFiles::resolve(copy.path(), name.trimmed());
        if (checked.contains(saved) || !QFile::exists(saved)) return true;
        checked.insert(saved);
        QFile a(source + saved.mid(copy.path().size())), b(saved);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
        const QByteArray original = a.readAll(), now = b.readAll();
        // Only these blocks may be rewritten by a save; every other line must match byte for byte.
        const QList<QByteArray> owned =
            isIde ? QList<QByteArray>{"objs", "tobj"} : QList<QByteArray>{"inst"};
        const QList<QByteArray> &keywords = isIde ? ideKeywords : iplKeywords;
        if (outsideLines(original, owned, keywords) != outsideLines(now, owned, keywords)) {
            qWarning() << "lines outside the owned blocks changed in" << saved;
            return false;
        }
        return true;
    };
    for (const auto &ide : first.ides)
        QVERIFY(compareOutside(ide->name, true));
    for (const auto &ipl : first.ipls)
        QVERIFY(compareOutside(ipl->name, false));
    qInfo("%s: %d IDE and %d IPL entries, %d files compared, %d definitions, %d placements",
          qPrintable(folder), int(first.ides.size()), int(first.ipls.size()), int(checked.size()),
          definitions, placements);
}

void TestRealFiles::minimalSaves_data()
{
    roundTrip_data();
}

// Every IDE and IPL file under a folder, relative to it, in a stable order.
static QStringList filesUnder(const QString &folder, const QString &suffix)
{
    // path.mid(folder.size() + 1) drops the folder and its separator; the suffix match ignores
    // case and the sort gives a stable order.
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            found << path.mid(folder.size() + 1);
    }
    found.sort();
    return found;
}

static QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so it compares equal to another
    // missing file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The one line and the one field in which `after` differs from `before`; false when anything
// else differs (another line, another field, a line more or less, a line ending).
static bool oneFieldChanged(const QByteArray &before, const QByteArray &after, int &line,
                            int &field, QByteArray &was, QByteArray &now)
{
    const QList<QByteArray> a = before.split('\n'), b = after.split('\n');
    // Lines are split on '\n' only, so a carriage return stays part of its line, and a changed
    // line ending counts as a changed line.
    if (a.size() != b.size()) return false;
    line = -1;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        // A second differing line fails at once, and line holds the first.
        if (line >= 0) return false;
        line = i;
    }
    // No differing line also fails, so an edit that never reached the disk is caught.
    if (line < 0) return false;
    // Fields are split on commas; a line whose field count changed is rejected.
    const QList<QByteArray> fa = a[line].split(','), fb = b[line].split(',');
    if (fa.size() != fb.size()) return false;
    field = -1;
    for (int i = 0; i < fa.size(); ++i) {
        if (fa[i] == fb[i]) continue;
        if (field >= 0) return false;
        field = i;
        was = fa[i];
        now = fb[i];
    }
    // The field keeps the spacing it had.
    auto lead = [](const QByteArray &f) { return f.left(f.size() - f.trimmed().size()); };
    // lead is a field's leading whitespace: " 300" to " 301" passes, while " 300" to "301" fails.
    // A field that was blank before is exempt.
    return field >= 0 && (was.trimmed().isEmpty() || lead(was) == lead(now));
}

void TestRealFiles::minimalSaves()
{
    QFETCH(QString, folder);
    QFETCH(int, game);
    const QString source = realDataPath(folder);
    if (source.isEmpty() || !QDir(source).exists()) QSKIP("real game files are not here");

    // Every IDE and IPL file of the folder listed once, after the list's own archive lines.
    TempGame copy;
    QVERIFY(copyTextFiles(source, copy.path()) > 0);
    // The list file is gta.dat for game 3 and gta_vc.dat otherwise, and is rewritten below.
    const QString listPath = copy.file(game == 3 ? "data/gta.dat" : "data/gta_vc.dat");
    QByteArray list;
    // Only IMG lines without a '#' are kept from the list, so the rebuilt list names every IDE and
    // IPL file on disk exactly once.
    for (const QByteArray &line : readAll(listPath).split('\n'))
        if (line.contains("IMG") && !line.contains('#')) list += line + "\n";
    const QStringList ideNames = filesUnder(copy.path(), "ide");
    const QStringList iplNames = filesUnder(copy.path(), "ipl");
    // Names in the list use backslashes, as the list file's own entries do.
    for (const QString &name : ideNames)
        list += "IDE " + QString(name).replace('/', '\\').toLatin1() + "\n";
    for (const QString &name : iplNames)
        list += "IPL " + QString(name).replace('/', '\\').toLatin1() + "\n";
    QFile out(listPath);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(list);
    out.close();

    QMap<QString, QByteArray> original;
    for (const QStringList *names : {&ideNames, &iplNames})
        for (const QString &name : *names)
            original.insert(name, readAll(copy.file(name)));

    CGameData data(copy.path(), game);
    {
        StderrCapture err;
        QVERIFY(data.load());
    }
    // Each listed file must load once, so the registry's counts equal the files found on disk.
    QCOMPARE(int(data.ides.size()), ideNames.size());
    QCOMPARE(int(data.ipls.size()), iplNames.size());

    // Saved untouched, twice: every file comes back byte for byte.
    for (int round = 0; round < 2; ++round) {
        // Setting modified forces saveAll to write every file, so an untouched write must
        // reproduce the bytes it read; the second round writes the first round's output again.
        for (const auto &ide : data.ides)
            ide->modified = true;
        for (const auto &ipl : data.ipls)
            ipl->modified = true;
        QVERIFY(data.saveAll());
        int differing = 0;
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            if (readAll(copy.file(it.key())) == it.value()) continue;
            qWarning() << "changed by an untouched save:" << it.key();
            ++differing;
        }
        QCOMPARE(differing, 0);
    }
    // The list file must come out of the saves unchanged.
    QCOMPARE(readAll(listPath), list);

    // One placement moved 1 along x in every IPL file, one draw distance raised by 1 in every
    // IDE file, then the registry's save: exactly that field of that line changes.
    struct TEdit
    {
        QString name;
        int field;
        double value;
    };
    QList<TEdit> edits;
    for (const auto &ipl : data.ipls) {
        for (TIPLInstance &p : ipl->instances) {
            // Only text placements (binary == 0) are edited, and only the first of each file
            // because of the break.
            if (p.binary != 0) continue;
            p.x += 1;
            ipl->markMoved(p);
            // The file's index comes from the element's address within data.ipls, which assumes
            // that container keeps the order of iplNames. The expected field is 2 for game 1 and 3
            // otherwise, and the value is kept at float precision.
            edits.append({iplNames.at(int(&ipl - &data.ipls.front())), game == 1 ? 2 : 3,
                          double(float(p.x))});
            break;
        }
    }
    for (size_t i = 0; i < data.ides.size(); ++i) {
        CIDEFile &ide = *data.ides[i];
        if (ide.objects.isEmpty()) continue;
        TIDEObject &o = ide.objects[0];
        // The qint16 cast wraps a draw distance of 32767 to -32768 rather than overflowing.
        o.drawDistance = qint16(o.drawDistance + 1);
        ide.modified = true;
        // For game 3 a line with at least 5 commas, or 7 when timed, carries one more field before
        // the distance, so the distance is field 4 rather than 3; other games always use 4.
        const bool counted = game != 3 || o.sourceLine.count(',') >= (o.sourceTimed ? 7 : 5);
        edits.append({ideNames.at(int(i)), counted ? 4 : 3, double(o.drawDistance)});
    }
    QVERIFY(data.saveAll());
    QSet<QString> edited;
    // Each edited file must differ from its original in exactly one field, at the expected index,
    // holding the new value when both are compared as float.
    for (const TEdit &e : edits) {
        edited.insert(e.name);
        int line = -1, field = -1;
        QByteArray was, now;
        QVERIFY2(oneFieldChanged(original.value(e.name), readAll(copy.file(e.name)), line, field,
                                 was, now),
                 qPrintable(e.name));
        QVERIFY2(field == e.field, qPrintable(e.name + QString(": field %1").arg(field)));
        QVERIFY2(float(now.trimmed().toDouble()) == float(e.value),
                 qPrintable(e.name + ": " + was + " -> " + now));
    }
    // Files with nothing to edit are still as they were.
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        if (!edited.contains(it.key())) QCOMPARE(readAll(copy.file(it.key())), it.value());
    qInfo("%s: %d files, %d edited by one field", qPrintable(folder), int(original.size()),
          int(edits.size()));
}

void TestRealFiles::readsBackAsHeld_data()
{
    roundTrip_data();
}

// The first record where two lists differ, for a message; empty when they are equal.
static QString firstDifference(const QStringList &read, const QStringList &held)
{
    // Past the end of the shorter list, value(i) gives an empty string, so a missing record counts
    // as a difference and is shown as "(none)".
    for (int i = 0; i < std::max(read.size(), held.size()); ++i)
        if (read.value(i) != held.value(i))
            return QStringLiteral("record %1: read %2, held %3")
                .arg(i)
                .arg(read.value(i, "(none)"), held.value(i, "(none)"));
    return QString();
}

// Every IDE and IPL file of the folder on its own: a few edits, each saved and the file read
// again; every record must read back as memory held it, in its place. Also: a draw distance
// written with a fraction reads as its whole part.
void TestRealFiles::readsBackAsHeld()
{
    QFETCH(QString, folder);
    QFETCH(int, game);
    const QString source = realDataPath(folder);
    if (source.isEmpty() || !QDir(source).exists()) QSKIP("real game files are not here");

    TempGame copy;
    QVERIFY(copyTextFiles(source, copy.path()) > 0);
    int saves = 0, fractions = 0;
    // Counts every save checked, and on a mismatch logs the file, the edit just made and the first
    // differing record.
    auto check = [&](const QString &name, const QString &edit, const QStringList &read,
                     const QStringList &held) {
        ++saves;
        const QString difference = firstDifference(read, held);
        if (difference.isEmpty()) return true;
        qWarning("%s after \"%s\": %s", qPrintable(name), qPrintable(edit), qPrintable(difference));
        return false;
    };

    for (const QString &name : filesUnder(copy.path(), "ipl")) {
        // Each call builds a fresh reader from disk, so the records of a save are compared with a
        // reading of its own output.
        auto open = [&] {
            auto file = std::make_unique<CIPLFile>(copy.path(), name, nullptr, game);
            StderrCapture err;
            file->read();
            return file;
        };
        auto file = open();
        const int n = file->instances.size();
        // With no placements only the add is tried. Otherwise the edits run in order on the same
        // in-memory file, and each is followed by a save and a fresh read.
        QStringList edits{"add 1 newbox 1.5 2.5 -3.25"};
        if (n > 0)
            edits = QStringList{QString("move %1 x 1").arg(n / 2),    "turn 0 30",
                                game == 3 ? "lod -1 0" : "scale 0 2", "copy -1",
                                "add 1 newbox 1.5 2.5 -3.25",         "remove 0"};
        for (const QString &edit : edits) {
            QVERIFY2(editPlacements(*file, edit), qPrintable(name + ": " + edit));
            QVERIFY2(file->save(), qPrintable(name));
            QVERIFY(check(name, edit, heldIPL(*open()), heldIPL(*file)));
        }
    }

    for (const QString &name : filesUnder(copy.path(), "ide")) {
        auto open = [&] {
            auto file = std::make_unique<CIDEFile>(copy.path(), name, nullptr, game, nullptr);
            file->read();
            return file;
        };
        auto file = open();
        QVector<QStringView> fields;
        // A draw distance written with a '.' must load as that value cut toward zero by the qint16
        // cast, so "299.9" reads as 299.
        for (const TIDEObject &o : file->objects) {
            GameText::splitFields(o.sourceLine, fields);
            const bool counted = game != 3 || o.sourceLine.count(',') >= (o.sourceTimed ? 7 : 5);
            const QString distance = fields.value(counted ? 4 : 3).trimmed().toString();
            if (!distance.contains('.')) continue;
            ++fractions;
            QVERIFY2(o.drawDistance == qint16(distance.toDouble()),
                     qPrintable(name + ": " + o.sourceLine));
        }
        const int n = file->objects.size();
        // As with placements, an empty file gets only the add; the first edit raises the middle
        // object's distance by 1.
        QStringList edits{"add 19999"};
        if (n > 0)
            edits = QStringList{
                QString("distance %1 %2").arg(n / 2).arg(file->objects[n / 2].drawDistance + 1),
                "flags 0 4",
                "hours -1 5 6",
                game == 3 ? "txd 0 newtxd" : "count 0 2",
                "add 19999",
                "remove 0"};
        for (const QString &edit : edits) {
            QVERIFY2(editDefinitions(*file, edit), qPrintable(name + ": " + edit));
            QVERIFY2(file->save(), qPrintable(name));
            QVERIFY(check(name, edit, heldIDE(*open()), heldIDE(*file)));
        }
    }
    qInfo("%s: %d saves read back as held; %d draw distances with a fraction", qPrintable(folder),
          saves, fractions);
}

// The shipped San Andreas list names special14.IDE twice: one file, listed once, whose edits
// made through either listing all reach the disk.
void TestRealFiles::fileNamedTwice()
{
    const QString source = realDataPath("sa");
    if (source.isEmpty() || !QDir(source).exists()) QSKIP("real game files are not here");
    TempGame copy;
    QVERIFY(copyTextFiles(source, copy.path()) > 0);
    const QString listed = "DATA\\MAPS\\isla1\\special14.IDE";
    // A precondition: the copied list must name the file exactly twice, or the test would prove
    // nothing.
    QCOMPARE(readAll(copy.file("data/gta.dat")).count(("IDE " + listed + "\n").toLatin1()),
             qsizetype(2));

    CGameData data(copy.path(), 3);
    {
        StderrCapture err;
        QVERIFY(data.load());
    }
    QList<CIDEFile *> named;
    for (const auto &ide : data.ides)
        if (ide->name == listed) named << ide.get();
    QVERIFY(!named.isEmpty());
    // A new definition through the first listing, another through the last.
    for (int k = 0; k < 2; ++k) {
        // One edit goes through the first entry with that name and another through the last; when
        // the registry keeps only one, both are the same object.
        CIDEFile *file = k == 0 ? named.first() : named.last();
        file->addObject(20000 + k);
        file->objects.last().model = k == 0 ? "first" : "last";
        file->modified = true;
    }
    QVERIFY(data.saveAll());

    CGameData again(copy.path(), 3);
    {
        StderrCapture err;
        QVERIFY(again.load());
    }
    // A fresh load must find both new models, in the order they were added, in the one file.
    CIDEFile *reread = again.findIDE(listed);
    QVERIFY(reread);
    QStringList models;
    for (const TIDEObject &o : reread->objects)
        models << o.model;
    QCOMPARE(models, QStringList({"first", "last"}));
    // The registry held a single entry for the file named twice.
    QCOMPARE(named.size(), 1);
}

TOLVANE_TEST_MAIN(TestRealFiles)
#include "tst_realfiles.moc"
