#include "demogame.h"
#include "dffwriter.h"
#include "gamedata.h"
#include "idechooser.h"
#include "idefile.h"
#include "imgwriter.h"
#include "iplfile.h"
#include "iplviewer.h"
#include "mapframe.h"
#include "mapview.h"
#include "testmain.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QTreeWidget>

// Picking, selecting and dragging placements in the map view, on the demo models placed where
// a level camera at the origin looks: eye height 20, looking along +y. CTest runs this at
// QT_SCALE_FACTOR 1 and 2: every case must give the same result on a scaled display.
class TestPicking : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void scaleFactorInForce();
    void nearestDrawnVisibleWins();
    void placementsWithoutDefinitionSkipped();
    void equalDepthKeepsEarlier();
    void doubleClickOpensEditor();
    void doubleClickOnNothingKeepsSelection();
    void selectingAnotherReplacesEditor();
    void groundPointUnderCentre();
    void rayAboveHorizonIsNotUsed();
    void dragMovesXYAndMarksFile();
    void closeAndCancel();
    void nothingDrawnShowsInTheNext_data();
    void nothingDrawnShowsInTheNext();
    void objectMenuEntries();
    void copyPasteIntoOwnFile();
    void pasteNeedsDestination();
    void pasteIntoOtherFileDropsLod();
    void deleteClosesEditorFirst();
    void deleteRefusedWhileStreamsLinkIt();
    void cancelRemovesPasted();
    void newPlacesChosenDefinition();
    void newLandsAtPressGroundPoint_data();
    void newLandsAtPressGroundPoint();
    void placingOffTheMap_data();
    void placingOffTheMap();
    void pasteFromDeletedFileDoesNothing();
    void cancelRemovesTheEditedPlacement();

private:
    void load(const QByteArray &first, const QByteArray &second, bool lights = false);
    QPoint centre() const { return QPoint(m_view->width() / 2, m_view->height() / 2); }
    TempGame *m_game = nullptr;
    CGameData *m_data = nullptr;
    CMapView *m_view = nullptr;
};

static QByteArray box(double x, double y, double z = 15)
{
    return "9000, demo_box, 0, " + QByteArray::number(x) + ", " + QByteArray::number(y) + ", " +
           QByteArray::number(z) + ", 0, 0, 0, 1, -1\n";
}

void TestPicking::init()
{
    m_game = new TempGame;
    QVERIFY(writeDemoGame(m_game->path()));
}

void TestPicking::cleanup()
{
    delete m_view;
    delete m_data;
    delete m_game;
    m_view = nullptr;
    m_data = nullptr;
}

// Two placement files: both shown; the map view on a level camera at the origin, with the 2DFX
// lights when `lights` is set.
void TestPicking::load(const QByteArray &first, const QByteArray &second, bool lights)
{
    m_game->write("data/maps/demo/demo.ipl", "inst\n" + first + "end\n");
    m_game->write("data/maps/demo/two.ipl", "inst\n" + second + "end\n");
    QByteArray list = m_game->read("data/gta.dat");
    list += "IPL DATA\\MAPS\\DEMO\\TWO.IPL\n";
    m_game->write("data/gta.dat", list);
    m_data = new CGameData(m_game->path(), 3);
    StderrCapture err;
    QVERIFY(m_data->load());
    m_view = new CMapView(nullptr, m_data);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->makeCurrent();
    for (const auto &ipl : m_data->ipls) {
        ipl->visible = true;
        ipl->computeVisibility(300, 12);
        ipl->loadVisible(200);
    }
    // A home away from the origin keeps the camera where the tests put it.
    m_view->homeX = 1;
    m_view->show2dfx = lights;
    m_view->buildDisplayList(12);
    err.text();
}

void TestPicking::scaleFactorInForce()
{
    load(QByteArray(), QByteArray());
    const double expected = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                : 1.0;
    QCOMPARE(m_view->devicePixelRatioF(), expected);
    // The frame has the widget's size in device pixels, and so has the viewport.
    QCOMPARE(m_view->grabFramebuffer().size(), m_view->size() * expected);
    m_view->makeCurrent();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    QCOMPARE(QSize(viewport[2], viewport[3]), m_view->size() * expected);
}

