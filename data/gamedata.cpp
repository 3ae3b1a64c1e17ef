#include "gamedata.h"

#include "datalist.h"
#include "gamefiles.h"
#include "gametext.h"
#include "idefile.h"
#include "imgarchive.h"
#include "iplfile.h"
#include "progressdialog.h"
#include "txdcache.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <limits>

CGameData::CGameData(const QString &folder, int game) : game(quint8(game)), folder(folder) {}

CGameData::~CGameData()
{
    delete mapCache;
    if (archives) qDeleteAll(*archives);
    delete archives;
}

void CGameData::readGameIds()
{
    gameIds.clear();
    QStringList names;
    QByteArray bytes;
    const QString list = GameFiles::resolve(folder, QStringLiteral("data/default.dat"));
    if (QFileInfo(list).isFile() && GameText::readFile(list, bytes)) {
        // The lines are views into the text: it must outlive the loop.
        const QString text = GameText::readerText(bytes);
        for (QStringView line : GameText::splitLines(text)) {
            line = line.trimmed();
            if (line.startsWith(QLatin1Char('#')) || !line.startsWith(QLatin1String("IDE")) ||
                line.size() < 4 || !line.at(3).isSpace())
                continue;
            names << line.mid(4).trimmed().toString();
        }
    } else {
        names << QStringLiteral("DATA\\DEFAULT.IDE");
    }
    if (game == 3)
        names << QStringLiteral("DATA\\VEHICLES.IDE") << QStringLiteral("DATA\\PEDS.IDE");
    QSet<QString> read;
    for (const QString &name : names) {
        QString relative = name;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString key = GameFiles::identity(folder, relative);
        if (read.contains(key)) continue;
        read.insert(key);
        const QString path = GameFiles::resolve(folder, relative);
        if (!QFileInfo(path).isFile() || !GameText::readFile(path, bytes)) continue;
        // The first line to give an ID is the one the game keeps.
        for (const TIDEHeldId &held : CIDEFile::heldIds(GameText::readerText(bytes), true))
            if (!gameIds.contains(held.id)) gameIds.insert(held.id, {held.model, name});
    }
}

bool CGameData::idHeld(quint32 id, const TIDEObject *definition, QString *holder) const
{
    // Held as its file came: what its file and the game's lists also give stays its own.
    const bool cameWith = definition && definition->cameWith(id);
    auto held = [&](const QString &model, const QString &file) {
        if (holder) *holder = QStringLiteral("\"%1\" in %2").arg(model, file);
        return true;
    };
    for (const auto &ide : ides) {
        if (ide->deleted) continue;
        for (const TIDEObject &other : ide->objects) {
            if (&other == definition || other.id != id) continue;
            // Two that came with it share it while both hold it as they came.
            if (cameWith && other.cameWith(id)) continue;
            return held(other.model, ide->name);
        }
        if (cameWith) continue;
        for (const TIDEHeldId &other : ide->otherIds)
            if (other.id == id) return held(other.model, ide->name);
    }
    const auto it = gameIds.constFind(id);
    if (it != gameIds.constEnd() && !cameWith) return held(it->model, it->file);
    return false;
}

