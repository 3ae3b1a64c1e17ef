#include "glview.h"

#include "dffmodel.h"
#include "glsetup.h"
#include "txdcache.h"

#include <GL/glu.h>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

CGLView::CGLView(QWidget *parent, CGameData *gameData) : QOpenGLWidget(parent), gameData(gameData)
{
}

CGLView::~CGLView()
{
    // Contexts are shared, so the scene list would outlive this widget's context.
    if (ready && sceneList) {
        makeCurrent();
        glDeleteLists(sceneList, 1);
        doneCurrent();
    }
}

QSize CGLView::sizeHint() const
{
    return QSize(200, 200);
}

QSize CGLView::minimumSizeHint() const
{
    return QSize(50, 50);
}

void CGLView::zoomin()
{
    zoom += 3.0f;
    showFrame();
}

void CGLView::zoomout()
{
    zoom -= 3.0f;
    showFrame();
}

void CGLView::timer()
{
    if (autoRotate) {
        rotY += 1.0f;
        if (rotY > 360) rotY = 1.0f;
        rotX += 0.5f;
        if (rotX > 360) rotX = 1.0f;
        rotZ = float(double(rotZ) + 0.4);
        if (rotZ > 360) rotZ = 1.0f;
    }
    showFrame();
}

void CGLView::setModel(CDFFModel *model, bool with2DFX)
{
    sceneGeometry = model ? model->displayList : 0;
    sceneCorona = model && with2DFX ? model->coronaList : 0;
    if (ready) {
        makeCurrent();
        compileScene();
    }
    showFrame();
}

void CGLView::compileScene()
{
    if (sceneList) glDeleteLists(sceneList, 1);
    sceneList = 0;
    // An empty scene calls nothing: with shared contexts a freed list name may already
    // belong to another view.
    if (!sceneGeometry && !sceneCorona) return;
    sceneList = glGenLists(1);
    glNewList(sceneList, GL_COMPILE);
    glEnable(GL_BLEND);
    if (sceneGeometry) glCallList(sceneGeometry);
    if (sceneCorona) glCallList(sceneCorona);
    glEndList();
}

void CGLView::showFrame()
{
    // The frame is on screen when the call returns, as the handlers expect.
    if (isVisible())
        repaint();
    else
        update();
}

void CGLView::wheelEvent(QWheelEvent *event)
{
    const float step = event->modifiers() == Qt::ShiftModifier ? 10.0f : 1.0f;
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta > 0)
        zoom += step;
    else if (delta < 0)
        zoom -= step;
    showFrame();
}

void CGLView::mousePressEvent(QMouseEvent *event)
{
    lastPos = event->position().toPoint();
}

void CGLView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int dx = pos.x() - lastPos.x();
    const int dy = pos.y() - lastPos.y();
    if (event->buttons() & Qt::RightButton) {
        setYRotation(int(rotY + float(dx)));
        setXRotation(int(rotX + float(dy)));
        lastPos = pos;
        showFrame();
    }
    if (event->buttons() & Qt::LeftButton) {
        lastPos = pos;
        panX += 0.25f * float(dx);
        panY -= 0.25f * float(dy);
        showFrame();
    }
}

void CGLView::normalizeAngle(int &angle)
{
    while (angle < 0)
        angle += 5760;
    while (angle > 5760)
        angle -= 5760;
}

void CGLView::setXRotation(int angle)
{
    normalizeAngle(angle);
    rotX = float(angle);
}

void CGLView::setYRotation(int angle)
{
    normalizeAngle(angle);
    rotY = float(angle);
}

void CGLView::initializeGL()
{
    setupViewState();
    glPolygonMode(GL_FRONT, GL_FILL);

    // Should the context ever be made again (a widget moved between windows without shared
    // contexts), one timer is still enough.
    if (!timerStarted) {
        timerStarted = true;
        auto *t = new QTimer(this);
        connect(t, &QTimer::timeout, this, &CGLView::timer);
        t->start(40);
    }
    if (!ready) {
        ready = true;
        if (sceneGeometry || sceneCorona) compileScene();
        // Owners start their GL work from here; queued, so that it runs (and repaints) once the
        // toolkit has finished setting the widget up.
        QTimer::singleShot(0, this, [this] { emit contextReady(); });
    }
}

void CGLView::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
}

void CGLView::paintGL()
{
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The whole camera lives in the projection matrix.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1, 1, 5000);
    glTranslatef(panX, panY, zoom);
    glRotatef(rotX, 1, 0, 0);
    glRotatef(rotY, 0, 1, 0);
    glRotatef(rotZ, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (sceneList) glCallList(sceneList);
}

void freePreviewObjects(CTXDCache *&cache, CDFFModel *&model)
{
    if (cache) {
        cache->clear();
        delete cache;
        cache = nullptr;
    }
    if (model) {
        model->release();
        delete model;
        model = nullptr;
    }
}
