/*
 * Qt Test cases for the placement editor window CIPLViewer, each run against one TIPLInstance held
 * in a CIPLFile. Fixture builds a registry and file at paths that are never read, appends one
 * placement to the file, keeps a separate copy for comparison, and opens the editor on the held
 * record. Each test drives the named child widgets through QTest or calls setters, then checks the
 * record, the file's modified flag and the signals redraw, closeMe, Cancelled, showIDE and Move.
 * The last two tests write a real file with TempGame, edit it through the window, save it and read
 * the result back.
 */
#include "gamedata.h"
#include "iplfile.h"
#include "iplviewer.h"
#include "testmain.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <cmath>
#include <memory>

// Lets TQuaternion serve as a column type in the data tables below, so QFETCH can hand a rotation
// to a test.
Q_DECLARE_METATYPE(TQuaternion)

namespace {

// Exact component-wise equality with no tolerance, because the tests check that untouched
// rotations keep their bits; a NaN component never compares equal, even to itself.
bool same(const TQuaternion &a, const TQuaternion &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

QString text(const TQuaternion &q)
{
    // Prints 17 significant digits so that two doubles differing only in their last bits still
    // print differently in a failure message.
    return QString("(%1, %2, %3, %4)")
        .arg(q.x, 0, 'g', 17)
        .arg(q.y, 0, 'g', 17)
        .arg(q.z, 0, 'g', 17)
        .arg(q.w, 0, 'g', 17);
}

// Reports both quaternions in full when they differ, instead of a bare failed condition.
#define COMPARE_ROTATION(actual, expected)                                                         \
    QVERIFY2(same(actual, expected), qPrintable(text(actual) + " != " + text(expected)))

// One placement in one file of a registry, and an editor opened on it.
struct Fixture
{
    // Game defaults to 3 and binary to 0; "/nonexistent" keeps every path off the disk. The
    // coordinates carry more digits than the six-digit field text ("1234.57") or a float can hold,
    // so a test can tell whether the record kept its exact value or took the shown one.
    explicit Fixture(int game = 3, qint16 binary = 0)
        : data("/nonexistent", game), file("/nonexistent", "DATA/MAPS/test.ipl", nullptr, game)
    {
        TIPLInstance p;
        p.uid = 7;
        p.id = 1412;
        p.model = "lodroad01";
        p.interior = 0;
        p.x = 1234.5678;
        p.y = -987.654321;
        p.z = 12.25;
        p.rotation = TQuaternion(0.1, 0.2, 0.3, 0.9273618495495704);
        p.binary = binary;
        // instance points at the placement held by the file, which is what the editor edits; p
        // itself stays a local copy.
        instance = &file.instances.append(p);
        // original is taken from the same values and is never handed to the editor, so it always
        // holds the placement as the window opened.
        original = p;
    }
    CIPLViewer *open()
    {
        // The window has no parent; assigning the unique_ptr destroys any editor opened earlier by
        // the same fixture.
        viewer = std::make_unique<CIPLViewer>(nullptr, &data, &file, instance);
        viewer->show();
        // Only warns, so a window manager that never reports exposure does not fail tests that do
        // not depend on it.
        if (!QTest::qWaitForWindowExposed(viewer.get())) qWarning("editor not exposed");
        return viewer.get();
    }
    template <typename T> T *child(const char *name)
    {
        // Children are found by object name anywhere below the window.
        T *w = viewer->findChild<T *>(QLatin1String(name));
        // Aborts the whole run, because every helper and test uses the returned pointer without
        // checking it.
        if (!w) qFatal("no child %s", name);
        return w;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(name); }
    void click(const char *name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Selecting all first makes the keystrokes replace the text; keyClicks sends one key per
    // character, so the editor sees each intermediate text, for example "1", "12", "12." and
    // "12.5".
    void type(const char *name, const QString &what)
    {
        QLineEdit *e = edit(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, what);
    }
    bool unchanged() const
    {
        // Compares position, rotation, id and model exactly; uid, interior and binary are not
        // compared.
        return instance->x == original.x && instance->y == original.y &&
               instance->z == original.z && same(instance->rotation, original.rotation) &&
               instance->id == original.id && instance->model == original.model;
    }

    // Members are destroyed in reverse order, so viewer goes first, before the file that instance
    // points into.
    CGameData data;
    CIPLFile file;
    TIPLInstance *instance;
    TIPLInstance original;
    std::unique_ptr<CIPLViewer> viewer;
};

} // namespace

class TestIPLViewer : public QObject
{
    Q_OBJECT
private slots:
    void window();
    void controls_data();
    void controls();
    void openingWritesNothing_data();
    void openingWritesNothing();
    void typing_data();
    void typing();
    void typingIntoShownFieldsChangesNothing();
    void angleValidator();
    void stepButtons_data();
    void stepButtons();
    void stepButtonRepeats();
    void sliders();
    void undoRestores();
    void resetAngleKeepsPosition();
    void cancel();
    void cancelAfterSaveMarksAgain();
    void applyAndClose();
    void closeButtonEmitsOnce();
    void ideAndCentre();
    void binaryPlacement();
    void updateCoordsFollowsDrag();
    void editReachesDisk();
    void typedReadsBack_data();
    void typedReadsBack();
};

// Checks the window's fixed geometry, its flags, title, colours, validators and the ranges of its
// controls.
void TestIPLViewer::window()
{
    Fixture f;
    CIPLViewer *v = f.open();
    QCOMPARE(v->windowTitle(), QString("Item Placement"));
    QVERIFY(v->isWindow());
    QCOMPARE(v->parentWidget(), nullptr);
    // Equal size, minimum and maximum make the window impossible to resize.
    QCOMPARE(v->size(), QSize(540, 335));
    QCOMPARE(v->minimumSize(), QSize(540, 335));
    QCOMPARE(v->maximumSize(), QSize(540, 335));
    QCOMPARE(v->pos(), QPoint(5, 5));
    const Qt::WindowFlags flags = v->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);

    QLabel *title = f.child<QLabel>("title");
    QCOMPARE(title->textFormat(), Qt::RichText);
    // Twenty-four non-breaking spaces separate the blue heading from the file's relative path in
    // green.
    QCOMPARE(title->text(), QString("<font color='blue'>Item Placement (IPL) Instance</font>") +
                                QString("&nbsp;").repeated(24) +
                                "<font color='green'>DATA/MAPS/test.ipl</font>");

    // Colours: the background brush of every colour group.
    const struct
    {
        const char *name;
        QColor colour;
    } coloured[] = {{"xEdit", QColor(255, 206, 206)}, {"xRotEdit", QColor(255, 206, 206)},
                    {"yEdit", QColor(206, 255, 206)}, {"yRotEdit", QColor(206, 255, 206)},
                    {"zEdit", QColor(206, 206, 255)}, {"zRotEdit", QColor(206, 206, 255)}};
    for (const auto &c : coloured) {
        QLineEdit *e = f.edit(c.name);
        // All three colour groups are checked so that the tint stays when the window is inactive
        // or disabled.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(e->palette().brush(g, e->backgroundRole()).color(), c.colour);
    }

    // One validator for the three angles, none for the positions.
    const QValidator *angles = f.edit("xRotEdit")->validator();
    // The cast is to a const pointer because validator() returns a const validator.
    auto *dv = qobject_cast<const QDoubleValidator *>(angles);
    QVERIFY(dv);
    QCOMPARE(dv->bottom(), 0.0);
    QCOMPARE(dv->top(), 360.0);
    QCOMPARE(dv->decimals(), 4);
    // The same validator object is shared by all three angle fields, not a copy with equal
    // settings.
    QCOMPARE(f.edit("yRotEdit")->validator(), angles);
    QCOMPARE(f.edit("zRotEdit")->validator(), angles);
    // Position fields take any text, and the id and line fields only display.
    for (const char *name : {"xEdit", "yEdit", "zEdit", "idEdit", "iplLine"})
        QCOMPARE(f.edit(name)->validator(), nullptr);

    for (const char *name : {"xSlider", "ySlider", "zSlider"}) {
        QSlider *s = f.child<QSlider>(name);
        QCOMPARE(s->orientation(), Qt::Horizontal);
        QCOMPARE(s->minimum(), 0);
        QCOMPARE(s->maximum(), 360);
    }
    // Auto-repeat is what lets a held step button keep stepping, as stepButtonRepeats measures.
    for (const char *name : {"xMinus", "xPlus", "yMinus", "yPlus", "zMinus", "zPlus"})
        QVERIFY(f.child<QPushButton>(name)->autoRepeat());
    for (const char *name : {"undoButton", "cancelButton", "applyButton"})
        QVERIFY(!f.child<QPushButton>(name)->icon().isNull());
    // The placement's interior is 0, so the box starts unchecked.
    QCOMPARE(f.child<QCheckBox>("interiorBox")->isChecked(), false);
}

void TestIPLViewer::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("enabled");
    const struct
    {
        const char *name, *label;
        QRect rect;
    } rows[] = {
        {"iplLine", nullptr, {5, 35, 530, 20}},
        {"detailsBox", "Item Details", {5, 60, 532, 50}},
        {"idLabel", "ID Number:", {10, 80, 80, 20}},
        {"idEdit", "1412", {100, 80, 110, 20}},
        {"modelLabel", "Model Name:", {220, 80, 80, 20}},
        {"modelEdit", "lodroad01", {310, 80, 215, 20}},
        {"positionBox", "Item Position:", {5, 110, 532, 175}},
        {"positionLabel", "Position:", {10, 130, 60, 20}},
        {"xMinus", "-", {95, 130, 20, 20}},
        {"xEdit", "1234.57", {120, 130, 90, 20}},
        {"xPlus", "+", {215, 130, 20, 20}},
        {"yMinus", "-", {245, 130, 20, 20}},
        {"yEdit", "-987.654", {270, 130, 90, 20}},
        {"yPlus", "+", {365, 130, 20, 20}},
        {"zMinus", "-", {395, 130, 20, 20}},
        {"zEdit", "12.25", {420, 130, 90, 20}},
        {"zPlus", "+", {515, 130, 20, 20}},
        {"rotationLabel", "Rotation:", {10, 170, 60, 20}},
        {"xRotEdit", nullptr, {95, 160, 140, 20}},
        {"xSlider", nullptr, {95, 190, 140, 20}},
        {"yRotEdit", nullptr, {245, 160, 140, 20}},
        {"ySlider", nullptr, {245, 190, 140, 20}},
        {"zRotEdit", nullptr, {395, 160, 140, 20}},
        {"zSlider", nullptr, {395, 190, 140, 20}},
        {"interiorLabel", "Interior:", {10, 220, 60, 20}},
        {"interiorBox", "Interior:", {95, 220, 100, 20}},
        {"interiorNote",
         "<font color='red'>Vice City and San Andreas Only</font>",
         {200, 220, 200, 30}},
        {"resetButton", "Reset Angle", {400, 250, 120, 25}},
        {"undoButton", "Undo", {315, 290, 60, 25}},
        {"cancelButton", "Cancel", {385, 290, 70, 25}},
        {"applyButton", "Apply", {465, 290, 70, 25}},
        {"ideButton", "Show Item Definition (IDE)", {10, 290, 200, 25}},
        {"centreButton", "Centre on Object", {400, 220, 120, 25}},
    };
    // The enabled column is true for every widget except modelEdit.
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString(r.name) << (r.label ? QString(r.label) : QString())
                              << r.rect << (QString(r.name) != "modelEdit");
}

