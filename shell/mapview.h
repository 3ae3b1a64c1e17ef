#pragma once

#include <QOpenGLWidget>
#include <QtOpenGL>
#include <vector>

class CGameData;
class CIPLFile;
class CIPLViewer;
struct TIPLInstance;
struct TIDEObject;

// Whether a definition drawn in the alpha pass writes depth: shadows and plain alpha objects
// do not, vegetation does.
bool alphaPassWritesDepth(const TIDEObject &def);

// A point of three doubles; the screen-to-world conversion fills one.
struct TVector3d
{
    double x = 0, y = 0, z = 0;
};

// The interactive 3D map: a fly-through camera over one compiled display list of every drawn
// placement, with the selected placement drawn by itself on top.
class CMapView : public QOpenGLWidget
{
    Q_OBJECT
public:
    CMapView(QWidget *parent, CGameData *gameData);
    ~CMapView() override;

    QSize sizeHint() const override { return QSize(200, 200); }
    QSize minimumSizeHint() const override { return QSize(50, 50); }

    void buildDisplayList(int hour);
    // The uid of the nearest drawn placement at a window point, -1 for none.
    int pickObject(int x, int y);
    // After a refresh: an open editor's placement stays selected while the map draws it.
    void selectionAfterRefresh();
    // Tells the user that placing needs a file chosen under "Item Placements" first.
    static void askForDestination();

    CGameData *gameData = nullptr;
    float centreX = 0, centreY = 0, centreZ = 0;
    float yaw = 0, pitch = 0;
    float homeX = 0, homeY = 0, homeZ = 0;
    float heightOffset = 0;
    GLuint mapList = 0;
    int lastMouseX = 0, lastMouseY = 0;
    CIPLViewer *editor = nullptr;
    int viewWidth = 0, viewHeight = 0;
    int hour = 9;
    bool show2dfx = false;
    int selectedUid = -1;
    TVector3d lastWorldPoint;
    TIPLInstance *selectedInstance = nullptr;
    // The IPL file that receives pasted and new placements. Hides QOpenGLWidget::context(),
    // which this class calls by its qualified name.
    int context = -1;
    int rightClickUid = -1;
    int copiedUid = -1;
    bool placing = false;
    float mouseSensitivity = 20.0f;

    void keyPressEvent(QKeyEvent *event) override;

signals:
    void statusText(const QString &text);
    void showIDE(int id);
    void refreshIPL();
    // A notice for the status bar: a command that did nothing, and why.
    void statusMessage(const QString &text);

public slots:
    void toggleWireFrame(bool on);
    void zoomin();
    void zoomout();
    void toggle2dfx(bool on);
    void redraw();
    void ScreenToWorldCoords(double x, double y, TVector3d &out);
    void closeIPL();
    void selectObject(int uid);
    void setContext(int index);
    void cancelAll();
    void deleteObject();
    void copyObject();
    void newObject();
    void pasteObject();
    void cancelPaste();
    void resetView();
    void Move(GLfloat x, GLfloat y, GLfloat z);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    // The camera of every draw, pick and unprojection. `pick` narrows the projection to a
    // few pixels around a point of the viewport (in device pixels) first.
    void loadProjection(const QPointF *pick = nullptr);
    void loadModelView();
    void showFrame();
    void emitStatus();

private:
    // Window positions are in the widget's units, the viewport in device pixels: on a scaled
    // display the two differ by devicePixelRatioF().
    QPointF toDevice(double x, double y) const;
    // Sets the viewport to the whole widget in device pixels and returns it.
    void applyViewport(GLint viewport[4]);
    void step(bool forward, float s, float v);
    // The point under a window position on the ground plane; false when the mouse ray does
    // not meet the plane in front of the eye, so no point may be taken from it.
    bool groundPoint(double x, double y, TVector3d &out);
    void closeEditor();
    // The ground square and the map, into the frame, for reading back points under the mouse.
    void drawGroundAndMap();
    void objectMenu(const QPoint &at);
    // The point of the drawn map under the last press, from the depth buffer; false where
    // nothing is drawn there (the depth read is 1).
    bool pointUnderMouse(TVector3d &out);
    // Where Paste and New put a placement: false, with a notice, when the press's ray missed
    // the ground plane.
    bool pressGroundPoint(TVector3d &out);
    CIPLFile *m_selectedFile = nullptr; // the file of selectedInstance
    bool m_haveWorldPoint = false;      // lastWorldPoint came from the plane
    bool m_rebuildQueued = false;       // a definition went: its refresh is on its way
    // What the map list calls, in order, and the view the last frame was drawn from: a
    // refresh that would compile the same list for the same view has nothing new to draw.
    std::vector<quint64> m_listContents;
    std::vector<quint64> m_paintedView;
    std::vector<quint64> currentView() const;
    TVector3d m_pressPoint;       // the ground point of the last press
    bool m_pressOnGround = false; // its ray met the plane in front of the eye
};