bool CGameData::load()
{
    archives = new QVector<CIMGArchive *>;
    missingArchives.clear();
    // An archive that cannot be opened is left out; the user is told which it was.
    auto openArchive = [this](const QString &path, const QString &name) {
        const int before = archives->size();
        addArchive(*archives, path);
        if (archives->size() == before && !missingArchives.contains(name, Qt::CaseInsensitive))
            missingArchives << name;
    };
    openArchive(folder + QStringLiteral("/models/gta3"), QStringLiteral("models/gta3.img"));
    mapCache = new CTXDCache(folder, archives);
    if (game == 3) {
        openArchive(folder + QStringLiteral("/models/gta_int"),
                    QStringLiteral("models/gta_int.img"));
        openArchive(folder + QStringLiteral("/models/player"), QStringLiteral("models/player.img"));
    }

    QFile file(GameFiles::resolve(folder, DataList::relativePath(game)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
                        QStringLiteral("Could not find gta3.dat file"), QMessageBox::Ok);
        box.exec();
        return false;
    }
    dataListText = QString::fromLatin1(file.readAll());
    file.close();
    const QStringList lines = dataListText.split(QLatin1Char('\n'));
    auto usable = [](const QString &line) { return !line.contains(QLatin1Char('#')); };

    // Archives come from "IMG" lines and, as GTA III and Vice City name their extra ones,
    // from "CDIMAGE" lines, in the data list's order.
    const QString cdImage = QStringLiteral("CDIMAGE ");
    for (const QString &line : lines) {
        if (!usable(line)) continue;
        const bool cd = line.trimmed().startsWith(cdImage);
        if (!cd && !line.contains(QLatin1String("IMG "))) continue;
        QString rest = cd ? line.trimmed().mid(cdImage.size()).trimmed() : line;
        rest.remove(QStringLiteral("IMG "));
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString name = rest.trimmed().isEmpty() ? line.trimmed() : rest.trimmed();
        rest.remove(QStringLiteral(".img"));
        rest.remove(QStringLiteral(".IMG"));
        const QString path = folder + QLatin1Char('/') + rest;
        openArchive(path, name);
        std::fprintf(stderr, "%s\n", path.toLocal8Bit().constData());
    }

    ProgressDialog progress;
    progress.setLabelText(QStringLiteral("Reading IDE Files..."));
    progress.setMinimum(0);
    progress.setMaximum(lines.size());
    progress.show();
    QCoreApplication::processEvents();

    auto announce = [&](int number, const QString &line) {
        progress.setValue(number);
        progress.setLabelText(line);
        QCoreApplication::processEvents();
    };

    // A file the list names twice is read once, and both lines stand for that one file: two
    // copies of it would each save over the other's edits.
    QSet<QString> namedBefore;
    auto namedAgain = [&](const QString &line, const QString &name) {
        const QString key = GameFiles::identity(folder, name);
        if (!namedBefore.contains(key)) {
            namedBefore.insert(key);
            return false;
        }
        std::fprintf(stderr, "%s: named before in the data list, read once\n",
                     line.toLocal8Bit().constData());
        return true;
    };

    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!usable(line) || !line.contains(QLatin1String("IDE "))) continue;
        announce(i, line);
        QString name = line;
        name.remove(QStringLiteral("IDE "));
        if (namedAgain(line, name)) continue;
        auto ide = std::make_unique<CIDEFile>(folder, name, archives, game, mapCache);
        ide->read();
        addIDE(std::move(ide));
    }
    std::fputs("Read IDE's\n", stderr);
    namedBefore.clear();
    readGameIds();

    // The first definition of each id in registry order, so linking stays linear.
    QHash<quint32, TIDEObject *> firstById;
    for (const auto &ide : ides)
        for (TIDEObject &object : ide->objects)
            if (!firstById.contains(object.id)) firstById.insert(object.id, &object);

    int counter = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (!usable(line) || line.size() <= 4 || line.contains(QLatin1String(".ZON")) ||
            !line.contains(QLatin1String("IPL ")))
            continue;
        announce(i, line);
        QString name = line;
        name.remove(QStringLiteral("IPL "));
        if (namedAgain(line, name)) continue;
        auto ipl = std::make_unique<CIPLFile>(folder, name, archives, game);
        ipl->uidBase = counter;
        ipl->read();
        counter = ipl->nextUid;
        for (TIPLInstance &p : ipl->instances) {
            p.definition = firstById.value(p.id, nullptr);
            if (p.definition) p.model = p.definition->model;
        }
        addIPL(std::move(ipl));
        counter += 10000;
    }
    progress.close();
    return true;
}

CIPLFile *CGameData::findIPL(const QString &name) const
{
    for (const auto &ipl : ipls)
        if (ipl->name == name) return ipl.get();
    return nullptr;
}

CIDEFile *CGameData::findIDE(const QString &name) const
{
    for (const auto &ide : ides)
        if (ide->name == name) return ide.get();
    return nullptr;
}