void TestPicking::nearestDrawnVisibleWins()
{
    load(box(0, 60) + box(0, 30) + box(0, 8), box(0, 4));
    // The nearest of the first file is not drawn; the file with the very nearest is hidden.
    m_data->ipls[0]->instances[2].drawn = 0;
    m_data->ipls[1]->visible = false;
    const int uid = m_view->pickObject(centre().x(), centre().y());
    QCOMPARE(uid, m_data->ipls[0]->instances[1].uid);
    // Nothing above the boxes.
    QCOMPARE(m_view->pickObject(centre().x(), 2), -1);
}

void TestPicking::placementsWithoutDefinitionSkipped()
{
    // Id 4242 has no definition; forced drawn, it must be passed over by every pass and the pick.
    load(QByteArray("4242, nothing, 0, 0, 20, 15, 0, 0, 0, 1, -1\n") + box(0, 30), QByteArray());
    m_data->ipls[0]->instances[0].drawn = 1;
    m_view->show2dfx = true;
    m_view->buildDisplayList(12);
    QCOMPARE(m_view->pickObject(centre().x(), centre().y()), m_data->ipls[0]->instances[1].uid);
    m_view->selectedUid = m_data->ipls[0]->instances[0].uid;
    m_view->grabFramebuffer(); // the selection has nothing to draw either
}

void TestPicking::equalDepthKeepsEarlier()
{
    load(box(0, 30), box(0, 30));
    QCOMPARE(m_view->pickObject(centre().x(), centre().y()), m_data->ipls[0]->instances[0].uid);
}

void TestPicking::doubleClickOpensEditor()
{
    load(box(0, 30), QByteArray());
    const int uid = m_data->ipls[0]->instances[0].uid;
    QTest::mouseDClick(m_view, Qt::LeftButton, Qt::NoModifier, centre());
    QCOMPARE(m_view->selectedUid, uid);
    QVERIFY(!m_view->placing);
    QVERIFY(m_view->editor && m_view->editor->isVisible());
    QCOMPARE(m_view->selectedInstance, &m_data->ipls[0]->instances[0]);
    // The selection is left out of the list but can be picked again.
    QCOMPARE(m_view->pickObject(centre().x(), centre().y()), uid);
    // Opening the editor changes nothing.
    QCOMPARE(m_data->ipls[0]->instances[0].x, 0.0);
    QVERIFY(!m_data->ipls[0]->modified);
}

void TestPicking::doubleClickOnNothingKeepsSelection()
{
    load(box(0, 30), QByteArray());
    QTest::mouseDClick(m_view, Qt::LeftButton, Qt::NoModifier, centre());
    CIPLViewer *editor = m_view->editor;
    QVERIFY(editor);
    QTest::mouseDClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(centre().x(), 2));
    QCOMPARE(m_view->editor, editor);
    QCOMPARE(m_view->selectedUid, m_data->ipls[0]->instances[0].uid);
}

void TestPicking::selectingAnotherReplacesEditor()
{
    load(box(0, 30), box(40, 30));
    m_view->selectedUid = m_data->ipls[0]->instances[0].uid;
    m_view->selectObject(m_view->selectedUid);
    QPointer<CIPLViewer> first = m_view->editor;
    QSignalSpy status(m_view, &CMapView::statusText);
    const int other = m_data->ipls[1]->instances[0].uid;
    m_view->selectedUid = other;
    m_view->selectObject(other);
    QVERIFY(first && !first->isVisible());
    QVERIFY(m_view->editor != first);
    QCOMPARE(m_view->selectedInstance, &m_data->ipls[1]->instances[0]);
    QCOMPARE(status.count(), 2); // the found placement, then the one rebuild
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    // A uid nobody has changes nothing.
    CIPLViewer *editor = m_view->editor;
    m_view->selectObject(999999);
    QCOMPARE(m_view->editor, editor);
}