// Every widget must sit directly on the central widget, not inside its group box.
void TestIPLViewer::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);
    Fixture f;
    f.open();
    QWidget *w = f.viewer->findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget(), f.viewer->centralWidget());
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->isEnabled(), enabled);
    // Rows with a null label (the angle fields, sliders and IPL line) stop after geometry and
    // enabled state.
    if (label.isNull()) return;
    QString shown;
    // QAbstractButton covers both push buttons and the check box, so interiorBox is checked by its
    // button text "Interior:".
    if (auto *l = qobject_cast<QLabel *>(w))
        shown = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        shown = b->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        shown = g->title();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        shown = e->text();
    QCOMPARE(shown, label);
}

// Each row gives a stored rotation, the three angle texts the editor should show for it, and the x
// slider's position.
void TestIPLViewer::openingWritesNothing_data()
{
    QTest::addColumn<TQuaternion>("rotation");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("c");
    QTest::addColumn<int>("slider");
    QTest::newRow("identity") << TQuaternion(0, 0, 0, 1) << "0"
                              << "0"
                              << "0" << 0;
    // toEuler would rescale this one to (0, 0, 0, 1) if it ran on the record.
    QTest::newRow("not unit") << TQuaternion(0, 0, 0, 2) << "0"
                              << "0"
                              << "0" << 0;
    // Equal z and w components of about 0.7071 turn only the third angle, which the editor shows
    // as "90".
    QTest::newRow("pole") << TQuaternion(0, 0, 0.70710678, 0.70710678) << "0"
                          << "0"
                          << "90" << 0;
    TQuaternion q;
    q.fromEuler(45.7, 0.5, 10);
    // The slider shows 45 for an angle of 45.7, so the angle is truncated on its way to the
    // slider, not rounded.
    QTest::newRow("general") << q << "45.7"
                             << "0.5"
                             << "10" << 45;
}

