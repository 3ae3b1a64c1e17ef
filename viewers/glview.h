#pragma once

#include <QOpenGLWidget>
#include <QPoint>
#include <qopengl.h>

class CGameData;
class CDFFModel;
class CTXDCache;

// Frees a preview's texture cache and model with their GL objects, and nulls both pointers.
// The preview's context must be current.
void freePreviewObjects(CTXDCache *&cache, CDFFModel *&model);

// The small rotating preview of one model. It draws only the display lists it is handed and
// owns nothing but its own scene list and its timer. Its context exists only from the first
// show on: owners keep their GL work until contextReady() (see isReady()).
class CGLView : public QOpenGLWidget
{
    Q_OBJECT

public:
    CGLView(QWidget *parent, CGameData *gameData);
    ~CGLView() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The model's lists must have been built with this widget's context current. A null
    // model empties the scene.
    void setModel(CDFFModel *model, bool with2DFX);
    // True once initializeGL has run, so makeCurrent gives this widget's context.
    bool isReady() const { return ready; }

    // Written directly by the owning windows; they show at the next paint.
    bool autoRotate = false;
    bool wireframe = false;
    float rotX = -45;
    float rotY = 0;
    float rotZ = 0;
    float panX = 0;
    float panY = 0;
    float zoom = -52;
    CGameData *gameData;
    GLuint sceneList = 0;
    QPoint lastPos;

public slots:
    void zoomin();
    void zoomout();
    void timer();

signals:
    // Emitted once, soon after the context has been set up for the first time.
    void contextReady();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void normalizeAngle(int &angle);
    void setXRotation(int angle);
    void setYRotation(int angle);
    void compileScene();
    void showFrame();

    bool ready = false;
    // What the scene list calls: kept so that a scene asked for before the context existed
    // is compiled once it does.
    GLuint sceneGeometry = 0;
    GLuint sceneCorona = 0;
    bool timerStarted = false;
};