void TestPicking::groundPointUnderCentre()
{
    load(QByteArray(), QByteArray());
    // Looking down at 45 degrees from 20 above the plane: the centre ray meets it right under
    // the camera target.
    m_view->centreX = 100;
    m_view->centreY = -50;
    m_view->centreZ = 7;
    m_view->heightOffset = 3;
    m_view->pitch = 45;
    TVector3d p;
    m_view->ScreenToWorldCoords(centre().x(), centre().y(), p);
    QVERIFY2(qAbs(p.x - 100) < 0.2 && qAbs(p.y + 50) < 0.3,
             qPrintable(QString("%1 %2").arg(p.x).arg(p.y)));
    QCOMPARE(p.z, 4.0);
}

void TestPicking::rayAboveHorizonIsNotUsed()
{
    load(box(0, 30), QByteArray());
    m_view->selectedUid = m_data->ipls[0]->instances[0].uid;
    m_view->selectObject(m_view->selectedUid);
    // Press below the horizon, then drag to the top row, where the ray never meets the plane.
    const QPoint low(centre().x(), m_view->height() - 10);
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, low);
    const TVector3d reference = m_view->lastWorldPoint;
    QVERIFY(std::isfinite(reference.x) && std::isfinite(reference.y));
    QMouseEvent move(QEvent::MouseMove, QPointF(centre().x(), 1),
                     m_view->mapToGlobal(QPointF(centre().x(), 1)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(m_view, &move);
    const TIPLInstance &inst = m_data->ipls[0]->instances[0];
    QCOMPARE(inst.x, 0.0);
    QCOMPARE(inst.y, 30.0);
    QCOMPARE(m_view->lastWorldPoint.y, reference.y);
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, low);

    // Pressed above the horizon: the first point on the plane is only the new reference.
    const QPoint high(centre().x(), 1);
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, high);
    QMouseEvent down(QEvent::MouseMove, QPointF(low), m_view->mapToGlobal(QPointF(low)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &down);
    QCOMPARE(inst.x, 0.0);
    QCOMPARE(inst.y, 30.0);
    const QPoint next = low + QPoint(20, 0);
    QMouseEvent along(QEvent::MouseMove, QPointF(next), m_view->mapToGlobal(QPointF(next)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &along);
    QVERIFY(inst.x > 0);
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, next);
}

void TestPicking::dragMovesXYAndMarksFile()
{
    load(box(0, 30), QByteArray());
    TIPLInstance &inst = m_data->ipls[0]->instances[0];
    inst.rotation = TQuaternion(0, 0, 0.5, 0.8660254);
    m_view->selectedUid = inst.uid;
    m_view->selectObject(inst.uid);
    const QPoint from(centre().x(), m_view->height() - 40);
    const QPoint to(centre().x() + 30, m_view->height() - 20);
    TVector3d a, b;
    m_view->ScreenToWorldCoords(from.x(), from.y(), a);
    m_view->ScreenToWorldCoords(to.x(), to.y(), b);
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), m_view->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &move);
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(qAbs(inst.x - (b.x - a.x)) < 1e-6);
    QVERIFY(qAbs(inst.y - (30 + b.y - a.y)) < 1e-6);
    QCOMPARE(inst.z, 15.0);
    QCOMPARE(inst.rotation.z, 0.5);
    QVERIFY(m_data->ipls[0]->modified);
    auto *xEdit = m_view->editor->findChild<QLineEdit *>("xEdit");
    QVERIFY(xEdit);
    QVERIFY(qAbs(xEdit->text().toDouble() - inst.x) < 1e-3);
    // A binary placement moves but leaves its file unmarked: it is never written.
    m_data->ipls[0]->modified = false;
    inst.binary = 1;
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, to);
    QMouseEvent back(QEvent::MouseMove, QPointF(from), m_view->mapToGlobal(QPointF(from)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &back);
    QVERIFY(qAbs(inst.x) < 1e-6);
    QVERIFY(!m_data->ipls[0]->modified);
}