void TestIPLViewer::openingWritesNothing()
{
    QFETCH(TQuaternion, rotation);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, c);
    QFETCH(int, slider);
    Fixture f;
    // Both the record and the reference copy get the row's rotation, so unchanged() compares
    // against it.
    f.instance->rotation = rotation;
    f.original.rotation = rotation;
    // The line is rendered before the window opens, so an equal line afterwards shows that opening
    // did not rewrite the record.
    const QString line = CIPLFile::instanceText(*f.instance, 3);
    f.open();
    QVERIFY(f.unchanged());
    // The record keeps 1234.5678 while its field shows "1234.57".
    QCOMPARE(f.instance->x, 1234.5678);
    QVERIFY(!f.file.modified);
    QCOMPARE(f.edit("xEdit")->text(), QString("1234.57"));
    QCOMPARE(f.edit("iplLine")->text(), line);
    QCOMPARE(f.edit("xRotEdit")->text(), a);
    QCOMPARE(f.edit("yRotEdit")->text(), b);
    QCOMPARE(f.edit("zRotEdit")->text(), c);
    QCOMPARE(f.child<QSlider>("xSlider")->value(), slider);
    // Undo on an untouched editor gives back the very same record and marks nothing.
    f.click("undoButton");
    QVERIFY(f.unchanged());
    QVERIFY(!f.file.modified);
}

