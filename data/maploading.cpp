// Which placements the map draws, and loading the models and lights they need.
#include "dffmodel.h"
#include "gamedata.h"
#include "idefile.h"
#include "iplfile.h"
#include "progressdialog.h"
#include "txdcache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <cstdio>
#include <cstdlib>

static bool onAtHour(int on, int off, int h)
{
    return (on == 0 && off == 0) || (on < off && on <= h && h < off) || (on == off && h == on) ||
           (off < on && (h < off || (on <= h && h <= 23)));
}

void CIPLFile::computeVisibility(int distanceMode, int hour)
{
    drawnMode = distanceMode;
    drawnHour = hour;
    const int m = distanceMode;
    // Which placements are the LOD of another: built once, not searched per placement.
    QSet<int> lodTargets;
    if (game == 3 && m <= 300) {
        for (int i = 0; i < instances.size(); ++i)
            lodTargets.insert(instances[i].lod);
    }
    for (int i = 0; i < instances.size(); ++i) {
        TIPLInstance *inst = &instances[i];
        const TIDEObject *def = inst->definition;
        if (!def) continue;
        const int d = def->drawDistance;
        bool drawn;
        if (m <= 300)
            drawn = d >= 0 && d <= 300;
        else if (m < 3000)
            drawn = d >= 300 && d <= m;
        else
            drawn = d >= 300;
        if ((game == 1 || game == 2) && d >= 300 && !def->isLod) drawn = true;
        if (game == 3 && m <= 300 && !drawn) drawn = !lodTargets.contains(i);
        if (drawn) drawn = onAtHour(def->timeOn, def->timeOff, hour);
        inst->drawn = drawn ? 1 : 0;
    }
}

void CIPLFile::unloadModels()
{
    for (int i = 0; i < instances.size(); ++i) {
        if (TIDEObject *def = instances[i].definition) CIDEFile::unloadModel(*def);
    }
}

void CIPLFile::loadVisible(int light)
{
    ProgressDialog progress;
    progress.setLabelText(QStringLiteral("Reading ") + name);
    progress.setMinimum(0);
    progress.setMaximum(instances.size());
    progress.show();
    // The dialogs repaint every 50 placements, but at most five times a second over all the
    // files of a refresh: a repaint costs about as much as loading fifty models, and the
    // models kept from the last refresh go by far faster than that.
    static QElapsedTimer sinceEvents;
    for (int j = 0; j < instances.size(); ++j) {
        if (j % 50 == 0 && (!sinceEvents.isValid() || sinceEvents.elapsed() >= 200)) {
            progress.setValue(j);
            // Repaint only: a click now could change the placements under this loop.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sinceEvents.start();
        }
        TIPLInstance *inst = &instances[j];
        if (inst->drawn == 1 && inst->definition) CIDEFile::loadModel(*inst->definition, light);
    }
}

// Asks the cache for the definition's dictionary and remembers the name asked for.
static void requestDictionary(TIDEObject &def)
{
    if (!def.showTextures || !def.cache) return;
    const QString name = def.txd + QStringLiteral(".txd");
    // Renamed since it last asked, with no refresh between: the old one is given up, and goes
    // with the next refresh, which compiles again whatever else binds its textures.
    if (!def.requestedTxd.isEmpty() && def.requestedTxd != name)
        def.cache->abandonRequest(def.requestedTxd);
    def.requestedTxd = name;
    def.cache->requestTXD(name);
}

bool CIDEFile::unloadModel(TIDEObject &def)
{
    // A definition the editor marked for loading afresh, or whose model is missing, still
    // holds its request.
    if (def.cache && !def.requestedTxd.isEmpty()) def.cache->unloadTXD(def.requestedTxd);
    def.requestedTxd.clear();
    if (!def.loaded) return true;
    def.dff.release();
    def.loaded = false;
    def.held = false;
    def.builtLight = -1;
    return true;
}

void CIDEFile::holdModel(TIDEObject &def, QVector<QString> &dictionaries)
{
    if (def.held) return;
    if (def.cache && !def.requestedTxd.isEmpty()) dictionaries.append(def.requestedTxd);
    def.requestedTxd.clear();
    def.held = def.loaded;
}

void CIDEFile::releaseHeldModel(TIDEObject &def)
{
    if (!def.held) return;
    def.held = false;
    def.dff.release();
    def.loaded = false;
    def.builtLight = -1;
}

static void takeDisplayFlags(TIDEObject &def)
{
    def.dff.cache = def.cache;
    def.dff.showTextures = def.showTextures;
    def.dff.showAlpha = def.showAlpha;
}

static bool sameDisplayFlags(const TIDEObject &def)
{
    return def.dff.cache == def.cache && def.dff.showTextures == def.showTextures &&
           def.dff.showAlpha == def.showAlpha;
}