void TestPicking::closeAndCancel()
{
    load(box(0, 30), QByteArray());
    QSignalSpy status(m_view, &CMapView::statusText);
    m_view->closeIPL(); // nothing open: nothing happens
    QCOMPARE(status.count(), 0);
    m_view->cancelAll(); // still rebuilds
    QCOMPARE(status.count(), 1);

    m_view->selectedUid = m_data->ipls[0]->instances[0].uid;
    m_view->selectObject(m_view->selectedUid);
    QPointer<CIPLViewer> editor = m_view->editor;
    // Apply closes the editor through its closeMe().
    QMetaObject::invokeMethod(editor, "closeMe");
    QVERIFY(!m_view->editor);
    QCOMPARE(m_view->selectedUid, -1);
    QVERIFY(!m_view->selectedInstance);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editor);

    m_view->selectedUid = m_data->ipls[0]->instances[0].uid;
    m_view->selectObject(m_view->selectedUid);
    m_view->cancelAll();
    QVERIFY(!m_view->editor);
    QCOMPARE(m_view->selectedUid, -1);
    m_view->setContext(1);
    QCOMPARE(m_view->context, 1);
}

// Opens the object menu at `at`, records its entries and triggers `choose` (none: just close);
// `next` answers the dialog the entry opens.
static QStringList rightClick(CMapView *view, const QPoint &at, const QString &choose = QString(),
                              const DialogDriver::Action &next = {})
{
    QStringList entries;
    DialogDriver driver;
    driver.then([&](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        QVERIFY(menu);
        QAction *picked = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator()) continue;
            entries << a->text() + (a->isEnabled() ? "" : " (off)");
            if (a->text() == choose) picked = a;
        }
        menu->close();
        if (picked) picked->trigger();
    });
    if (next) driver.then(next);
    StderrCapture err;
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, at);
    err.text();
    return entries;
}

void TestPicking::nothingDrawnShowsInTheNext_data()
{
    QTest::addColumn<bool>("lights");
    QTest::newRow("a selection cancelled") << false;
    QTest::newRow("with the lights and coronas") << true;
}

// Three placements of a model without colours or texture of its own, one half-transparent and a
// lamp: the first frame, drawn from the view's own setup, the next one and the one after a
// selection was cancelled are the same, and the plain model is white in each.
void TestPicking::nothingDrawnShowsInTheNext()
{
    QFETCH(bool, lights);
    const float lo[3] = {-5, -5, 0}, hi[3] = {5, 5, 10};
    const quint8 none[4] = {0, 0, 0, 0}, half[4] = {200, 200, 200, 128};
    // The bare model names a texture that its dictionary lacks.
    DffWriter::Clump plain, glass, bare;
    plain.geometries = {DffWriter::box(lo, hi, "", none)};
    plain.geometries[0].format &= ~0x08u;
    glass.geometries = {DffWriter::box(lo, hi, "", half)};
    bare.geometries = {DffWriter::box(lo, hi, "nosuch", none)};
    bare.geometries[0].format &= ~0x08u;
    m_game->write("models/demo.img",
                  ImgWriter::version2({{"plain.dff", DffWriter::clump(plain), -1, -1},
                                       {"glass.dff", DffWriter::clump(glass), -1, -1},
                                       {"bare.dff", DffWriter::clump(bare), -1, -1}}));
    QByteArray ide = m_game->read("data/maps/demo/demo.ide");
    ide.replace("end\ntobj", "9010, plain, demo_tex, 300, 0\n9011, glass, demo_tex, 300, 0\n"
                             "9012, bare, demo_tex, 300, 0\nend\ntobj");
    ide += "2dfx\n9011, 0, 0, 12, 0, 255, 0, 200, 0, x, x, x, x, 2, x, x, 0\nend\n";
    m_game->write("data/maps/demo/demo.ide", ide);
    // The bare one first, after whatever the frame before ended with.
    QByteArray placed = "9012, bare, 0, -30, 40, 15, 0, 0, 0, 1, -1\n";
    for (const int x : {-15, 0, 15})
        placed += "9010, plain, 0, " + QByteArray::number(x) + ", 40, 15, 0, 0, 0, 1, -1\n";
    placed += "9011, glass, 0, 30, 40, 15, 0, 0, 0, 1, -1\n"
              "9002, demo_lamp, 0, -24, 30, 12, 0, 0, 0, 1, -1\n";
    load(placed, QByteArray(), lights);
    const QPoint middle = (QPointF(centre()) * m_view->devicePixelRatioF()).toPoint();
    // The first frame, drawn from the view's own setup once its paint has come.
    QTRY_VERIFY(shownFrame(m_view).pixelColor(middle).alpha() > 0);
    const QImage first = shownFrame(m_view);
    QCOMPARE(first.pixelColor(middle), QColor(Qt::white));

    auto frame = [this] {
        return m_view->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    };
    QCOMPARE(frame(), first);
    const int uid = m_data->ipls[0]->instances[2].uid;
    QCOMPARE(m_view->pickObject(centre().x(), centre().y()), uid);
    QTest::mouseDClick(m_view, Qt::LeftButton, Qt::NoModifier, centre());
    QCOMPARE(m_view->selectedUid, uid);
    QVERIFY(frame() != first); // the selection is drawn
    auto *cancel = m_view->editor->findChild<QPushButton *>("cancelButton");
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(m_view->selectedUid, -1);
    QTRY_COMPARE(shownFrame(m_view), first);
    QCOMPARE(frame(), first);
}

