/*
 * Tests CMapView against a demo game written into a temporary directory. Before each test, init
 * writes the game, loads a CGameData for it and shows a 400x300 view; cleanup tears all three
 * down. Most tests set camera fields such as yaw, pitch, the centre and heightOffset directly,
 * send a synthetic key, wheel or mouse event, then compare the fields afterwards. Tests that draw
 * first call showAll, which makes the GL context current, shows and loads every placement file and
 * rebuilds the display list; litPixels then samples the grabbed framebuffer.
 */
#include "demogame.h"
#include "gamedata.h"
#include "idefile.h"
#include "iplfile.h"
#include "mapview.h"
#include "testmain.h"
#include "testsupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

// The map view's camera, its controls and what one rebuild compiles.
class TestMapView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void anyKeyEmitsStatus();
    void wheel_data();
    void wheel();
    void zoomStepsAndResetView();
    void mouseRotation_data();
    void mouseRotation();
    void alphaPassDepthWrites_data();
    void alphaPassDepthWrites();
    void homeRuleSkipsOrigin();
    void selectionDrawnWhenFileHidden();
    void zeroHeightKeepsFiniteAspect();

private:
    void showAll(int hour = 12);
    // Only the RGB channels are checked, so a black pixel counts as black whatever its alpha.
    static bool black(const QColor &c) { return !c.red() && !c.green() && !c.blue(); }
    int litPixels();
    TempGame *m_game = nullptr;
    CGameData *m_data = nullptr;
    CMapView *m_view = nullptr;
};

// The order matters: the game must exist on disk before CGameData reads its path, and the view
// must be exposed before any test draws or reads GL state.
void TestMapView::init()
{
    m_game = new TempGame;
    QVERIFY(writeDemoGame(m_game->path()));
    m_data = new CGameData(m_game->path(), 3);
    StderrCapture err;
    QVERIFY(m_data->load());
    m_view = new CMapView(nullptr, m_data);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

// Deletion runs in reverse order of creation: the view before the data it shows, and the data
// before the directory it was loaded from.
void TestMapView::cleanup()
{
    delete m_view;
    delete m_data;
    delete m_game;
}

// makeCurrent comes first so that loading the placements and building the display list run with
// the view's GL context current.
void TestMapView::showAll(int hour)
{
    m_view->makeCurrent();
    StderrCapture err;
    for (const auto &ipl : m_data->ipls) {
        ipl->visible = true;
        ipl->computeVisibility(300, hour);
        ipl->loadVisible(200);
    }
    m_view->buildDisplayList(hour);
}

// Samples every fourth pixel in both directions, so a 400x300 frame gives at most 100x75 = 7500
// samples. Callers only check whether the count is zero or above zero.
int TestMapView::litPixels()
{
    const QImage frame = m_view->grabFramebuffer();
    int lit = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            if (!black(frame.pixelColor(x, y))) ++lit;
    return lit;
}

void TestMapView::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("yaw");
    QTest::addColumn<float>("pitch");
    QTest::addColumn<QVector<float>>("expected"); // centre x, y, z, height offset
    // Sine of 90 degrees via the degree-to-radian factor. At pitch 90 a fast forward step of 3.7
    // is expected to go 3.7*sin into x and 3.7*cos (about 0) into y, and heightOffset is expected
    // to rise by 10*sin = 10.
    const float s90 = float(std::sin(90 * 0.0174532925));
    // Rows: plain W moves centreY by 0.7, while Ctrl or Shift uses the fast step of 3.7. Q and A
    // change centreZ by exactly +1 and -1.
    QTest::newRow("W slow") << int(Qt::Key_W) << 0 << 0.f << 0.f << QVector<float>{0, 0.7f, 0, 0};
    QTest::newRow("W with Ctrl is fast, pitch 90")
        << int(Qt::Key_W) << int(Qt::ControlModifier) << 90.f << 90.f
        << QVector<float>{3.7f * s90, 3.7f * float(std::cos(90 * 0.0174532925)), 0, 10 * s90};
    QTest::newRow("S with Shift") << int(Qt::Key_S) << int(Qt::ShiftModifier) << 0.f << 0.f
                                  << QVector<float>{0, -3.7f, 0, 0};
    QTest::newRow("Q") << int(Qt::Key_Q) << 0 << 0.f << 0.f << QVector<float>{0, 0, 1, 0};
    QTest::newRow("A") << int(Qt::Key_A) << 0 << 0.f << 0.f << QVector<float>{0, 0, -1, 0};
}