// value is what the edited axis should hold once the whole text is typed. "0.1" expects
// double(0.1f), so typed text is read at single precision; letters, a value beyond float range,
// "nan" and "inf" all leave 0.
void TestIPLViewer::typing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("value");
    QTest::newRow("x") << "xEdit"
                       << "12.5" << 0 << 12.5;
    QTest::newRow("x single precision") << "xEdit"
                                        << "0.1" << 0 << double(0.1f);
    QTest::newRow("y letters") << "yEdit"
                               << "abc" << 1 << 0.0;
    QTest::newRow("z too large") << "zEdit"
                                 << "1e39" << 2 << 0.0;
    QTest::newRow("z not a number") << "zEdit"
                                    << "nan" << 2 << 0.0;
    QTest::newRow("z infinite") << "zEdit"
                                << "inf" << 2 << 0.0;
    QTest::newRow("y negative") << "yEdit"
                                << "-3.25" << 1 << -3.25;
}

void TestIPLViewer::typing()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, axis);
    QFETCH(double, value);
    Fixture f;
    f.open();
    QSignalSpy redraw(f.viewer.get(), &CIPLViewer::redraw);
    f.type(qPrintable(field), typed);
    // Holds even for "abc", which leaves the value at 0 after each key.
    QCOMPARE(redraw.count(), typed.size()); // the record follows every keystroke
    // The arrays let one loop check that only the chosen axis moved and the other two kept their
    // exact values.
    const double coords[] = {f.instance->x, f.instance->y, f.instance->z};
    const double before[] = {f.original.x, f.original.y, f.original.z};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(coords[i], i == axis ? value : before[i]);
    // The other fields were not touched, so their exact values stay.
    COMPARE_ROTATION(f.instance->rotation, f.original.rotation);
    QCOMPARE(f.edit(qPrintable(field))->text(), typed);
    // Typing refreshes the IPL line on each keystroke, unlike the step buttons.
    QCOMPARE(f.edit("iplLine")->text(), CIPLFile::instanceText(*f.instance, 3));
    QVERIFY(f.file.modified);
}

// The id field and the IPL line only display, so typing into them must neither write the record
// nor mark the file.
void TestIPLViewer::typingIntoShownFieldsChangesNothing()
{
    Fixture f;
    f.open();
    f.type("idEdit", "99");
    f.type("iplLine", "1, junk");
    QVERIFY(f.unchanged());
    QVERIFY(!f.file.modified);
    // Typing a field back to the text it showed gives back the exact value behind it.
    QLineEdit *x = f.edit("xEdit");
    x->setFocus();
    x->end(false);
    // "1234.57" becomes "1234.5", which reads as the float 1234.5.
    QTest::keyClick(x, Qt::Key_Backspace);
    QCOMPARE(f.instance->x, double(1234.5f));
    QTest::keyClick(x, Qt::Key_7);
    // Typing back to "1234.57", the text shown at opening, restores the exact 1234.5678 instead of
    // the float nearest 1234.57.
    QCOMPARE(f.instance->x, 1234.5678);
    QVERIFY(f.unchanged());
}

void TestIPLViewer::angleValidator()
{
    Fixture f;
    f.open();
    const int slider = f.child<QSlider>("xSlider")->value();
    // The validator drops the 'a', keeps at most four decimals, and rejects the minus sign because
    // the bottom of its range is 0.
    f.type("xRotEdit", "4a0");
    QCOMPARE(f.edit("xRotEdit")->text(), QString("40"));
    f.type("yRotEdit", "12.345678");
    QCOMPARE(f.edit("yRotEdit")->text(), QString("12.3456"));
    f.type("zRotEdit", "-5");
    QCOMPARE(f.edit("zRotEdit")->text(), QString("5"));
    TQuaternion expected(0, 0, 0, 1);
    // The expected rotation is built from the angles read as floats, so any double rounding in the
    // editor would show up here.
    expected.fromEuler(double(40.0f), double(12.3456f), double(5.0f));
    COMPARE_ROTATION(f.instance->rotation, expected);
    // Typing an angle leaves its slider where it was.
    QCOMPARE(f.child<QSlider>("xSlider")->value(), slider);
    QCOMPARE(f.instance->x, f.original.x);
    QVERIFY(f.file.modified);
}

