#include "mapview.h"

#include "dffmodel.h"
#include "gamedata.h"
#include "glsetup.h"
#include "idechooser.h"
#include "idefile.h"
#include "iplfile.h"
#include "iplviewer.h"
#include "panelkit.h"
#include "quaternion.h"
#include "txdcache.h"

#include <GL/glu.h>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr double kRadians = 0.0174532925;
} // namespace

bool alphaPassWritesDepth(const TIDEObject &def)
{
    if (!(def.flags & 0x40) && !(def.flags & 0x80)) return true;
    if (def.model.contains(QLatin1String("treeshad"))) return false;
    return def.model.contains(QLatin1String("veg")) || def.model.contains(QLatin1String("tree"));
}

namespace {

void transformTo(const TIPLInstance &inst)
{
    glTranslatef(float(inst.x), float(inst.y), float(inst.z));
    double aa[4];
    inst.rotation.toAxisAngle(aa);
    glRotatef(float(aa[3]), float(aa[0]), float(aa[1]), float(aa[2]));
}
} // namespace

CMapView::CMapView(QWidget *parent, CGameData *gameData) : QOpenGLWidget(parent), gameData(gameData)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A definition that goes frees its model's lists in this view's context. The map's list
    // still calls their names, which later lists may be given, and other models may bind the
    // textures of the dictionary it gave up: the models are refreshed and the list built again,
    // once for however many went together.
    gameData->makeMapCurrent = [this] { makeCurrent(); };
    gameData->mapDefinitionRemoved = [this] {
        if (m_rebuildQueued || !mapList) return;
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rebuildQueued = false;
                makeCurrent();
                if (!this->gameData->refreshMapModels(CIDEFile::lightAt(hour))) return;
                // As after a full refresh: what it no longer draws is not selected.
                selectionAfterRefresh();
                buildDisplayList(hour);
            },
            Qt::QueuedConnection);
    };
}

CMapView::~CMapView()
{
    gameData->makeMapCurrent = nullptr;
    gameData->mapDefinitionRemoved = nullptr;
    // The editor is a window of its own; it must not outlive the view it reports to.
    delete editor;
}

void CMapView::initializeGL()
{
    // A new context has none of the names a kept list would call.
    m_listContents.clear();
    m_paintedView.clear();
    setupViewState();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void CMapView::resizeGL(int w, int h)
{
    viewWidth = w;
    viewHeight = h;
    GLint viewport[4];
    applyViewport(viewport);
}

QPointF CMapView::toDevice(double x, double y) const
{
    const double ratio = devicePixelRatioF();
    return QPointF(x * ratio, y * ratio);
}

void CMapView::applyViewport(GLint viewport[4])
{
    // The size the widget's framebuffer is made with.
    const QSize device = size() * devicePixelRatioF();
    glViewport(0, 0, device.width(), device.height());
    glGetIntegerv(GL_VIEWPORT, viewport);
}

void CMapView::loadProjection(const QPointF *pick)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (pick) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Three of the widget's pixels, so a pick finds the same at every scale.
        const double box = 3 * devicePixelRatioF();
        gluPickMatrix(pick->x(), viewport[3] - pick->y(), box, box, viewport);
    }
    // A view of no height would have no finite aspect.
    const double aspect = double(viewWidth) / double(viewHeight > 0 ? viewHeight : 1);
    gluPerspective(45, aspect, 1, 8000);
    glRotatef(pitch, 1, 0, 0);
    glRotatef(yaw, 0, 1, 0);
}

void CMapView::loadModelView()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(centreX, centreY - 20, centreZ, centreX, centreY, centreZ, 0, 0, 1);
    glTranslatef(0, 0, heightOffset - 20);
}

void CMapView::paintGL()
{
    loadProjection();
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadModelView();
    glDepthMask(GL_TRUE);
    if (mapList) glCallList(mapList);

    if (selectedUid != -1) {
        for (const auto &ipl : gameData->ipls) {
            const int index = ipl->indexOfUid(selectedUid);
            if (index == -1) continue;
            const TIPLInstance &inst = ipl->instances[index];
            TIDEObject *def = inst.definition;
            // A model that is not loaded has nothing to highlight; saying so every frame helps
            // nobody.
            if (def && def->dff.geometryCount() > 0) {
                glPushMatrix();
                transformTo(inst);
                def->dff.drawSelected(def->objectCount);
                glPopMatrix();
            }
            break;
        }
    }
    m_paintedView = currentView();
}

