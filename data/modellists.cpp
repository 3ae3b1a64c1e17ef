// The display lists of a model: compiled once per geometry and light level, then only called.
#include "dffmodel.h"
#include "entrybytes.h"
#include "txdcache.h"

#include <QOpenGLContext>
#include <QtGui/qopenglext.h>
#include <cstdlib>

namespace {

constexpr GLenum kUnit0 = 0x84C0;
constexpr GLenum kUnit1 = 0x84C1;

bool outOfRange(int number, int count)
{
    writeDiagnostic(
        QStringLiteral("Geometry %1 is not in the model (it has %2)\n").arg(number).arg(count));
    return false;
}

void emitVertices(const TDFFGeometry &g, const TDFFSplit &split, GLenum mode,
                  const std::vector<quint8> *colours, int light)
{
    glBegin(mode);
    for (const quint32 v : split.indices) {
        if (colours) {
            const quint8 *c = colours->data() + size_t(v) * 4;
            GLubyte rgb[3];
            for (int k = 0; k < 3; ++k)
                rgb[k] = GLubyte(qMax(int(c[k]), light));
            glColor4ub(rgb[0], rgb[1], rgb[2], c[3]);
        }
        if (g.format & 0x04) glTexCoord2f(g.uv[size_t(v) * 2], g.uv[size_t(v) * 2 + 1]);
        glVertex3f(g.positions[size_t(v) * 3], g.positions[size_t(v) * 3 + 1],
                   g.positions[size_t(v) * 3 + 2]);
    }
    glEnd();
}

// The textures of a split drawn with texturing: its own and its mask, as cache entries (-1
// for none).
struct TSplitTextures
{
    int texture = -1;
    int mask = -1;
};

TSplitTextures splitTextures(const CTXDCache &cache, const TDFFMaterial &material)
{
    TSplitTextures t;
    const QString name = material.texture->name.trimmed().toLower();
    t.texture = cache.findTexture(name);
    if (t.texture < 0 && name == QLatin1String("black64"))
        t.texture = cache.findTexture(QStringLiteral("black"));
    t.mask = cache.findAlphaName(material.texture->mask.trimmed().toLower());
    return t;
}

} // namespace

quint64 CDFFModel::s_listsGeneration = 0;

QVector<quint64> CDFFModel::textureBindings(quint16 geometryNumber) const
{
    QVector<quint64> bound;
    const TDFFGeometry *g = geometry(geometryNumber);
    if (!g || !cache || !g->binMesh || !g->materialList) return bound;
    if ((g->extras & 2) && showTextures) bound.append(cache->serialOf(cache->coronaTexture()));
    for (const TDFFSplit &split : g->binMesh->splits) {
        const TDFFMaterial &material = g->materialList->materials[split.material];
        if (!showTextures || !material.texture) {
            bound << 0 << 0;
            continue;
        }
        const TSplitTextures t = splitTextures(*cache, material);
        bound << cache->serialOf(t.texture) << cache->serialOf(t.mask);
    }
    return bound;
}

bool CDFFModel::buildLists(quint16 geometryNumber, quint16 lightLevel)
{
    // The map's day and night levels are lifted so that models never go black.
    int light = lightLevel == 30 ? 50 : lightLevel == 200 ? 100 : lightLevel;
    light = qMin(light, 255); // a colour byte cannot go higher

    const int corona = cache ? cache->coronaTexture() : -1;
    const GLuint coronaTexture = corona >= 0 ? cache->textureIds[corona] : 0;

    if (geometryCount() == 0) return true;
    const TDFFGeometry *g = geometry(geometryNumber);
    if (!g) return outOfRange(geometryNumber, geometryCount());

    QOpenGLContext *context = QOpenGLContext::currentContext();
    auto activeTexture = context ? reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(
                                       context->getProcAddress("glActiveTextureARB"))
                                 : nullptr;
    auto clientActiveTexture = context ? reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(
                                             context->getProcAddress("glClientActiveTextureARB"))
                                       : nullptr;

    ++s_listsGeneration;
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    std::copy(std::begin(g->sphere), std::end(g->sphere), sphere);
    const std::vector<quint8> *colours = nullptr;
    if (light <= 199 && (g->extras & 1))
        colours = &g->nightColours;
    else if (g->format & 0x08)
        colours = &g->prelit;
    const GLenum mode = g->binMesh->flags != 0 ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    // Nothing drawn before the model shows in it: a geometry without colours of its own is
    // white, and a split whose texture is missing is drawn as the split before it in this
    // model, or untextured.
    glDisable(GL_TEXTURE_2D);
    if (!colours) glColor4ub(255, 255, 255, 255);
    // Without alpha every texel is drawn opaque; what the draws after it see stays as it was.
    if (!showAlpha) {
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
    }

    for (const TDFFSplit &split : g->binMesh->splits) {
        const TDFFMaterial &material = g->materialList->materials[split.material];
        const bool texturing = showTextures && material.texture && cache;
        if (!texturing) {
            glDisable(GL_TEXTURE_2D);
        } else {
            const TSplitTextures t = splitTextures(*cache, material);
            if (t.texture >= 0) {
                glBindTexture(GL_TEXTURE_2D, cache->textureIds[t.texture]);
                glEnable(GL_TEXTURE_2D);
            }
            const int mask = t.mask;
            if (mask >= 0 && activeTexture && clientActiveTexture) {
                activeTexture(kUnit1);
                clientActiveTexture(kUnit1);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
                glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
                glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
                glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_ALPHA);
                glBindTexture(GL_TEXTURE_2D, cache->textureIds[mask]);
                activeTexture(kUnit0);
                clientActiveTexture(kUnit0);
            }
        }
        emitVertices(*g, split, mode, colours, light);
    }
    if (!showAlpha) glPopAttrib();
    glEndList();

    coronaList = glGenLists(1);
    glNewList(coronaList, GL_COMPILE);
    if ((g->extras & 2) && showTextures) {
        for (const TDFF2DFXEntry &e : g->effects->entries) {
            // Drawn for every entry, so each light keeps its colour when others are added.
            const int r = std::rand() % 2;
            const GLubyte red = r == 0 ? 90 : 0, green = r == 1 ? 90 : 0;
            if (!(e.farClip > 0)) continue;
            glPushMatrix();
            glTranslatef(e.x, e.y, e.z);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, coronaTexture);
            const float s = e.coronaSize;
            if (e.showMode == 7)
                glColor3ub(red, green, 0);
            else
                glColor3ub(e.colour[0], e.colour[1], e.colour[2]);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glDepthMask(GL_FALSE);
            drawCoronaSquare(s);
            glDepthMask(GL_TRUE);
            glPopMatrix();
            // Blending as the models after it are drawn with, as the lights leave it.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    glEndList();
    return true;
}

