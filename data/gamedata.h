#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class CIDEFile;
class CIPLFile;
class CIMGArchive;
class CTXDCache;
struct TIDEObject;

// The game data of one run: files, archives and the map's texture cache.
class CGameData
{
public:
    CGameData(const QString &folder, int game);
    ~CGameData();
    CGameData(const CGameData &) = delete;
    CGameData &operator=(const CGameData &) = delete;

    bool load();

    CIPLFile *findIPL(const QString &name) const;
    CIDEFile *findIDE(const QString &name) const;
    CIPLFile *findIPLByUid(int uid) const;
    TIDEObject *findObject(int id) const;
    // The first file the user has not deleted that defines `id`: what the user may open or
    // place. A deleted file's definitions go from the game with the next save.
    CIDEFile *findIDEById(int id) const;

    // Takes an IDE file into `ides`. Every IDE file enters the registry this way, so that
    // removing one of its definitions re-links the placements that pointed at it.
    CIDEFile *addIDE(std::unique_ptr<CIDEFile> ide);
    // Takes an IPL file into `ipls`, its uids above those of every file before it. Every IPL
    // file enters the registry this way, so that no uid is given twice.
    CIPLFile *addIPL(std::unique_ptr<CIPLFile> ipl);
    // Every placement linked to `removed` (already out of its file) is linked again by its id:
    // to the first definition that still has it, in registry order, or to none.
    void relinkPlacements(const TIDEObject *removed);

    // The map's refresh, around the loading of what it draws. The first sets aside every
    // loaded model and every definition's dictionary, as if they were unloaded; loading
    // them again takes them back unread (compiled again only when their light, flags or
    // textures changed), and the second releases what was not taken back. So the cache and the
    // lists end as after unloading everything and loading afresh.
    void beginMapRefresh();
    void endMapRefresh();
    // The same refresh without its dialogs, for the map view once definitions went: the
    // visible files' placements are worked out again for the distance and hour they were last
    // drawn for, and their models loaded at `light` as the refresh loads them. False, doing
    // nothing, while a refresh is under way: that one ends as this would.
    bool refreshMapModels(int light);
    // What the map draws its models with: the main window's "Show Textures" and "Show Alpha".
    // Every definition takes it, one made after the last refresh as well.
    void setMapDisplay(bool textures, bool alpha);
    bool mapTextures = true;
    bool mapAlpha = true;

    // Creating and deleting files edits the data-list text; saveAll writes everything.
    bool newIDE(const QString &path);
    bool newIPL(const QString &path);
    bool deleteIDE(const QString &name);
    bool deleteIPL(const QString &name);
    // The file itself, for a panel that knows which one its row stands for: names may repeat.
    // False when it is marked deleted already.
    bool deleteIDE(CIDEFile *file);
    bool deleteIPL(CIPLFile *file);
    // False when something could not be written; saveFailures then names it, and its
    // modified mark stays.
    bool saveAll();
    QStringList saveFailures;

    // The map view's part when a definition goes: its model's lists live in the map's GL
    // context, which `makeMapCurrent` makes current; `mapDefinitionRemoved` is told after they
    // went, so that the map draws again what a fresh load would, and stops calling list names
    // that may be handed out again. Unset without a map view.
    std::function<void()> makeMapCurrent;
    std::function<void()> mapDefinitionRemoved;

    // Files are never removed during a run, so their addresses stay valid.
    std::vector<std::unique_ptr<CIPLFile>> ipls;
    std::vector<std::unique_ptr<CIDEFile>> ides;
    QVector<CIMGArchive *> *archives = nullptr;
    quint8 game = 0;
    bool dataListChanged = false;
    CTXDCache *mapCache = nullptr;
    QString folder;
    QString dataListText;
    // The IDs the game gives to models before it reads the data list: those of the IDE files
    // that "data/default.dat" names (or "data/default.ide" without it), and for San Andreas
    // "data/vehicles.ide" and "data/peds.ide". Each with its model and the file, as named.
    struct TGameId
    {
        QString model;
        QString file;
    };
    QHash<quint32, TGameId> gameIds;
    // Whether the game gives `id` to a model other than `definition`'s (null for none): another
    // definition, a line of another section of the data list's IDE files, or the game's own
    // lists; `holder` then names it (`"tree" in DATA\MAPS\B.IDE`). The ID a definition came
    // with stays its own beside the others that came with it, so a file with a repeated ID
    // reads and saves as it stands.
    bool idHeld(quint32 id, const TIDEObject *definition, QString *holder = nullptr) const;

    // The archives the load could not open, as the game folder names them ("models/gta3.img",
    // "MODELS/BTTF.IMG"): nothing the map needs from them can be drawn.
    QStringList missingArchives;

private:
    // The first uid of a new range: 10000 above the highest range's start, and above every uid
    // any file has given.
    qint32 freshUidBase() const;
    void giveFreshUids(CIPLFile &file);
    CIPLFile *m_topUids = nullptr; // the file whose range is the highest, with no limit
    qint32 m_topUidStart = 0;
    bool acceptNewFile(const QString &path, bool live);
    void editDataList(const QString &text);
    void readGameIds();
    QString withoutFileLines(const QString &kind, const QString &name) const;
    // Frees the map's lists of a definition that has left its file and gives up its dictionary.
    void freeRemovedModel(TIDEObject &removed);
    bool m_refreshing = false; // between beginMapRefresh and endMapRefresh
    QSet<const CIPLFile *> m_removedIpls;
    QSet<const CIDEFile *> m_removedIdes;
};