void TestMapView::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(float, yaw);
    QFETCH(float, pitch);
    QFETCH(QVector<float>, expected);
    m_view->yaw = yaw;
    m_view->pitch = pitch;
    QTest::keyClick(m_view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(qAbs(m_view->centreX - expected[0]) < 1e-4f);
    QVERIFY(qAbs(m_view->centreY - expected[1]) < 1e-4f);
    // centreZ is compared exactly because Q and A step it by whole units; the other values are
    // trig results and need a tolerance.
    QCOMPARE(m_view->centreZ, expected[2]);
    QVERIFY(qAbs(m_view->heightOffset - expected[3]) < 1e-4f);
}

// Even F7, which moves nothing, emits statusText once, formatted as "x,y,z" of the centre. Space
// then resets yaw and pitch to 0.
void TestMapView::anyKeyEmitsStatus()
{
    QSignalSpy status(m_view, &CMapView::statusText);
    m_view->centreX = 12.5f;
    m_view->centreY = -300;
    m_view->centreZ = 8;
    QTest::keyClick(m_view, Qt::Key_F7);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status[0][0].toString(), QString("12.5,-300,8"));
    m_view->yaw = 33;
    m_view->pitch = 44;
    QTest::keyClick(m_view, Qt::Key_Space);
    QCOMPARE(m_view->yaw, 0.0f);
    QCOMPARE(m_view->pitch, 0.0f);
}

void TestMapView::wheel_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("height");
    // wheel() sets pitch to 90 first. A 120 delta moves 0.7 slow, while Shift moves 3.7 along y
    // and 10 in height. Shift together with Ctrl counts as slow. A zero delta moves nothing but
    // still emits one statusText.
    QTest::newRow("forward slow") << QPoint(0, 120) << 0 << 0.7f << 0.7f;
    QTest::newRow("back fast with Shift")
        << QPoint(0, -120) << int(Qt::ShiftModifier) << -3.7f << -10.f;
    QTest::newRow("Shift and Ctrl is slow")
        << QPoint(0, 120) << int(Qt::ShiftModifier | Qt::ControlModifier) << 0.7f << 0.7f;
    QTest::newRow("no delta") << QPoint() << 0 << 0.f << 0.f;
    // With Alt held, X11 turns the wheel into a horizontal one.
    QTest::newRow("Alt forward, reported horizontal")
        << QPoint(120, 0) << int(Qt::AltModifier) << 0.7f << 0.7f;
    QTest::newRow("Alt back, reported horizontal")
        << QPoint(-120, 0) << int(Qt::AltModifier) << -0.7f << -0.7f;
}

void TestMapView::wheel()
{
    QFETCH(QPoint, delta);
    QFETCH(int, modifiers);
    QFETCH(float, y);
    QFETCH(float, height);
    m_view->pitch = 90;
    QSignalSpy status(m_view, &CMapView::statusText);
    // The event's local position is (100,100); its global position is mapped from the view.
    const QPointF at(100, 100);
    QWheelEvent event(at, m_view->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_view, &event);
    QVERIFY(qAbs(m_view->centreY - y) < 1e-4f);
    QVERIFY(qAbs(m_view->heightOffset - height) < 1e-4f);
    QCOMPARE(status.count(), 1);
}