// Each click moves one axis by exactly 1 in either direction.
void TestIPLViewer::stepButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("delta");
    QTest::newRow("x+") << "xPlus" << 0 << 1.0;
    QTest::newRow("x-") << "xMinus" << 0 << -1.0;
    QTest::newRow("y+") << "yPlus" << 1 << 1.0;
    QTest::newRow("y-") << "yMinus" << 1 << -1.0;
    QTest::newRow("z+") << "zPlus" << 2 << 1.0;
    QTest::newRow("z-") << "zMinus" << 2 << -1.0;
}

void TestIPLViewer::stepButtons()
{
    QFETCH(QString, button);
    QFETCH(int, axis);
    QFETCH(double, delta);
    Fixture f;
    f.open();
    const QString line = f.edit("iplLine")->text();
    QSignalSpy redraw(f.viewer.get(), &CIPLViewer::redraw);
    // Three clicks give three redraws and three steps.
    for (int i = 0; i < 3; ++i)
        f.click(qPrintable(button));
    QCOMPARE(redraw.count(), 3);
    double expected[] = {f.original.x, f.original.y, f.original.z};
    expected[axis] += delta;
    expected[axis] += delta;
    expected[axis] += delta;
    QCOMPARE(f.instance->x, expected[0]);
    QCOMPARE(f.instance->y, expected[1]);
    QCOMPARE(f.instance->z, expected[2]);
    COMPARE_ROTATION(f.instance->rotation, f.original.rotation);
    const char *fields[] = {"xEdit", "yEdit", "zEdit"};
    // The moved field shows six significant digits of the new value.
    QCOMPARE(f.edit(fields[axis])->text(), QString::number(expected[axis], 'g', 6));
    QCOMPARE(f.edit("iplLine")->text(), line); // catches up at the next full write
    QVERIFY(f.file.modified);
}

// Holds zPlus for the repeat delay plus four intervals, then checks the steps that repeated.
void TestIPLViewer::stepButtonRepeats()
{
    Fixture f;
    f.open();
    QPushButton *plus = f.child<QPushButton>("zPlus");
    QTest::mousePress(plus, Qt::LeftButton);
    QTest::qWait(plus->autoRepeatDelay() + 4 * plus->autoRepeatInterval());
    QTest::mouseRelease(plus, Qt::LeftButton);
    // At least three steps are required, leaving slack for timer jitter.
    QVERIFY2(f.instance->z >= f.original.z + 3, qPrintable(QString::number(f.instance->z)));
    // The distance moved must be a whole number, so every repeat adds exactly 1.
    QCOMPARE(f.instance->z - f.original.z, std::floor(f.instance->z - f.original.z));
}

void TestIPLViewer::sliders()
{
    Fixture f;
    f.open();
    const QString b = f.edit("yRotEdit")->text();
    const QString c = f.edit("zRotEdit")->text();
    QSignalSpy redraw(f.viewer.get(), &CIPLViewer::redraw);
    // A programmatic setValue triggers the same update as dragging: one redraw and a rebuilt
    // rotation.
    f.child<QSlider>("xSlider")->setValue(90);
    QCOMPARE(f.edit("xRotEdit")->text(), QString("90"));
    QCOMPARE(redraw.count(), 1);
    TQuaternion expected(0, 0, 0, 1);
    // The editor rebuilds the rotation from the slider's angle and the other two angle fields'
    // texts read as floats.
    expected.fromEuler(90, double(b.toFloat()), double(c.toFloat()));
    COMPARE_ROTATION(f.instance->rotation, expected);
    // Turning leaves the position exactly where it was, not at its six-digit text.
    QCOMPARE(f.instance->x, 1234.5678);
    QCOMPARE(f.instance->y, f.original.y);
    QVERIFY(f.file.modified);
    QCOMPARE(f.edit("iplLine")->text(), CIPLFile::instanceText(*f.instance, 3));

    // A key on the slider, as the user moves it.
    QSlider *z = f.child<QSlider>("zSlider");
    const int before = z->value();
    z->setFocus();
    // One arrow key moves the slider by a single step, and its field follows.
    QTest::keyClick(z, Qt::Key_Right);
    QCOMPARE(z->value(), before + 1);
    QCOMPARE(f.edit("zRotEdit")->text(), QString::number(before + 1));
    expected.fromEuler(90, double(b.toFloat()), before + 1);
    COMPARE_ROTATION(f.instance->rotation, expected);
}

