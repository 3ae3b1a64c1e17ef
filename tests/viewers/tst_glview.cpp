/*
 * Exercises CGLView, the model preview, on a game holding one green cube. Tests that need pixels
 * show a view and build the cube through showCube, which makes the cache and model in the view's
 * context and hands the model to the view. The returned Shown owns both. Other tests never show
 * the view and drive its timer slot, mouse and wheel events and zoom slots directly, reading its
 * public angles, pans and zoom.
 */
#include "dffmodel.h"
#include "glview.h"
#include "testmain.h"
#include "txdcache.h"
#include "viewerfixture.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>

// The model preview: its camera controls, its timer and what it draws.
class TestGLView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void blackUntilModelThenDrawnAndWireframe();
    void timerRepaintsAndRotates();
    void rotationWrapsToOne();
    void drag_data();
    void drag();
    void wheel_data();
    void wheel();
    void zoomButtonsAreUnbounded();
    void movedToAnotherWindowAndSceneListFreed();

private:
    // The cube built into the view's lists.
    struct Shown
    {
        std::unique_ptr<CTXDCache> cache;
        std::unique_ptr<CDFFModel> model;
    };
    Shown showCube(CGLView &view);
    std::unique_ptr<ViewerGame> m_game;
};

void TestGLView::initTestCase()
{
    m_game = std::make_unique<ViewerGame>(
        QList<ImgWriter::Entry>{{"cube.dff", clumpOf({cube(10, "", 0, 255, 0)}), -1, -1}});
    QVERIFY(m_game->loaded);
}

TestGLView::Shown TestGLView::showCube(CGLView &view)
{
    Shown s;
    // The cache and model make GL objects, so the view's context must be current first.
    view.makeCurrent();
    s.cache = std::make_unique<CTXDCache>(m_game->data->folder, m_game->data->archives);
    s.model =
        std::make_unique<CDFFModel>(m_game->data->folder, s.cache.get(), m_game->data->archives);
    // A warning, because QVERIFY returns from a void function and this one returns a value; a
    // failed build shows in the pixel checks.
    if (!s.model->load("cube.dff") || !s.model->buildLists(1, 100)) qWarning("cube not built");
    // The view gets only a raw pointer, so the caller keeps the returned Shown while the view
    // draws.
    view.setModel(s.model.get(), false);
    return s;
}

void TestGLView::blackUntilModelThenDrawnAndWireframe()
{
    CGLView view(nullptr, m_game->data.get());
    view.resize(300, 200);
    QSignalSpy ready(&view, &CGLView::contextReady);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(ready.count(), 1);
    // Black and without a scene list until a model is set.
    QCOMPARE(litPixels(view.grabFramebuffer()), 0);
    QCOMPARE(view.sceneList, GLuint(0));

    Shown s = showCube(view);
    QVERIFY(view.sceneList != 0);
    const QImage filled = view.grabFramebuffer();
    QCOMPARE(filled.pixelColor(150, 100), QColor(100, 255, 100));
    const int filledPixels = litPixels(filled);
    QVERIFY(filledPixels > 3000);

    // A change from outside shows by the next tick at the latest.
    view.wireframe = true;
    QTRY_VERIFY(litPixels(view.grabFramebuffer()) < filledPixels / 3);
    // Fewer than a third of the filled pixels, yet some lines drawn.
    QVERIFY(litPixels(view.grabFramebuffer()) > 50);

    // Releasing GL objects needs the view's context; setModel(nullptr) then frees the scene list.
    view.makeCurrent();
    s.model->release();
    s.cache->clear();
    view.setModel(nullptr, false);
    QCOMPARE(view.sceneList, GLuint(0));
    QCOMPARE(litPixels(view.grabFramebuffer()), 0);
}

void TestGLView::timerRepaintsAndRotates()
{
    CGLView view(nullptr, m_game->data.get());
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy frames(&view, &QOpenGLWidget::frameSwapped);
    QTest::qWait(400);
    // The view's own timer gives at least four frames in 400 ms; without rotation the angles keep
    // their starting -45, 0 and 0.
    QVERIFY2(frames.count() >= 4, qPrintable(QString::number(frames.count())));
    QCOMPARE(view.rotX, -45.f);
    QCOMPARE(view.rotY, 0.f);
    QCOMPARE(view.rotZ, 0.f);

    view.autoRotate = true;
    QTRY_VERIFY(view.rotY >= 3);
    QVERIFY(view.rotX > -45);
    QVERIFY(view.rotZ > 0);
}

void TestGLView::rotationWrapsToOne()
{
    // Never shown, so its own timer does not exist and only these ticks count.
    CGLView view(nullptr, m_game->data.get());
    view.autoRotate = true;
    // The expected values fit steps of 1 on rotY, 0.5 on rotX and 0.4 on rotZ per tick. After 360
    // ticks rotY is exactly 360, and the 361st takes it past a turn, where it becomes 1, not 361.
    for (int i = 0; i < 360; ++i)
        view.timer();
    QCOMPARE(view.rotY, 360.f);
    view.timer();
    QCOMPARE(view.rotY, 1.f);
    // 361 ticks: rotX = -45 + 180.5 = 135.5; rotZ = 0.4 × 361 = 144.4, compared within 0.01 as
    // float steps add up.
    QCOMPARE(view.rotX, -45.f + 0.5f * 361);
    QVERIFY(qAbs(view.rotZ - 144.4f) < 0.01f);

    // An angle a drag left far above a turn goes to 1 as well.
    view.rotX = 5750;
    view.timer();
    QCOMPARE(view.rotX, 1.f);
}