void TestMapView::zoomStepsAndResetView()
{
    QSignalSpy status(m_view, &CMapView::statusText);
    // zoomin and zoomout each step centreY by 3.7 without emitting statusText. One in and two out
    // gives -3.7.
    m_view->zoomin();
    QVERIFY(qAbs(m_view->centreY - 3.7f) < 1e-5f);
    m_view->zoomout();
    m_view->zoomout();
    QVERIFY(qAbs(m_view->centreY + 3.7f) < 1e-5f);
    QCOMPARE(status.count(), 0);
    // Before any home was set, reset puts the target at the origin.
    m_view->yaw = 10;
    m_view->heightOffset = 5;
    m_view->resetView();
    QCOMPARE(m_view->centreY, 0.0f);
    QCOMPARE(m_view->yaw, 0.0f);
    QCOMPARE(m_view->heightOffset, 0.0f);
}

// Rotation is expected to be the mouse delta times sensitivity / 100. For example, 50*20/100 = 10
// yaw and 25*20/100 = 5 pitch. Left drag with a selection, and Alt with Shift, leave the angles
// alone. The wrap rows expect fixed results: 359.5+1 gives 0, not 0.5, and 0.2-1 gives 359, not
// 359.2.
void TestMapView::mouseRotation_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("selected");
    QTest::addColumn<float>("sensitivity");
    QTest::addColumn<float>("startYaw");
    QTest::addColumn<float>("startPitch");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<float>("yaw");
    QTest::addColumn<float>("pitch");
    QTest::newRow("left, nothing selected")
        << int(Qt::LeftButton) << 0 << -1 << 20.f << 0.f << 0.f << 50 << 25 << 10.f << 5.f;
    QTest::newRow("left with a selection drags, not turns")
        << int(Qt::LeftButton) << 0 << 5 << 20.f << 0.f << 0.f << 50 << 25 << 0.f << 0.f;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0 << 5 << 20.f << 0.f << 0.f << 10 << 0
                            << 2.f << 0.f;
    QTest::newRow("Alt alone, no button")
        << 0 << int(Qt::AltModifier) << 5 << 100.f << 0.f << 0.f << 3 << 0 << 3.f << 0.f;
    QTest::newRow("Alt and Shift does not turn")
        << 0 << int(Qt::AltModifier | Qt::ShiftModifier) << 5 << 100.f << 0.f << 0.f << 3 << 0
        << 0.f << 0.f;
    QTest::newRow("yaw past 360 wraps to 0")
        << int(Qt::MiddleButton) << 0 << -1 << 100.f << 359.5f << 0.f << 1 << 0 << 0.f << 0.f;
    QTest::newRow("pitch below 0 wraps to 359")
        << int(Qt::MiddleButton) << 0 << -1 << 100.f << 0.f << 0.2f << 0 << -1 << 0.f << 359.f;
    QTest::newRow("sensitivity 0")
        << int(Qt::LeftButton) << 0 << -1 << 0.f << 0.f << 0.f << 80 << 80 << 0.f << 0.f;
}

void TestMapView::mouseRotation()
{
    QFETCH(int, buttons);
    QFETCH(int, modifiers);
    QFETCH(int, selected);
    QFETCH(float, sensitivity);
    QFETCH(float, startYaw);
    QFETCH(float, startPitch);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(float, yaw);
    QFETCH(float, pitch);
    m_view->selectedUid = selected;
    m_view->mouseSensitivity = sensitivity;
    m_view->yaw = startYaw;
    m_view->pitch = startPitch;
    // With the last position at (100,100) and the move sent to (100+dx, 100+dy), the delta the
    // view sees is exactly dx, dy.
    m_view->lastMouseX = 100;
    m_view->lastMouseY = 100;
    const QPointF to(100 + dx, 100 + dy);
    // The held buttons go in the buttons argument; the button argument is NoButton because no
    // button changed state in this move.
    QMouseEvent move(QEvent::MouseMove, to, m_view->mapToGlobal(to), Qt::NoButton,
                     Qt::MouseButtons(buttons), Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(m_view, &move);
    QVERIFY2(qAbs(m_view->yaw - yaw) < 1e-4f, qPrintable(QString::number(m_view->yaw)));
    QVERIFY2(qAbs(m_view->pitch - pitch) < 1e-4f, qPrintable(QString::number(m_view->pitch)));
}

void TestMapView::alphaPassDepthWrites_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("writes");
    // Every row here has flag 0x4 or 0x80. Case matters for the model name: "palmtree" writes
    // depth but "bigTree" does not. "treeshad01" with the same 0x44 does not write either. With
    // 0x80, "vegbush" writes and "fence" does not.
    QTest::newRow("plain alpha") << 0x4 << "glass" << true;
    QTest::newRow("0x40 shadow") << 0x44 << "treeshad01" << false;
    QTest::newRow("0x80 vegetation") << 0x84 << "vegbush" << true;
    QTest::newRow("0x40 tree") << 0x44 << "palmtree" << true;
    QTest::newRow("0x40 Tree is not tree") << 0x44 << "bigTree" << false;
    QTest::newRow("0x80 other") << 0x80 << "fence" << false;
}