std::vector<quint64> CMapView::currentView() const
{
    std::vector<quint64> view;
    for (const float f : {centreX, centreY, centreZ, yaw, pitch, heightOffset}) {
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        view.push_back(bits);
    }
    view.push_back(quint64(quint32(viewWidth)) << 32 | quint32(viewHeight));
    view.push_back(mapList);
    view.push_back(quint64(qint64(selectedUid)));
    return view;
}

void CMapView::showFrame()
{
    // The frame must be on screen when the call returns, as after a direct paint.
    if (isVisible())
        repaint();
    else
        update();
}

void CMapView::emitStatus()
{
    emit statusText(QString::number(centreX, 'g', 6) + QLatin1Char(',') +
                    QString::number(centreY, 'g', 6) + QLatin1Char(',') +
                    QString::number(centreZ, 'g', 6));
}

void CMapView::buildDisplayList(int newHour)
{
    makeCurrent();
    hour = newHour;
    CTXDCache *cache = gameData->mapCache;
    cache->requestTXD(QStringLiteral("particle.txd"));
    GLuint corona = 0;
    for (int i = cache->names.size() - 1; i >= 0; --i) {
        if (cache->names.at(i) == QLatin1String("coronastar")) {
            corona = cache->textureIds.at(i);
            break;
        }
    }
    auto homeRule = [this](const TIPLInstance &inst) {
        if (homeX == 0 && homeY == 0 && homeZ == 0) {
            centreX = homeX = float(inst.x);
            centreY = homeY = float(inst.y);
            centreZ = homeZ = float(inst.z);
        }
    };
    // Placements without a definition have nothing to draw in any pass.
    auto forEachDrawn = [this](auto &&draw) {
        for (const auto &ipl : gameData->ipls) {
            if (!ipl->visible) continue;
            for (const TIPLInstance &inst : ipl->instances) {
                if (inst.drawn != 1 || inst.uid == selectedUid || !inst.definition) continue;
                draw(inst, *inst.definition);
            }
        }
    };

    // Everything the list depends on, in the order it calls it. The lights' pass draws random
    // colours and reads the lights themselves: with it shown the list is always compiled anew.
    std::vector<quint64> contents;
    if (!show2dfx) {
        auto bitsOf = [](double d) {
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            return bits;
        };
        contents.push_back(CDFFModel::listsGeneration());
        for (const bool alpha : {false, true}) {
            forEachDrawn([&](const TIPLInstance &inst, TIDEObject &def) {
                if (bool(def.flags & 0x4) != alpha) return;
                homeRule(inst);
                for (const double d : {inst.x, inst.y, inst.z, inst.rotation.x, inst.rotation.y,
                                       inst.rotation.z, inst.rotation.w})
                    contents.push_back(bitsOf(d));
                // The pass too: a placement that changed passes changes the order of drawing.
                contents.push_back(quint64(def.dff.displayList) << 2 | (alpha ? 2 : 0) |
                                   (alpha && alphaPassWritesDepth(def) ? 1 : 0));
            });
        }
    }
    if (mapList && !contents.empty() && contents == m_listContents) {
        // The same list: a frame is due only where the view has moved since the last one, or
        // for the selected placement, which is drawn by itself and may have been edited.
        if (!isVisible() || selectedUid != -1 || m_paintedView != currentView()) showFrame();
        emitStatus();
        return;
    }
    m_listContents = std::move(contents);
    if (mapList) glDeleteLists(mapList, 1);
    mapList = glGenLists(1);
    glNewList(mapList, GL_COMPILE);

    forEachDrawn([&](const TIPLInstance &inst, TIDEObject &def) {
        if (def.flags & 0x4) return;
        glPushMatrix();
        homeRule(inst);
        transformTo(inst);
        glCallList(def.dff.displayList);
        glPopMatrix();
    });
    forEachDrawn([&](const TIPLInstance &inst, TIDEObject &def) {
        if (!(def.flags & 0x4)) return;
        glPushMatrix();
        homeRule(inst);
        transformTo(inst);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(alphaPassWritesDepth(def) ? GL_TRUE : GL_FALSE);
        glCallList(def.dff.displayList);
        glDepthMask(GL_TRUE);
        glPopMatrix();
    });
    if (show2dfx) {
        forEachDrawn([&](const TIPLInstance &inst, TIDEObject &def) {
            glPushMatrix();
            transformTo(inst);
            CIDEFile::drawLights(def, corona, hour);
            glCallList(def.dff.coronaList);
            glPopMatrix();
        });
    }
    glEndList();
    showFrame();
    emitStatus();
}