// Mixes a step, typing, a slider turn and direct writes to the record, then checks that undo puts
// back every compared field.
void TestIPLViewer::undoRestores()
{
    Fixture f;
    f.open();
    const QString xText = f.edit("xEdit")->text();
    const QString aText = f.edit("xRotEdit")->text();
    f.click("xPlus");
    f.type("yEdit", "5");
    f.child<QSlider>("ySlider")->setValue(200);
    f.instance->id = 1; // a record changed behind the editor's back is put back too
    f.instance->model = "other";
    QVERIFY(!f.unchanged());
    QSignalSpy redraw(f.viewer.get(), &CIPLViewer::redraw);
    f.click("undoButton");
    // Undo redraws once, however many edits came before it.
    QCOMPARE(redraw.count(), 1);
    QVERIFY(f.unchanged());
    QCOMPARE(f.edit("xEdit")->text(), xText);
    // The field shows the original's six-digit text again.
    QCOMPARE(f.edit("yEdit")->text(), QString("-987.654"));
    QCOMPARE(f.edit("xRotEdit")->text(), aText);
    QCOMPARE(f.edit("idEdit")->text(), QString("1412"));
    QCOMPARE(f.edit("iplLine")->text(), CIPLFile::instanceText(f.original, 3));
    // Undo does not close the window.
    QVERIFY(f.viewer->isVisible());
    // Undo put back what was there: the file still has unsaved edits from this window's view.
    QVERIFY(f.file.modified);
}

// Reset Angle gives back the rotation the window opened with and leaves the stepped position
// alone.
void TestIPLViewer::resetAngleKeepsPosition()
{
    Fixture f;
    f.open();
    const QString angle = f.edit("zRotEdit")->text();
    f.click("xPlus");
    f.child<QSlider>("zSlider")->setValue(300);
    QSignalSpy redraw(f.viewer.get(), &CIPLViewer::redraw);
    f.click("resetButton");
    QCOMPARE(redraw.count(), 1);
    COMPARE_ROTATION(f.instance->rotation, f.original.rotation);
    QCOMPARE(f.instance->x, f.original.x + 1.0);
    QCOMPARE(f.edit("zRotEdit")->text(), angle);
    QCOMPARE(f.edit("xEdit")->text(), QString::number(f.original.x + 1.0, 'g', 6));
}

void TestIPLViewer::cancel()
{
    Fixture f;
    f.open();
    QStringList order;
    // The two handlers record the order in which the signals arrive.
    connect(f.viewer.get(), &CIPLViewer::Cancelled, [&] { order << "Cancelled"; });
    connect(f.viewer.get(), &CIPLViewer::closeMe, [&] {
        order << "closeMe";
        QVERIFY(f.unchanged()); // restored before the owner hears of it
    });
    f.click("zMinus");
    f.type("xRotEdit", "33");
    QVERIFY(f.file.modified);
    f.click("cancelButton");
    // Cancelled comes before closeMe.
    QCOMPARE(order, QStringList({"Cancelled", "closeMe"}));
    QVERIFY(f.unchanged());
    QVERIFY(!f.viewer->isVisible());
    QVERIFY(f.file.modified); // left marked: a rewrite of the same values loses nothing

    // A second fixture cancels without any edit.
    Fixture g;
    g.open();
    QSignalSpy close(g.viewer.get(), &CIPLViewer::closeMe);
    g.click("cancelButton");
    QCOMPARE(close.count(), 1);
    QVERIFY(g.unchanged());
    QVERIFY(!g.file.modified); // nothing was changed, nothing to save
}

// Clearing the flag as a save would leaves the moved placement on disk, so restoring the record on
// cancel must mark the file again.
void TestIPLViewer::cancelAfterSaveMarksAgain()
{
    Fixture f;
    f.open();
    f.click("xPlus");
    f.file.modified = false; // the file was saved with the moved placement
    f.click("cancelButton");
    QVERIFY(f.unchanged());
    QVERIFY(f.file.modified);
}

// Apply keeps the edits and asks the owner to close, and the record survives the window's
// deletion.
void TestIPLViewer::applyAndClose()
{
    Fixture f;
    f.open();
    f.click("yPlus");
    // Ownership leaves the fixture so deleteLater can delete the window without a second delete at
    // fixture teardown; QPointer turns null once it is gone.
    CIPLViewer *v = f.viewer.release();
    QPointer<CIPLViewer> alive(v);
    // The owner's way: delete the window once its handler has returned.
    connect(v, &CIPLViewer::closeMe, v, &QObject::deleteLater);
    QSignalSpy close(v, &CIPLViewer::closeMe);
    QSignalSpy cancelled(v, &CIPLViewer::Cancelled);
    QSignalSpy redraw(v, &CIPLViewer::redraw);
    QTest::mouseClick(v->findChild<QPushButton *>("applyButton"), Qt::LeftButton);
    QCOMPARE(close.count(), 1);
    QCOMPARE(cancelled.count(), 0);
    // Apply does not redraw, since the record already holds the edit.
    QCOMPARE(redraw.count(), 0);
    QVERIFY(alive);
    QVERIFY(!v->isVisible());
    QCOMPARE(f.instance->y, f.original.y + 1.0);
    // Spins the event loop until the deferred delete runs.
    QTRY_VERIFY(!alive);
    QCOMPARE(f.instance->y, f.original.y + 1.0);
    QVERIFY(f.file.modified);
}

