// Creating, deleting and saving the registry's files and its data list.
#include "datalist.h"
#include "gamedata.h"
#include "gamefiles.h"
#include "idefile.h"
#include "iplfile.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

namespace {

QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
}

void diag(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

template <typename Files>
static bool liveFileNamed(const QString &folder, const Files &files, const QString &name)
{
    // The disk ignores case, so two names that differ only in case are one file; so are two
    // spellings of one path.
    const QString wanted = slashed(name);
    const QString key = GameFiles::identity(folder, name);
    return std::any_of(files.begin(), files.end(), [&](const auto &f) {
        return !f->deleted && (slashed(f->name).compare(wanted, Qt::CaseInsensitive) == 0 ||
                               GameFiles::identity(folder, f->name) == key);
    });
}

// The data list without any line of that kind that names `name`'s file: a file the list names
// twice is one file, and once it is gone from the disk neither line may stay.
QString CGameData::withoutFileLines(const QString &kind, const QString &name) const
{
    const QString key = GameFiles::identity(folder, name);
    return DataList::dropFileLines(dataListText, kind, [&](const QString &line) {
        return GameFiles::identity(folder, line) == key;
    });
}

// The first file of that exact name that the user has not deleted.
template <typename Files>
static auto firstLive(const Files &files, const QString &name) -> decltype(files.front().get())
{
    for (const auto &f : files)
        if (f->name == name && !f->deleted) return f.get();
    return nullptr;
}

bool CGameData::acceptNewFile(const QString &path, bool live)
{
    if (live) {
        diag(QStringLiteral("%1 is already a file of this installation").arg(path));
        return false;
    }
    if (!GameFiles::isInside(folder, GameFiles::resolve(folder, slashed(path)))) {
        diag(QStringLiteral("Refusing to create %1: it lies outside the game folder").arg(path));
        return false;
    }
    return true;
}

void CGameData::editDataList(const QString &text)
{
    dataListText = text;
    dataListChanged = true;
}

bool CGameData::newIDE(const QString &path)
{
    QString p = path;
    p.replace(QStringLiteral(".ide"), QStringLiteral(".IDE"));
    p.replace(QStringLiteral("data/maps"), QStringLiteral("DATA/MAPS"));
    if (!acceptNewFile(p, liveFileNamed(folder, ides, p))) return false;
    auto ide = std::make_unique<CIDEFile>(folder, p, archives, game, mapCache);
    // A file that cannot be made is not listed: the data list would name a file that is not there.
    if (!ide->writeEmpty()) {
        diag(QStringLiteral("Could not create %1").arg(p));
        return false;
    }
    ide->modified = true;
    addIDE(std::move(ide));
    editDataList(
        DataList::insertFile(dataListText, QStringLiteral("IDE "), QStringLiteral(".IDE"), p));
    return true;
}

bool CGameData::newIPL(const QString &path)
{
    QString p = path;
    p.replace(QStringLiteral(".ipl"), QStringLiteral(".IPL"));
    p.replace(QStringLiteral("data/maps"), QStringLiteral("DATA/MAPS"));
    if (!acceptNewFile(p, liveFileNamed(folder, ipls, p))) return false;
    // Above every uid given so far; the file that had the highest range stops below it.
    const qint32 base = freshUidBase();
    auto ipl = std::make_unique<CIPLFile>(folder, p, archives, game);
    ipl->uidBase = base;
    ipl->nextUid = base;
    if (!ipl->writeEmpty()) {
        diag(QStringLiteral("Could not create %1").arg(p));
        return false;
    }
    ipl->modified = true;
    addIPL(std::move(ipl));
    editDataList(
        DataList::insertFile(dataListText, QStringLiteral("IPL "), QStringLiteral(".IPL"), p));
    return true;
}

bool CGameData::deleteIPL(const QString &name)
{
    return deleteIPL(firstLive(ipls, name));
}

bool CGameData::deleteIPL(CIPLFile *file)
{
    if (!file || file->deleted) return false;
    file->deleted = true;
    file->visible = false;
    editDataList(withoutFileLines(QStringLiteral("IPL "), file->name));
    return true;
}

bool CGameData::deleteIDE(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return deleteIDE(firstLive(ides, n));
}

bool CGameData::deleteIDE(CIDEFile *file)
{
    if (!file || file->deleted) return false;
    file->deleted = true;
    std::fprintf(stderr, "%s\n", file->name.toLocal8Bit().constData());
    editDataList(withoutFileLines(QStringLiteral("IDE "), file->name));
    return true;
}

template <typename Files, typename Removed>
static void saveFiles(const QString &folder, Files &files, Removed &removed, QStringList &failures)
{
    for (const auto &f : files) {
        // A deleted file is never written again: its removal is all there is to save.
        if (f->deleted) f->modified = false;
        if (f->modified) {
            if (f->save())
                f->modified = false;
            else
                failures << f->name;
        }
        // Removed once, and not at all when a live file has taken the name: the disk now holds
        // that file.
        if (f->deleted && !removed.contains(f.get())) {
            if (liveFileNamed(folder, files, f->name) ||
                GameFiles::removeFile(folder, slashed(f->name)))
                removed.insert(f.get());
            else
                failures << f->name;
        }
    }
}

bool CGameData::saveAll()
{
    saveFailures.clear();
    if (dataListChanged) {
        const QString relative = DataList::relativePath(game);
        QByteArray bytes = dataListText.toLatin1();
        QFile old(GameFiles::resolve(folder, relative));
        if (old.open(QIODevice::ReadOnly) && old.readAll().contains("\r\n"))
            bytes.replace("\n", "\r\n");
        old.close();
        if (GameFiles::writeFile(folder, relative, bytes))
            dataListChanged = false;
        else
            saveFailures << relative;
    }
    saveFiles(folder, ipls, m_removedIpls, saveFailures);
    saveFiles(folder, ides, m_removedIdes, saveFailures);
    return saveFailures.isEmpty();
}