void CMapView::step(bool forward, float s, float v)
{
    const float sinYaw = float(std::sin(yaw * kRadians));
    const float cosYaw = float(std::cos(yaw * kRadians));
    const float sinPitch = float(std::sin(pitch * kRadians));
    const float sign = forward ? 1.0f : -1.0f;
    centreX += sign * sinYaw * s;
    centreY += sign * cosYaw * s;
    heightOffset += sign * sinPitch * v;
}

void CMapView::keyPressEvent(QKeyEvent *event)
{
    const bool fast = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                            Qt::AltModifier | Qt::MetaModifier);
    const float s = fast ? 3.7f : 0.7f, v = fast ? 10.0f : 1.0f;
    switch (event->key()) {
    case Qt::Key_W:
        step(true, s, v);
        break;
    case Qt::Key_S:
        step(false, s, v);
        break;
    case Qt::Key_Q:
        centreZ += 1;
        break;
    case Qt::Key_A:
        centreZ -= 1;
        break;
    case Qt::Key_Space:
        yaw = 0;
        pitch = 0;
        break;
    default:
        break;
    }
    emitStatus();
    showFrame();
}

void CMapView::wheelEvent(QWheelEvent *event)
{
    // With Alt held, X11 reports the wheel as horizontal.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const bool fast = event->modifiers() == Qt::ShiftModifier;
    const float s = fast ? 3.7f : 0.7f, v = fast ? 10.0f : 0.7f;
    if (delta > 0)
        step(true, s, v);
    else if (delta < 0)
        step(false, s, v);
    showFrame();
    emitStatus();
}