// Closing through close() acts like Apply: closeMe once, no Cancelled, and the edits stay.
void TestIPLViewer::closeButtonEmitsOnce()
{
    Fixture f;
    f.open();
    f.click("xPlus");
    QSignalSpy close(f.viewer.get(), &CIPLViewer::closeMe);
    QSignalSpy cancelled(f.viewer.get(), &CIPLViewer::Cancelled);
    // close() returns true, so the close event was accepted.
    QVERIFY(f.viewer->close());
    QCOMPARE(close.count(), 1);
    QCOMPARE(cancelled.count(), 0);
    QVERIFY(!f.viewer->isVisible());
    QCOMPARE(f.instance->x, f.original.x + 1.0); // closing keeps the edits
    // An owner that closes the window again while handling closeMe hears nothing more.
    f.viewer->show();
    f.viewer->close();
    QCOMPARE(close.count(), 1);
}

// Both buttons only report: the placement's id and its position, and neither writes the record.
void TestIPLViewer::ideAndCentre()
{
    Fixture f;
    f.open();
    QSignalSpy ide(f.viewer.get(), &CIPLViewer::showIDE);
    QSignalSpy move(f.viewer.get(), &CIPLViewer::Move);
    f.click("ideButton");
    QCOMPARE(ide.count(), 1);
    QCOMPARE(ide.at(0).at(0).toInt(), 1412);
    f.click("centreButton");
    QCOMPARE(move.count(), 1);
    // Move carries the position narrowed to GLfloat.
    QCOMPARE(move.at(0).at(0).value<GLfloat>(), GLfloat(1234.5678));
    QCOMPARE(move.at(0).at(1).value<GLfloat>(), GLfloat(-987.654321));
    QCOMPARE(move.at(0).at(2).value<GLfloat>(), GLfloat(12.25));
    QVERIFY(f.unchanged());
    QVERIFY(!f.file.modified);
}

// A placement whose binary field is 1 gets a different title, and its edits never mark the file.
void TestIPLViewer::binaryPlacement()
{
    Fixture f(3, 1);
    f.open();
    QCOMPARE(f.child<QLabel>("title")->text(),
             QString("<font color='blue'>Item Placement (IPL) Instance - Binary</font>&nbsp;&nbsp;"
                     "<font color='red'>Binary File editing is disabled in this release</font>"));
    f.click("xPlus");
    f.type("yEdit", "7");
    f.child<QSlider>("xSlider")->setValue(10);
    QCOMPARE(f.instance->x, f.original.x + 1.0);
    // Typing "7" into yEdit stores 7 exactly.
    QCOMPARE(f.instance->y, 7.0);
    QVERIFY(!f.file.modified); // stream placements are never written
    f.click("cancelButton");
    QVERIFY(f.unchanged());
    QVERIFY(!f.file.modified);
}

// Game 2 (Vice City) with the record moved by direct writes, as a drag in the map would move it.
void TestIPLViewer::updateCoordsFollowsDrag()
{
    Fixture f(2);
    f.open();
    QSignalSpy redraw(f.viewer.get(), &CIPLViewer::redraw);
    f.instance->x = 100.123456789;
    f.instance->y = -50.5;
    // updateCoords refreshes the fields and line from the record without redrawing.
    f.viewer->updateCoords();
    QCOMPARE(redraw.count(), 0);
    // 100.123456789 shows as "100.123", six significant digits.
    QCOMPARE(f.edit("xEdit")->text(), QString("100.123"));
    QCOMPARE(f.edit("yEdit")->text(), QString("-50.5"));
    QCOMPARE(f.edit("iplLine")->text(), CIPLFile::instanceText(*f.instance, 2));
    // At the precision the games read: no more digits than a float holds.
    QVERIFY(f.edit("iplLine")->text().startsWith("1412, lodroad01, 0, 100.12346, -50.5, "));
    // The drag marks the file itself; the editor only shows where the placement went.
    QVERIFY(!f.file.modified);
    // A later turn keeps the dragged position exactly.
    f.child<QSlider>("xSlider")->setValue(20);
    // The slider turn rebuilds only the rotation, so the dragged x keeps all its digits.
    QCOMPARE(f.instance->x, 100.123456789);
    QCOMPARE(f.instance->y, -50.5);
    // Undo goes back to where the window opened, not to where the drag left it.
    f.click("undoButton");
    QVERIFY(f.unchanged());
}