CIPLFile *CGameData::findIPLByUid(int uid) const
{
    for (const auto &ipl : ipls)
        if (ipl->indexOfUid(uid) >= 0) return ipl.get();
    return nullptr;
}

TIDEObject *CGameData::findObject(int id) const
{
    for (const auto &ide : ides) {
        const int index = ide->indexOf(id);
        if (index >= 0) return &ide->objects[index];
    }
    return nullptr;
}

CIDEFile *CGameData::findIDEById(int id) const
{
    for (const auto &ide : ides)
        if (!ide->deleted && ide->indexOf(id) >= 0) return ide.get();
    return nullptr;
}

CIPLFile *CGameData::addIPL(std::unique_ptr<CIPLFile> ipl)
{
    // Files take their numbers in rising order: the one before stops where this one begins,
    // and this one runs on until a later range begins above it.
    if (m_topUids) m_topUids->uidLimit = std::max(ipl->uidBase, m_topUids->nextUid);
    ipl->uidLimit = std::numeric_limits<qint32>::max();
    ipl->onUidsUsedUp = [this](CIPLFile &file) { giveFreshUids(file); };
    m_topUids = ipl.get();
    m_topUidStart = ipl->uidBase;
    ipls.push_back(std::move(ipl));
    return ipls.back().get();
}

qint32 CGameData::freshUidBase() const
{
    qint32 base = m_topUids ? m_topUidStart + 10000 : 10000;
    for (const auto &ipl : ipls)
        base = std::max(base, ipl->nextUid);
    return base;
}

void CGameData::giveFreshUids(CIPLFile &file)
{
    // A file whose numbers ran into the next file's goes on above every uid given so far.
    const qint32 base = freshUidBase();
    if (m_topUids && m_topUids != &file) m_topUids->uidLimit = base;
    file.nextUid = base;
    file.uidLimit = std::numeric_limits<qint32>::max();
    m_topUids = &file;
    m_topUidStart = base;
}

CIDEFile *CGameData::addIDE(std::unique_ptr<CIDEFile> ide)
{
    ide->onRemoved = [this](TIDEObject *removed) {
        relinkPlacements(removed);
        freeRemovedModel(*removed);
    };
    ide->onAdded = [this](TIDEObject &added) {
        added.showTextures = mapTextures;
        added.showAlpha = mapAlpha;
    };
    ides.push_back(std::move(ide));
    return ides.back().get();
}

void CGameData::setMapDisplay(bool textures, bool alpha)
{
    mapTextures = textures;
    mapAlpha = alpha;
    for (const auto &ide : ides) {
        for (TIDEObject &def : ide->objects) {
            def.showTextures = textures;
            def.showAlpha = alpha;
        }
    }
}

void CGameData::relinkPlacements(const TIDEObject *removed)
{
    QHash<quint32, TIDEObject *> found;
    for (const auto &ipl : ipls) {
        for (TIPLInstance &p : ipl->instances) {
            if (p.definition != removed) continue;
            auto it = found.constFind(p.id);
            if (it == found.constEnd()) it = found.insert(p.id, findObject(int(p.id)));
            p.definition = it.value();
        }
    }
}

void CGameData::freeRemovedModel(TIDEObject &removed)
{
    // Its dictionary may hold the first texture of a name that other drawn models bind, so it
    // is not unloaded here: the refresh the map view runs next compiles them again without it.
    // A model that could not be read asked for its dictionary all the same.
    if (removed.cache && !removed.requestedTxd.isEmpty())
        removed.cache->abandonRequest(removed.requestedTxd);
    removed.requestedTxd.clear();
    // An editor may have cleared `loaded` while the model still holds its lists.
    if (removed.dff.loaded) {
        if (makeMapCurrent) makeMapCurrent();
        // Without a current context the lists cannot be named; the tree goes with the record.
        if (QOpenGLContext::currentContext()) removed.dff.release();
    }
    // Its placements may have passed to a later definition of the id, drawn or not.
    if (mapDefinitionRemoved) mapDefinitionRemoved();
}