int CMapView::pickObject(int x, int y)
{
    makeCurrent();
    GLint viewport[4];
    applyViewport(viewport);
    static GLuint buffer[6000];
    glSelectBuffer(6000, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    const QPointF at = toDevice(x, y);
    loadProjection(&at);
    loadModelView();
    for (const auto &ipl : gameData->ipls) {
        if (!ipl->visible) continue;
        for (const TIPLInstance &inst : ipl->instances) {
            if (inst.drawn != 1 || !inst.definition) continue;
            glPushMatrix();
            transformTo(inst);
            glLoadName(GLuint(inst.uid));
            glCallList(inst.definition->dff.displayList);
            glPopMatrix();
        }
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFlush();
    const GLint hits = glRenderMode(GL_RENDER);
    if (hits <= 0) return -1;
    // Records: name count, min depth, max depth, names.
    int best = -1;
    double bestZ = 0;
    const GLuint *record = buffer;
    for (GLint i = 0; i < hits; ++i) {
        const GLuint names = record[0];
        const double z = double(record[1]) / 2147483648.0;
        if (names > 0 && (best == -1 || z < bestZ)) {
            bestZ = z;
            best = int(record[2 + names]);
        }
        record += 3 + names;
    }
    return best;
}

void CMapView::drawGroundAndMap()
{
    makeCurrent();
    m_paintedView.clear(); // the frame in the widget is no longer the one painted
    GLint viewport[4];
    applyViewport(viewport);
    loadProjection();
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadModelView();
    glBegin(GL_QUADS);
    glVertex3f(6000, -6000, heightOffset);
    glVertex3f(-6000, -6000, heightOffset);
    glVertex3f(-6000, 6000, heightOffset);
    glVertex3f(6000, 6000, heightOffset);
    glEnd();
    if (mapList) glCallList(mapList);
}

bool CMapView::groundPoint(double x, double y, TVector3d &out)
{
    drawGroundAndMap();

    GLdouble projection[16], modelView[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const QPointF at = toDevice(x, y);
    const double winY = viewport[3] - at.y() - 1;
    double nx, ny, nz, fx, fy, fz;
    gluUnProject(at.x(), winY, 0, modelView, projection, viewport, &nx, &ny, &nz);
    gluUnProject(at.x(), winY, 1, modelView, projection, viewport, &fx, &fy, &fz);
    // The square went into the frame the widget shows: draw the real frame again.
    update();
    const double plane = centreZ - heightOffset;
    const double t = (plane - nz) / (fz - nz);
    out.x = nx + t * (fx - nx);
    out.y = ny + t * (fy - ny);
    out.z = plane;
    // A ray level with the plane or rising away from it meets it nowhere in front of the eye.
    return std::isfinite(t) && t >= 0;
}

void CMapView::ScreenToWorldCoords(double x, double y, TVector3d &out)
{
    groundPoint(x, y, out);
}

void CMapView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    lastMouseX = p.x();
    lastMouseY = p.y();
    TVector3d point;
    m_haveWorldPoint = groundPoint(p.x(), p.y(), point);
    if (m_haveWorldPoint) lastWorldPoint = point;
    m_pressOnGround = m_haveWorldPoint;
    m_pressPoint = point;
    if (event->buttons() & Qt::RightButton) objectMenu(p);
    emitStatus();
}

void CMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int uid = pickObject(p.x(), p.y());
    // A miss keeps the selection and its editor.
    if (uid == -1) return;
    selectedUid = uid;
    placing = false;
    selectObject(uid);
}

void CMapView::closeEditor()
{
    // The editor may be inside one of its own handlers: hide it now, delete it afterwards.
    editor->hide();
    editor->deleteLater();
    editor = nullptr;
}

void CMapView::selectObject(int uid)
{
    for (const auto &ipl : gameData->ipls) {
        const int index = ipl->indexOfUid(uid);
        if (index == -1) continue;
        emitStatus();
        if (editor) closeEditor();
        selectedInstance = &ipl->instances[index];
        m_selectedFile = ipl.get();
        editor = new CIPLViewer(nullptr, gameData, ipl.get(), selectedInstance);
        connect(editor, &CIPLViewer::redraw, this, &CMapView::redraw);
        connect(editor, &CIPLViewer::closeMe, this, &CMapView::closeIPL);
        connect(editor, &CIPLViewer::showIDE, this, &CMapView::showIDE);
        connect(editor, &CIPLViewer::Move, this, &CMapView::Move);
        if (placing) connect(editor, &CIPLViewer::Cancelled, this, &CMapView::cancelPaste);
        editor->show();
        buildDisplayList(hour);
        return;
    }
}

void CMapView::selectionAfterRefresh()
{
    // A placement the refresh no longer draws (its file hidden, out of the draw distance) is
    // neither highlighted nor dragged; its editor stays open on the record.
    const bool drawn = editor && m_selectedFile && selectedInstance && m_selectedFile->visible &&
                       selectedInstance->drawn == 1 &&
                       m_selectedFile->instances.indexOf(selectedInstance) != -1;
    selectedUid = drawn ? selectedInstance->uid : -1;
}

void CMapView::closeIPL()
{
    if (!editor) return;
    closeEditor();
    selectedInstance = nullptr;
    m_selectedFile = nullptr;
    selectedUid = -1;
    buildDisplayList(hour);
}

void CMapView::cancelAll()
{
    if (editor) {
        closeEditor();
        selectedInstance = nullptr;
        m_selectedFile = nullptr;
        selectedUid = -1;
    }
    buildDisplayList(hour);
}

void CMapView::objectMenu(const QPoint &at)
{
    QString title;
    bool fromStream = false;
    const int uid = pickObject(at.x(), at.y());
    std::fprintf(stderr, "%d\n", uid);
    rightClickUid = -1;
    for (const auto &ipl : gameData->ipls) {
        const int index = ipl->indexOfUid(uid);
        if (index == -1) continue;
        const TIPLInstance &inst = ipl->instances[index];
        title = inst.model;
        rightClickUid = inst.uid;
        fromStream = inst.binary == 1;
        break;
    }
    QMenu menu;
    menu.addAction(title)->setEnabled(false);
    menu.addSeparator();
    menu.addAction(QIcon(QStringLiteral(":/images/new.png")), QStringLiteral("New"), this,
                   &CMapView::newObject);
    QAction *copy = menu.addAction(QIcon(QStringLiteral(":/images/copy.png")),
                                   QStringLiteral("Copy"), this, &CMapView::copyObject);
    copy->setEnabled(rightClickUid != -1);
    QAction *paste = menu.addAction(QIcon(QStringLiteral(":/images/paste.png")),
                                    QStringLiteral("Paste"), this, &CMapView::pasteObject);
    paste->setEnabled(copiedUid != -1);
    QAction *remove = menu.addAction(QIcon(QStringLiteral(":/images/delete.png")),
                                     QStringLiteral("Delete"), this, &CMapView::deleteObject);
    remove->setEnabled(rightClickUid != -1 && !fromStream);
    menu.exec(QCursor::pos());
}

void CMapView::copyObject()
{
    copiedUid = rightClickUid;
}

bool CMapView::pointUnderMouse(TVector3d &out)
{
    GLdouble projection[16], modelView[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const QPointF at = toDevice(lastMouseX, lastMouseY);
    const GLint winX = GLint(std::floor(at.x()));
    const GLint winY = viewport[3] - GLint(std::floor(at.y())) - 1;
    GLfloat depth = 1;
    glReadPixels(winX, winY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Depth 1 is the far plane: nothing of the map is there.
    if (depth >= 1) return false;
    gluUnProject(winX, winY, depth, modelView, projection, viewport, &out.x, &out.y, &out.z);
    return true;
}

bool CMapView::pressGroundPoint(TVector3d &out)
{
    if (!m_pressOnGround) {
        emit statusMessage(QStringLiteral("Nothing placed: the point clicked lies above the "
                                          "horizon"));
        return false;
    }
    out = m_pressPoint;
    return true;
}

void CMapView::askForDestination()
{
    PanelKit::message(nullptr, QMessageBox::Warning, QStringLiteral("Paste Item"),
                      QStringLiteral("Please select a destination IPL from the Placements window"));
}

void CMapView::newObject()
{
    if (context < 0 || size_t(context) >= gameData->ipls.size()) {
        askForDestination();
        return;
    }
    // The point of the right-click on the ground plane: checked first, so nobody chooses an
    // item that cannot be placed.
    TVector3d w;
    if (!pressGroundPoint(w)) return;
    int id = -1;
    {
        CIDEChooser chooser(PanelKit::dialogParent(nullptr), gameData);
        const bool accepted = chooser.exec() == QDialog::Accepted;
        id = accepted ? chooser.chosenId : -1;
    }
    if (id < 1) return;
    makeCurrent();
    CIDEFile *ide = gameData->findIDEById(id);
    if (!ide) return;
    const int b = ide->indexOf(id);
    if (b < 0) return;
    TIDEObject &def = ide->objects[b];
    CIDEFile::loadModel(def, CIDEFile::lightAt(hour));

    // On the ground plane, at the height the press met it.
    CIPLFile *destination = gameData->ipls[size_t(context)].get();
    TIPLInstance &inst = destination->instances[destination->addInstance()];
    inst.x = double(float(w.x));
    inst.y = double(float(w.y));
    inst.z = double(float(w.z));
    inst.id = quint32(id);
    inst.model = def.model;
    inst.interior = 0;
    inst.lod = -1;
    inst.drawn = 1;
    inst.binary = 0;
    inst.definition = &def;

    placing = true;
    selectedUid = inst.uid;
    selectObject(inst.uid);
    placing = false;
    emit refreshIPL();
}

void CMapView::pasteObject()
{
    if (copiedUid == -1) return;
    if (context < 0 || size_t(context) >= gameData->ipls.size()) {
        askForDestination();
        return;
    }
    // The source is copied out first: the destination may be its own file.
    const TIPLInstance *found = nullptr;
    const CIPLFile *sourceFile = nullptr;
    for (const auto &ipl : gameData->ipls) {
        // A deleted file's placements are gone for the user.
        if (ipl->deleted) continue;
        const int index = ipl->indexOfUid(copiedUid);
        if (index != -1) {
            found = &ipl->instances[index];
            sourceFile = ipl.get();
        }
    }
    if (!found) return;
    const TIPLInstance source = *found;

    makeCurrent();
    GLint viewport[4];
    applyViewport(viewport);
    loadProjection();
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadModelView();
    if (mapList) glCallList(mapList);
    TVector3d w;
    const bool onMap = pointUnderMouse(w);
    update(); // the frame drawn for the depth read is not the one to show
    // Over empty ground or sky: where the press's ray met the ground, not the far plane.
    if (!onMap && !pressGroundPoint(w)) return;

    CIPLFile *destination = gameData->ipls[size_t(context)].get();
    // id, model, z, rotation, lod, definition and the scale; the interior as a new placement's
    TIPLInstance &copy = destination->instances[destination->addCopy(source)];
    const int uid = copy.uid;
    copy.interior = 0;
    copy.x = double(float(w.x));
    copy.y = double(float(w.y));
    copy.drawn = 1;
    // A LOD index counts placements of its own file: in another file it would name an
    // unrelated placement, or the copy itself.
    if (destination != sourceFile) copy.lod = -1;
    destination->modified = true;

    placing = true;
    selectedUid = uid;
    selectObject(uid);
    placing = false;
    emit refreshIPL();
}

void CMapView::deleteObject()
{
    if (rightClickUid == -1) return;
    for (const auto &ipl : gameData->ipls) {
        const int index = ipl->indexOfUid(rightClickUid);
        if (index == -1) continue;
        const QString refused = ipl->removalRefusal(index);
        if (!refused.isEmpty()) {
            PanelKit::message(this, QMessageBox::Warning, QStringLiteral("Delete"), refused);
            break;
        }
        if (editor && ipl->instances.indexOf(selectedInstance) != -1) {
            closeEditor();
            selectedInstance = nullptr;
            m_selectedFile = nullptr;
            selectedUid = -1;
        }
        ipl->removeInstance(index);
        rightClickUid = -1;
        buildDisplayList(hour);
        break;
    }
    emit refreshIPL();
}

void CMapView::cancelPaste()
{
    // The placement the editor was opened for, by its record: a refresh may have cleared the
    // selected uid, and a record that is gone leaves nothing to remove.
    CIPLFile *file = editor ? m_selectedFile : nullptr;
    const int index = file ? file->instances.indexOf(selectedInstance) : -1;
    if (index != -1) {
        // The editor goes first: it must not hold the placement once the placement is gone.
        closeEditor();
        selectedInstance = nullptr;
        m_selectedFile = nullptr;
        file->removeInstance(index);
        selectedUid = -1;
        buildDisplayList(hour);
    }
    emit refreshIPL();
}

void CMapView::setContext(int index)
{
    context = index;
}

void CMapView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const bool turn = event->modifiers() == Qt::AltModifier ||
                      (event->buttons() & Qt::MiddleButton) ||
                      ((event->buttons() & Qt::LeftButton) && selectedUid == -1);
    if (turn) {
        const float k = mouseSensitivity / 100;
        yaw += float(p.x() - lastMouseX) * k;
        pitch += float(p.y() - lastMouseY) * k;
        if (yaw > 360) yaw = 0;
        if (pitch > 360) pitch = 0;
        if (yaw < 0) yaw = 359;
        if (pitch < 0) pitch = 359;
        lastMouseX = p.x();
        lastMouseY = p.y();
        showFrame();
    }
    if ((event->buttons() & Qt::LeftButton) && selectedUid >= 0) {
        TVector3d point;
        // A point off the plane would throw the placement away: skip the step.
        if (groundPoint(p.x(), p.y(), point)) {
            // After a press off the plane the first usable point only becomes the reference.
            if (selectedInstance && m_haveWorldPoint) {
                selectedInstance->x -= lastWorldPoint.x - point.x;
                selectedInstance->y -= lastWorldPoint.y - point.y;
                if (m_selectedFile) m_selectedFile->markMoved(*selectedInstance);
                if (editor) editor->updateCoords();
            }
            lastWorldPoint = point;
            m_haveWorldPoint = true;
        }
        update();
    }
    emitStatus();
}

void CMapView::zoomin()
{
    step(true, 3.7f, 10);
    showFrame();
}

void CMapView::zoomout()
{
    step(false, 3.7f, 10);
    showFrame();
}

void CMapView::resetView()
{
    centreX = homeX;
    centreY = homeY;
    centreZ = homeZ;
    yaw = pitch = heightOffset = 0;
    buildDisplayList(hour);
}

void CMapView::Move(GLfloat x, GLfloat y, GLfloat z)
{
    centreX = x;
    centreY = y;
    centreZ = z;
    yaw = pitch = 0;
    update();
}

void CMapView::toggleWireFrame(bool on)
{
    makeCurrent();
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
    showFrame();
}

void CMapView::toggle2dfx(bool on)
{
    show2dfx = on;
    buildDisplayList(hour);
}

void CMapView::redraw()
{
    update();
}