// Traced from the rows: the right button adds the horizontal move to rotY (3 px right gives 3) and
// the vertical one to rotX, and rotY keeps only its whole part (10.7 gives 10). The left button
// pans by a quarter of the move: (54, 42) is 4 right and 8 up, giving panX 1 and panY 2. Both
// buttons do both.
void TestGLView::drag_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<float>("startY");          // rotY before
    QTest::addColumn<QList<QPoint>>("moves");   // from a press at (50, 50)
    QTest::addColumn<QList<float>>("expected"); // rotX, rotY, panX, panY
    const int right = Qt::RightButton, left = Qt::LeftButton;
    QTest::newRow("right 3 px right")
        << right << 0.f << QList<QPoint>{{53, 50}} << QList<float>{5715, 3, 0, 0};
    QTest::newRow("right, then 1 px down")
        << right << 0.f << QList<QPoint>{{53, 50}, {53, 51}} << QList<float>{5716, 3, 0, 0};
    QTest::newRow("right cuts fractions")
        << right << 10.7f << QList<QPoint>{{50, 50}} << QList<float>{5715, 10, 0, 0};
    QTest::newRow("left pans") << left << 0.f << QList<QPoint>{{54, 42}}
                               << QList<float>{-45, 0, 1, 2};
    QTest::newRow("both turn and pan")
        << (left | right) << 0.f << QList<QPoint>{{54, 42}} << QList<float>{5707, 4, 1, 2};
}

void TestGLView::drag()
{
    QFETCH(int, buttons);
    QFETCH(float, startY);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QList<float>, expected);
    CGLView view(nullptr, m_game->data.get());
    view.rotY = startY;
    const Qt::MouseButtons held(buttons);
    // The left button is pressed whenever it is held, so the "both" row presses left with both
    // held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50),
                      Qt::MouseButton(buttons & Qt::LeftButton ? Qt::LeftButton : Qt::RightButton),
                      held, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    for (const QPoint &p : moves) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, held,
                         Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    }
    QCOMPARE(view.rotX, expected[0]);
    QCOMPARE(view.rotY, expected[1]);
    QCOMPARE(view.panX, expected[2]);
    QCOMPARE(view.panY, expected[3]);
    QCOMPARE(view.lastPos, moves.last());
}

// From the starting zoom of -52, where a zero delta leaves it: a plain wheel moves by 1 whatever
// the delta (120 and 15 give -51, -240 gives -53); Shift moves by 10; Ctrl with Shift acts as no
// modifier.
void TestGLView::wheel_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("delta");
    QTest::addColumn<float>("zoom");
    QTest::newRow("notch") << 0 << 120 << -51.f;
    QTest::newRow("partial notch") << 0 << 15 << -51.f;
    QTest::newRow("back") << 0 << -240 << -53.f;
    QTest::newRow("shift") << int(Qt::ShiftModifier) << 120 << -42.f;
    QTest::newRow("shift back") << int(Qt::ShiftModifier) << -8 << -62.f;
    QTest::newRow("ctrl shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << 120 << -51.f;
    QTest::newRow("zero") << int(Qt::ShiftModifier) << 0 << -52.f;
}

void TestGLView::wheel()
{
    QFETCH(int, modifiers);
    QFETCH(int, delta);
    QFETCH(float, zoom);
    CGLView view(nullptr, m_game->data.get());
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
    QCOMPARE(view.zoom, zoom);
}

void TestGLView::zoomButtonsAreUnbounded()
{
    CGLView view(nullptr, m_game->data.get());
    // Each zoomin adds 3: 20 from -52 reach 8, and 1700 zoomout calls take off 5100 with no bound
    // met.
    for (int i = 0; i < 20; ++i)
        view.zoomin();
    QCOMPARE(view.zoom, 8.f);
    for (int i = 0; i < 1700; ++i)
        view.zoomout();
    QCOMPARE(view.zoom, 8.f - 5100.f);
}

void TestGLView::movedToAnotherWindowAndSceneListFreed()
{
    QWidget first, second;
    first.resize(320, 220);
    second.resize(320, 220);
    auto *view = new CGLView(&first, m_game->data.get());
    view->resize(300, 200);
    // Kept alive so a context sharing objects remains after the first view is deleted.
    CGLView other(nullptr, m_game->data.get());
    other.resize(100, 100);
    first.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    Shown s = showCube(*view);
    const GLuint scene = view->sceneList;
    QVERIFY(scene != 0);

    // Moved to another window, the widget keeps drawing its lists, with one timer.
    view->setParent(&second);
    second.show();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    // The frame is null until the view has drawn in its new window.
    QTRY_VERIFY(!view->grabFramebuffer().isNull());
    QCOMPARE(view->findChildren<QTimer *>().size(), 1);
    QCOMPARE(view->grabFramebuffer().pixelColor(150, 100), QColor(100, 255, 100));

    // Released with the view's context current; deleting the view must then free the scene list as
    // well.
    view->makeCurrent();
    s.model->release();
    s.cache->clear();
    delete view;
    other.makeCurrent();
    QVERIFY(!glIsList(scene));
}

TOLVANE_TEST_MAIN(TestGLView)
#include "tst_glview.moc"