void TestPicking::objectMenuEntries()
{
    load(box(0, 30), QByteArray());
    const QStringList onBox = rightClick(m_view, centre(), "Copy");
    QCOMPARE(onBox, QStringList({"demo_box (off)", "New", "Copy", "Paste (off)", "Delete"}));
    QCOMPARE(m_view->copiedUid, m_data->ipls[0]->instances[0].uid);
    // Empty map: no title, Copy and Delete off, Paste on once something was copied.
    const QStringList onNothing = rightClick(m_view, QPoint(centre().x(), 2));
    QCOMPARE(onNothing, QStringList({" (off)", "New", "Copy (off)", "Paste", "Delete (off)"}));
    QCOMPARE(m_view->rightClickUid, -1);
    // A placement of a binary stream cannot be deleted.
    m_data->ipls[0]->instances[0].binary = 1;
    QCOMPARE(rightClick(m_view, centre()).last(), QString("Delete (off)"));
}

void TestPicking::copyPasteIntoOwnFile()
{
    load(box(0, 30) + box(0, 60), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    TIPLInstance &source = ipl->instances[1];
    source.rotation = TQuaternion(0, 0, 0.6, 0.8);
    source.lod = 0;
    source.binary = 1;
    m_view->buildDisplayList(12);
    m_view->setContext(0);
    m_view->copiedUid = source.uid;
    const QPoint at(centre().x() + 40, centre().y());
    rightClick(m_view, at, "Paste");
    QCOMPARE(ipl->instances.size(), 3);
    const TIPLInstance &copy = ipl->instances[2];
    const TIPLInstance &src = ipl->instances[1];
    QCOMPARE(copy.id, src.id);
    QCOMPARE(copy.model, src.model);
    QCOMPARE(copy.z, src.z);
    QCOMPARE(copy.rotation.z, 0.6);
    QCOMPARE(copy.lod, qint16(0));
    QCOMPARE(copy.binary, qint16(0));
    QVERIFY(copy.uid != src.uid);
    QVERIFY(copy.x > 0); // the point under the click, right of the centre
    QVERIFY(ipl->modified);
    QCOMPARE(m_view->selectedUid, copy.uid);
    QVERIFY(m_view->editor && !m_view->placing);
}

void TestPicking::pasteIntoOtherFileDropsLod()
{
    load(box(0, 30) + box(0, 60), box(40, 30));
    CIPLFile *from = m_data->ipls[0].get();
    CIPLFile *to = m_data->ipls[1].get();
    from->instances[1].lod = 0;
    to->instances[0].lod = 0;
    m_view->buildDisplayList(12);
    m_view->setContext(1);
    m_view->copiedUid = from->instances[1].uid;
    rightClick(m_view, QPoint(centre().x() + 40, centre().y()), "Paste");
    QCOMPARE(to->instances.size(), 2);
    // Index 0 in the destination is another placement, and the copy's own index is 1.
    QCOMPARE(to->instances[1].lod, qint32(-1));
    QCOMPARE(from->instances[1].lod, qint32(0));
    QCOMPARE(to->instances[0].lod, qint32(0));
}

void TestPicking::pasteNeedsDestination()
{
    load(box(0, 30), QByteArray());
    m_view->copiedUid = m_data->ipls[0]->instances[0].uid;
    DialogDriver driver;
    driver.clickButton("OK");
    m_view->pasteObject();
    QCOMPARE(driver.seen.size(), 1);
    QCOMPARE(driver.seen[0].title, QString("Paste Item"));
    QCOMPARE(driver.seen[0].text,
             QString("Please select a destination IPL from the Placements window"));
    QCOMPARE(m_data->ipls[0]->instances.size(), 1);
}

void TestPicking::deleteClosesEditorFirst()
{
    load(box(0, 30) + box(0, 60), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    m_view->selectedUid = ipl->instances[1].uid;
    m_view->selectObject(m_view->selectedUid);
    QPointer<CIPLViewer> editor = m_view->editor;
    QSignalSpy refreshed(m_view, &CMapView::refreshIPL);
    rightClick(m_view, centre(), "Delete"); // the nearer box, in the selected one's file
    QCOMPARE(ipl->instances.size(), 1);
    QVERIFY(!m_view->editor && !m_view->selectedInstance);
    QVERIFY(editor && !editor->isVisible());
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(ipl->modified);
}

void TestPicking::deleteRefusedWhileStreamsLinkIt()
{
    load(box(0, 30) + box(0, 60), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    // A stream placement whose LOD is the nearer box: the streams on disk name it by position.
    TIPLInstance streamed;
    streamed.uid = ipl->nextUid++;
    streamed.binary = 1;
    streamed.lod = 0;
    ipl->instances.append(streamed);
    DialogDriver driver;
    driver.then([](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        QVERIFY(menu);
        menu->close();
        for (QAction *a : menu->actions())
            if (a->text() == "Delete") a->trigger();
    });
    driver.clickButton("OK");
    QTest::mousePress(m_view, Qt::RightButton, Qt::NoModifier, centre());
    QTest::mouseRelease(m_view, Qt::RightButton, Qt::NoModifier, centre());
    QTRY_VERIFY(driver.finished());
    QCOMPARE(driver.seen.at(1).title, QString("Delete"));
    QVERIFY(driver.seen.at(1).text.contains("binary streams"));
    QCOMPARE(ipl->instances.size(), 3);
    QCOMPARE(ipl->instances[2].lod, 0);
    QVERIFY(!ipl->modified);
}

void TestPicking::cancelRemovesPasted()
{
    load(box(0, 30), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    m_view->setContext(0);
    m_view->copiedUid = ipl->instances[0].uid;
    rightClick(m_view, centre(), "Paste");
    QCOMPARE(ipl->instances.size(), 2);
    QSignalSpy refreshed(m_view, &CMapView::refreshIPL);
    auto *cancel = m_view->editor->findChild<QPushButton *>("cancelButton");
    cancel->click();
    QCOMPARE(ipl->instances.size(), 1);
    QVERIFY(!m_view->editor);
    QCOMPARE(m_view->selectedUid, -1);
    QCOMPARE(refreshed.count(), 1);
    // An editor opened without placing: Cancel keeps the placement.
    m_view->selectedUid = ipl->instances[0].uid;
    m_view->selectObject(m_view->selectedUid);
    m_view->editor->findChild<QPushButton *>("cancelButton")->click();
    QCOMPARE(ipl->instances.size(), 1);
}

// In the item chooser: the first file's second definition, then OK.
static void chooseSecondItem(QWidget *w)
{
    auto *chooser = qobject_cast<CIDEChooser *>(w);
    QVERIFY(chooser);
    const QRect file = chooser->fileList->visualItemRect(chooser->fileList->topLevelItem(0));
    QTest::mousePress(chooser->fileList->viewport(), Qt::LeftButton, {}, file.center());
    QTest::mouseRelease(chooser->fileList->viewport(), Qt::LeftButton, {}, file.center());
    const QRect row = chooser->itemList->visualRect(chooser->itemList->model()->index(1, 0));
    QTest::mouseClick(chooser->itemList->viewport(), Qt::LeftButton, {}, row.center());
    chooser->okButton->click();
}

void TestPicking::newPlacesChosenDefinition()
{
    load(box(0, 30), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    {
        DialogDriver driver; // no destination yet
        driver.clickButton("OK");
        m_view->newObject();
        QCOMPARE(driver.seen.size(), 1);
        QCOMPARE(driver.seen[0].title, QString("Paste Item"));
    }
    m_view->setContext(0);
    {
        DialogDriver driver; // chooser cancelled: nothing
        driver.reject();
        m_view->newObject();
    }
    QCOMPARE(ipl->instances.size(), 1);

    m_view->centreZ = 5;
    m_view->heightOffset = 2;
    DialogDriver driver;
    driver.then(chooseSecondItem);
    QSignalSpy refreshed(m_view, &CMapView::refreshIPL);
    StderrCapture err;
    // The point under a press on the ground, below the horizon.
    const QPoint low(centre().x(), m_view->height() - 20);
    QTest::mousePress(m_view, Qt::LeftButton, Qt::NoModifier, low);
    QTest::mouseRelease(m_view, Qt::LeftButton, Qt::NoModifier, low);
    m_view->newObject();
    err.text();
    QCOMPARE(ipl->instances.size(), 2);
    const TIPLInstance &made = ipl->instances[1];
    QVERIFY(made.definition);
    QCOMPARE(made.model, made.definition->model);
    QCOMPARE(made.z, 3.0); // centreZ - heightOffset, whatever the depth under the mouse
    // On the ground square under the press, not on the far plane beyond it.
    QVERIFY2(qAbs(made.x) < 10 && made.y > -20 && made.y < 100,
             qPrintable(QString::number(made.y)));
    QCOMPARE(made.lod, qint16(-1));
    QVERIFY(made.definition->loaded);
    QCOMPARE(m_view->selectedUid, made.uid);
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(ipl->modified);
}

void TestPicking::newLandsAtPressGroundPoint_data()
{
    QTest::addColumn<float>("centreZ");
    QTest::addColumn<float>("heightOffset");
    QTest::addColumn<float>("pitch");
    QTest::newRow("level, at the origin") << 0.f << 0.f << 0.f;
    QTest::newRow("camera high above its offset") << 400.f << 5.f << 10.f;
    QTest::newRow("camera low, offset above it") << -30.f << 60.f << 25.f;
    QTest::newRow("looking steeply down") << 120.f << -40.f << 60.f;
}

void TestPicking::newLandsAtPressGroundPoint()
{
    QFETCH(float, centreZ);
    QFETCH(float, heightOffset);
    QFETCH(float, pitch);
    load(box(0, 30), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    m_view->setContext(0);
    m_view->centreZ = centreZ;
    m_view->heightOffset = heightOffset;
    m_view->pitch = pitch;
    m_view->update();
    const QPoint at(centre().x() + 30, m_view->height() - 25);
    TVector3d ground;
    m_view->ScreenToWorldCoords(at.x(), at.y(), ground);
    // The real way: a right-click, "New" in its menu, an item in the chooser.
    rightClick(m_view, at, "New", chooseSecondItem);
    QCOMPARE(ipl->instances.size(), 2);
    const TIPLInstance &made = ipl->instances[1];
    const double tolerance = 1e-3 * (1 + qAbs(ground.x) + qAbs(ground.y));
    QVERIFY2(
        qAbs(made.x - ground.x) < tolerance && qAbs(made.y - ground.y) < tolerance,
        qPrintable(QString("%1,%2 not %3,%4").arg(made.x).arg(made.y).arg(ground.x).arg(ground.y)));
    QCOMPARE(made.z, double(centreZ - heightOffset));
    QCOMPARE(m_view->selectedUid, made.uid);
}

void TestPicking::placingOffTheMap_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<float>("centreZ");
    QTest::addColumn<float>("heightOffset");
    QTest::addColumn<bool>("sky");
    // High above its offset the camera sees none of the boxes below: only empty ground.
    QTest::newRow("Paste, empty ground, camera high above its offset")
        << "Paste" << 400.f << 5.f << false;
    QTest::newRow("Paste, empty ground, level camera") << "Paste" << 0.f << 0.f << false;
    QTest::newRow("Paste, sky") << "Paste" << 400.f << 5.f << true;
    QTest::newRow("New, sky") << "New" << 0.f << 0.f << true;
}

void TestPicking::placingOffTheMap()
{
    QFETCH(QString, command);
    QFETCH(float, centreZ);
    QFETCH(float, heightOffset);
    QFETCH(bool, sky);
    load(box(0, 30), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    m_view->setContext(0);
    m_view->copiedUid = ipl->instances[0].uid;
    m_view->centreZ = centreZ;
    m_view->heightOffset = heightOffset;
    m_view->update();
    // Below the horizon, clear of the box; or the top row, above it.
    const QPoint at = sky ? QPoint(centre().x(), 2) : QPoint(20, m_view->height() - 10);
    TVector3d ground;
    m_view->ScreenToWorldCoords(at.x(), at.y(), ground);
    QSignalSpy notices(m_view, &CMapView::statusMessage);
    bool chooserShown = false;
    rightClick(m_view, at, command, [&](QWidget *w) {
        chooserShown = true;
        chooseSecondItem(w);
    });
    if (sky) {
        // The ray meets no ground in front of the eye: nothing is placed, and the user hears why
        // before choosing anything.
        QVERIFY(!chooserShown);
        QCOMPARE(ipl->instances.size(), 1);
        QVERIFY(!m_view->editor);
        QCOMPARE(notices.count(), 1);
        QVERIFY(notices[0][0].toString().startsWith("Nothing placed"));
        return;
    }
    QCOMPARE(ipl->instances.size(), 2);
    const TIPLInstance &copy = ipl->instances[1];
    // Where the ray of the click met the ground, not 8000 units ahead on the far plane.
    const double tolerance = 1e-3 * (1 + qAbs(ground.x) + qAbs(ground.y));
    QVERIFY2(
        qAbs(copy.x - ground.x) < tolerance && qAbs(copy.y - ground.y) < tolerance,
        qPrintable(QString("%1,%2 not %3,%4").arg(copy.x).arg(copy.y).arg(ground.x).arg(ground.y)));
    QVERIFY(qAbs(copy.y) < 1000);
    QCOMPARE(copy.z, 15.0); // the source's
    QCOMPARE(notices.count(), 0);
}

void TestPicking::pasteFromDeletedFileDoesNothing()
{
    load(box(0, 30), box(40, 30));
    m_view->setContext(0);
    m_view->copiedUid = m_data->ipls[1]->instances[0].uid;
    QVERIFY(m_data->deleteIPL(m_data->ipls[1]->name));
    QSignalSpy refreshed(m_view, &CMapView::refreshIPL);
    rightClick(m_view, QPoint(20, m_view->height() - 10), "Paste");
    QCOMPARE(m_data->ipls[0]->instances.size(), 1);
    QVERIFY(!m_data->ipls[0]->modified);
    QVERIFY(!m_view->editor);
    QCOMPARE(refreshed.count(), 0);
}

void TestPicking::cancelRemovesTheEditedPlacement()
{
    load(box(0, 30) + box(0, 60), QByteArray());
    CIPLFile *ipl = m_data->ipls[0].get();
    m_view->setContext(0);
    m_view->copiedUid = ipl->instances[0].uid;
    rightClick(m_view, QPoint(20, m_view->height() - 10), "Paste");
    QCOMPARE(ipl->instances.size(), 3);
    const int pasted = ipl->instances[2].uid;
    const int other = ipl->instances[1].uid;
    // The selected uid moved on (a refresh or another command set it): Cancel still takes away
    // the placement its editor was opened for, and only that.
    m_view->selectedUid = other;
    m_view->editor->findChild<QPushButton *>("cancelButton")->click();
    QCOMPARE(ipl->instances.size(), 2);
    QCOMPARE(ipl->indexOfUid(pasted), -1);
    QVERIFY(ipl->indexOfUid(m_view->copiedUid) != -1);
    QVERIFY(ipl->indexOfUid(other) != -1);
    QVERIFY(!m_view->editor);
}

TOLVANE_TEST_MAIN(TestPicking)
#include "tst_picking.moc"