bool CDFFModel::drawSelected(int geometryNumber)
{
    if (geometryCount() == 0) {
        writeDiagnostic(QStringLiteral("Nothing to Draw\n"));
        return true;
    }
    const TDFFGeometry *g = geometry(geometryNumber);
    if (!g) return outOfRange(geometryNumber, geometryCount());

    // Whatever is drawn after the highlight finds the state it found.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT |
                 GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(2);
    glPushMatrix();
    const float ex = extents[0] + 30, ey = extents[1] + 30, ez = extents[2] + 30;
    glBegin(GL_LINES);
    glColor4f(1, 0, 0, 1);
    glVertex3f(-ex, 0, 0);
    glVertex3f(ex, 0, 0);
    glColor4f(0, 1, 0, 1);
    glVertex3f(0, -ey, 0);
    glVertex3f(0, ey, 0);
    glColor4f(0, 0, 1, 1);
    glVertex3f(0, 0, -ez);
    glVertex3f(0, 0, ez);
    glEnd();
    glPopMatrix();
    glDepthMask(GL_TRUE);
    // The model takes the alpha state of its geometry list: without alpha, red wherever the
    // list draws it. That highlight is untextured: red times a transparent DXT1 texel, which is
    // black, is black.
    const bool blending = showAlpha;
    if (blending)
        glEnable(GL_BLEND);
    else
        glDisable(GL_ALPHA_TEST);
    // Texturing stays off until a split binds its own: one whose texture is missing is drawn
    // untextured, or as the split before it, as the geometry list draws it.
    glLineWidth(1);

    const GLenum mode = g->binMesh->flags != 0 ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    for (const TDFFSplit &split : g->binMesh->splits) {
        const TDFFMaterial &material = g->materialList->materials[split.material];
        if (material.texture && blending) {
            const int k = cache ? cache->findTexture(material.texture->name) : -1;
            if (k >= 0) {
                glBindTexture(GL_TEXTURE_2D, cache->textureIds[k]);
                glEnable(GL_TEXTURE_2D);
            }
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glBegin(mode);
        for (const quint32 v : split.indices) {
            glColor4ub(255, 0, 0, 255);
            if (g->format & 0x04) glTexCoord2f(g->uv[size_t(v) * 2], g->uv[size_t(v) * 2 + 1]);
            glVertex3f(g->positions[size_t(v) * 3], g->positions[size_t(v) * 3 + 1],
                       g->positions[size_t(v) * 3 + 2]);
        }
        glEnd();
    }
    glPopAttrib();
    return true;
}

void CDFFModel::deleteLists()
{
    // Names go back to 0 so that a deleted list is never called again.
    if (displayList || coronaList) ++s_listsGeneration;
    if (displayList) glDeleteLists(displayList, 1);
    if (coronaList) glDeleteLists(coronaList, 1);
    displayList = 0;
    coronaList = 0;
}

void CDFFModel::release()
{
    if (!loaded) return;
    clump.reset();
    deleteLists();
    loaded = false;
}

void drawCoronaSquare(float s)
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-s, 0, -s);
    glTexCoord2f(1, 0);
    glVertex3f(s, 0, -s);
    glTexCoord2f(1, 1);
    glVertex3f(s, 0, s);
    glTexCoord2f(0, 1);
    glVertex3f(-s, 0, s);
    glEnd();
}
