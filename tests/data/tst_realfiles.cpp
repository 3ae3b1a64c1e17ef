#include "gamedata.h"
#include "gamefiles.h"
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
        if (suffix != "ide" && suffix != "ipl" && suffix != "dat" && suffix != "zon") continue;
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (QFile::copy(path, target)) ++copied;
    }
    return copied;
}

// The lines outside the blocks of `owned`, each with its line ending, without the empty lines
// at the end (a save adds some).
static QList<QByteArray> outsideLines(const QByteArray &bytes, const QList<QByteArray> &owned,
                                      const QList<QByteArray> &keywords)
{
    QList<QByteArray> lines = bytes.split('\n');
    QList<QByteArray> out;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray bare = lines[i];
        if (bare.endsWith('\r')) bare.chop(1);
        if (!owned.contains(bare)) {
            out << lines[i];
            continue;
        }
        int j = i + 1;
        for (; j < lines.size(); ++j) {
            QByteArray l = lines[j];
            if (l.endsWith('\r')) l.chop(1);
            if (l == "end") break;
            if (l != bare && keywords.contains(l)) {
                --j;
                break;
            }
        }
        i = j;
    }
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
    for (const auto &ipl : first.ipls)
        if (QFile::exists(ipl->path())) QVERIFY2(ipl->save(), qPrintable(ipl->name));

    CGameData second(copy.path(), game);
    QVERIFY(second.load());
    QCOMPARE(second.ides.size(), first.ides.size());
    QCOMPARE(second.ipls.size(), first.ipls.size());
    for (const auto &ide : second.ides)
        QCOMPARE(dumpIDE(*ide), before.value(ide->name));
    for (const auto &ipl : second.ipls)
        QCOMPARE(dumpIPL(*ipl), before.value(ipl->name));

    const QList<QByteArray> ideKeywords = {"objs", "tobj", "path", "2dfx", "anim", "weap",
                                           "hier", "cars", "peds", "txdp", "tanm"};
    const QList<QByteArray> iplKeywords = {"inst", "cull", "pick", "path", "grge", "enex", "jump",
                                           "tcyc", "auzo", "mult", "occl", "zone", "cars"};
    QSet<QString> checked;
    auto compareOutside = [&](const QString &name, bool isIde) {
        const QString saved = GameFiles::resolve(copy.path(), name.trimmed());
        if (checked.contains(saved) || !QFile::exists(saved)) return true;
        checked.insert(saved);
        QFile a(source + saved.mid(copy.path().size())), b(saved);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) return false;
        const QByteArray original = a.readAll(), now = b.readAll();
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

TOLVANE_TEST_MAIN(TestRealFiles)
#include "tst_realfiles.moc"