void TestMapView::alphaPassDepthWrites()
{
    QFETCH(int, flags);
    QFETCH(QString, model);
    QFETCH(bool, writes);
    TIDEObject def;
    def.flags = flags;
    def.model = model;
    QCOMPARE(alphaPassWritesDepth(def), writes);
}

void TestMapView::homeRuleSkipsOrigin()
{
    // A placement exactly at the origin comes first: it leaves the home unset.
    QByteArray ipl = m_game->read("data/maps/demo/demo.ipl");
    // The inserted line goes right after "inst", so the origin placement becomes instance 0 and
    // the former first placement becomes instance 1.
    ipl.replace("inst\n", "inst\n9000, demo_box, 0, 0, 0, 0, 0, 0, 0, 1, -1\n");
    m_game->write("data/maps/demo/demo.ipl", ipl);
    // The view is deleted before the data it was built on; both are then rebuilt from the edited
    // file.
    delete m_view;
    delete m_data;
    m_data = new CGameData(m_game->path(), 3);
    {
        StderrCapture err;
        QVERIFY(m_data->load());
    }
    m_view = new CMapView(nullptr, m_data);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QSignalSpy status(m_view, &CMapView::statusText);
    showAll();
    // Index 1 is the first placement after the one at the origin. The home comes from it, and
    // centreZ takes its z.
    const TIPLInstance &second = m_data->ipls[0]->instances[1];
    QCOMPARE(m_view->homeX, float(second.x));
    QCOMPARE(m_view->homeY, float(second.y));
    QCOMPARE(m_view->centreZ, float(second.z));
    QCOMPARE(status.count(), 1);
}

void TestMapView::selectionDrawnWhenFileHidden()
{
    showAll();
    QVERIFY(litPixels() > 0);
    // Select the first placement and hide its file: only the selection is left to draw.
    const TIPLInstance &first = m_data->ipls[0]->instances[0];
    m_view->selectedUid = first.uid;
    // With the file hidden, the rebuilt list draws only the selected placement. Clearing the
    // selection then leaves every sample black, and update is enough for the next grab to reflect
    // it.
    m_data->ipls[0]->visible = false;
    m_view->buildDisplayList(12);
    QVERIFY(litPixels() > 0);
    m_view->selectedUid = -1;
    m_view->update();
    QCOMPARE(litPixels(), 0);
}

void TestMapView::zeroHeightKeepsFiniteAspect()
{
    showAll();
    // A height of 0 would make a width/height aspect divide by zero. processEvents delivers the
    // resize, and grabFramebuffer forces a paint that sets the projection.
    m_view->resize(400, 0);
    QApplication::processEvents();
    m_view->grabFramebuffer();
    m_view->makeCurrent();
    GLfloat projection[16];
    // The fixed-function projection matrix is read back; all 16 entries must be finite, with no
    // inf or NaN from the aspect.
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (float v : projection)
        QVERIFY(std::isfinite(v));
}

TOLVANE_TEST_MAIN(TestMapView)
#include "tst_mapview.moc"