static void compile(TIDEObject &def, int light)
{
    def.dff.buildLists(def.objectCount, light);
    def.builtLight = light;
    def.builtGeometry = def.objectCount;
    def.builtTextures = def.dff.textureBindings(def.objectCount);
}

bool CIDEFile::loadModel(TIDEObject &def, int light)
{
    if (def.held) {
        def.held = false;
        if (def.model == def.builtModel && def.dff.loaded) {
            // Asked for its dictionary as a fresh load would be, so that the cache ends as it
            // would; the lists stay when they would bind the same textures as compiled anew.
            requestDictionary(def);
            const bool sameFlags = sameDisplayFlags(def);
            takeDisplayFlags(def);
            if (!sameFlags || def.builtLight != light || def.builtGeometry != def.objectCount ||
                def.dff.textureBindings(def.objectCount) != def.builtTextures) {
                def.dff.deleteLists();
                compile(def, light);
            }
            return true;
        }
        def.loaded = false; // another model now: read it afresh
    }
    if (def.loaded) {
        // Every further compile for the same light and flags builds the same lists.
        if (def.builtLight == light && sameDisplayFlags(def)) return true;
        def.dff.deleteLists();
        takeDisplayFlags(def);
        compile(def, light);
        return true;
    }
    // Once told, a refresh does not look for the same missing model at every placement.
    if (def.missingReported) return true;
    requestDictionary(def);
    // An editor may have cleared `loaded` while the model still holds its tree and lists.
    def.dff.release();
    takeDisplayFlags(def);
    if (def.dff.load(def.model + QStringLiteral(".dff"))) {
        compile(def, light);
        def.loaded = true;
        def.builtModel = def.model;
    } else {
        std::fprintf(stderr, "Error with file %s.dff\n", def.model.toLocal8Bit().constData());
        def.missingReported = true;
    }
    return true;
}

bool CIDEFile::drawLights(const TIDEObject &def, GLuint coronaTexture, int hour)
{
    if (!def.lights) return true;
    const QVector<TIDELight> &lights = *def.lights;
    if (def.lightIndexesOf != lights.size() || def.lightIndexesId != def.id) {
        def.lightIndexes.clear();
        for (int i = 0; i < lights.size(); ++i)
            if (qint64(lights[i].id) == qint64(def.id)) def.lightIndexes.append(i);
        def.lightIndexesOf = lights.size();
        def.lightIndexesId = def.id;
    }
    for (int i : def.lightIndexes)
        drawLight(lights[i], coronaTexture, hour);
    return true;
}

bool CIDEFile::drawLight(TIDELight light, GLuint coronaTexture, int hour)
{
    const int type = light.flashType;
    bool on;
    if (type == 12)
        on = true;
    else if (type <= 11)
        on = type % 2 == 0 ? hour <= 20 : hour >= 20;
    else
        on = false;
    if (!on) return false;

    glPushMatrix();
    glTranslatef(light.x, light.y, light.z);
    if (type == 12) {
        if (std::rand() % 2 == 0)
            glColor3ub(90, 0, 0);
        else
            glColor3ub(0, 90, 0);
    } else {
        glColor3ub(light.red, light.green, light.blue);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    // Textured as the model's own coronas are, whatever the draw before it left.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, coronaTexture);
    const float s = light.coronaSize;
    drawCoronaSquare(s);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPopMatrix();
    return true;
}

void CGameData::beginMapRefresh()
{
    m_refreshing = true;
    for (const auto &ide : ides)
        for (TIDEObject &def : ide->objects)
            def.missingReported = false;
    if (mapCache) mapCache->holdUnloaded();
    // Every definition, not only those placed: one whose last placement went still holds its
    // model and dictionary. The dictionaries are unloaded all in one pass.
    QVector<QString> dictionaries;
    for (const auto &ide : ides)
        for (TIDEObject &def : ide->objects)
            CIDEFile::holdModel(def, dictionaries);
    if (mapCache) mapCache->unloadTXDs(dictionaries);
}

void CGameData::endMapRefresh()
{
    for (const auto &ide : ides) {
        for (TIDEObject &def : ide->objects) {
            CIDEFile::releaseHeldModel(def);
            def.missingReported = false;
        }
    }
    if (mapCache) mapCache->releaseHeld();
    m_refreshing = false;
}

bool CGameData::refreshMapModels(int light)
{
    if (m_refreshing) return false;
    beginMapRefresh();
    // The map's own corona dictionary, unloaded with a definition's of the same name.
    if (mapCache) mapCache->requestTXD(QStringLiteral("particle.txd"));
    for (const auto &ipl : ipls) {
        if (!ipl->visible) continue;
        if (ipl->drawnMode >= 0) ipl->computeVisibility(ipl->drawnMode, ipl->drawnHour);
        for (const TIPLInstance &inst : ipl->instances)
            if (inst.drawn == 1 && inst.definition) CIDEFile::loadModel(*inst.definition, light);
    }
    endMapRefresh();
    return true;
}