// The whole path to disk: read a file, step x through the window, apply, then save.
void TestIPLViewer::editReachesDisk()
{
    TempGame game;
    // The comment line before inst shows whether other text in the file survives the save.
    game.write("data/maps/test.ipl",
               "# kept\ninst\n1412, lodroad01, 0, 10, 20, 30, 0, 0, 0, 1, -1\nend\n");
    CGameData data(game.path(), 3);
    CIPLFile file(game.path(), "data/maps/test.ipl", nullptr, 3);
    QVERIFY(file.read());
    QCOMPARE(file.instances.size(), 1);
    {
        CIPLViewer viewer(nullptr, &data, &file, &file.instances[0]);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(!file.modified);
        QTest::mouseClick(viewer.findChild<QPushButton *>("xPlus"), Qt::LeftButton);
        QTest::mouseClick(viewer.findChild<QPushButton *>("applyButton"), Qt::LeftButton);
    }
    // What a save of the marked files does with it.
    QVERIFY(file.modified);
    QVERIFY(file.save());
    // x was 10 and one step makes it 11; the other columns are written back unchanged.
    QVERIFY(game.read("data/maps/test.ipl")
                .contains("inst\n1412, lodroad01, 0, 11, 20, 30, 0, 0, 0, 1, -1\nend\n"));
}

// What a typed coordinate or angle puts into the placement reads back from its file as held.
void TestIPLViewer::typedReadsBack_data()
{
    // Every field and text pair runs once for each game, each against its own line format.
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    const struct
    {
        const char *field, *typed;
    } rows[] = {{"xEdit", "12.5"},        {"xEdit", "0.1"},          {"yEdit", "abc"},
                {"zEdit", "1e39"},        {"zEdit", "nan"},          {"zEdit", "inf"},
                {"yEdit", "-3.25"},       {"xEdit", "3.4028235e38"}, {"xEdit", "-3.5e38"},
                {"yEdit", "1e-45"},       {"zEdit", "-0"},           {"xEdit", "16777217"},
                {"xRotEdit", "359.9999"}, {"yRotEdit", "90"},        {"zRotEdit", "0.0001"},
                {"xRotEdit", "400"},      {"yRotEdit", "1e2"}};
    // Vice City with the scale columns, San Andreas with the LOD column.
    for (int game : {2, 3})
        for (const auto &r : rows)
            QTest::addRow("game %d, %s %s", game, r.field, r.typed) << game << r.field << r.typed;
}

// Types into one field of a freshly read file, saves it, reads it into a second CIPLFile and
// checks that all seven numbers match at single precision.
void TestIPLViewer::typedReadsBack()
{
    QFETCH(int, game);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    TempGame folder;
    // The game 2 line has thirteen columns with the scale values, the game 3 line eleven with the
    // LOD index.
    const QByteArray line = game == 2 ? "1412, road, 0, 10, 20, 30, 1, 1, 1, 0, 0, 0, 1"
                                      : "1412, road, 0, 10, 20, 30, 0, 0, 0, 1, -1";
    folder.write("data/maps/test.ipl", "inst\n" + line + "\nend\n");
    CGameData data(folder.path(), game);
    CIPLFile file(folder.path(), "data/maps/test.ipl", nullptr, game);
    QVERIFY(file.read());
    {
        CIPLViewer viewer(nullptr, &data, &file, &file.instances[0]);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        auto *edit = viewer.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setFocus();
        // Ctrl+A selects the whole text the way a user would before typing over it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
    }
    // The record is copied before the save, so the comparison uses what the editor left in memory.
    const TIPLInstance held = file.instances[0];
    QVERIFY(file.save());
    CIPLFile again(folder.path(), "data/maps/test.ipl", nullptr, game);
    QVERIFY(again.read());
    QCOMPARE(again.instances.size(), 1);
    const TIPLInstance &read = again.instances[0];
    const double heldValues[] = {held.x,          held.y,          held.z,         held.rotation.x,
                                 held.rotation.y, held.rotation.z, held.rotation.w};
    const double readValues[] = {read.x,          read.y,          read.z,         read.rotation.x,
                                 read.rotation.y, read.rotation.z, read.rotation.w};
    for (int i = 0; i < 7; ++i) {
        // The games read single-precision numbers; a NaN reads back as a NaN.
        const bool same = float(readValues[i]) == float(heldValues[i]) ||
                          (std::isnan(readValues[i]) && std::isnan(heldValues[i]));
        QVERIFY2(same, qPrintable(QString("%1: %2 read back as %3")
                                      .arg(i)
                                      .arg(heldValues[i], 0, 'g', 17)
                                      .arg(readValues[i], 0, 'g', 17)));
    }
}

// The moc include after this line is needed because TestIPLViewer declares Q_OBJECT inside this
// .cpp file.
TOLVANE_TEST_MAIN(TestIPLViewer)
#include "tst_iplviewer.moc"
