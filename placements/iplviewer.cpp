/*
 * Builds and drives a fixed-size, always-on-top window that edits one placement record live. The
 * constructor keeps an undo copy of the record, lays out the widgets by absolute geometry, and
 * connects each field, step button and slider to a slot. It then calls updateDialog, which only
 * displays the record. Every slot that moves or turns the record takes a pose snapshot first and
 * writes into the record. It then calls noteChange, which marks the file only when the pose really
 * differs, and emits redraw. The shown* members remember what the window last displayed, so fields
 * the user did not touch give back their exact values. Every way of closing goes through
 * requestClose, which hides the window and emits closeMe once.
 */
#include "iplviewer.h"

#include "gamedata.h"
#include "gametext.h"
#include "iplfile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace {

// Six significant digits, so 1234.5678 shows as "1234.57". This rounding is why updateInst
// compares the text with shownPos before reading it back.
QString fieldText(double value)
{
    return QString::number(value, 'g', 6);
}

// A field as a single-precision number; text that is no number, or no finite one, gives 0.
double fieldValue(const QLineEdit *edit)
{
    const float v = GameText::toFloat(edit->text());
    // The value has already passed through a float, so a typed "1.23456789" is stored with single
    // precision, not as the double the text names.
    return std::isfinite(v) ? double(v) : 0.0;
}

// Sets the brush for all colour groups, so the tint stays the same whether the window is active,
// inactive or disabled.
void paint(QLineEdit *edit, const QColor &colour)
{
    QPalette palette = edit->palette();
    palette.setBrush(QPalette::All, edit->backgroundRole(), QBrush(colour));
    edit->setPalette(palette);
}

// Returns the widget as its own type, so a caller can create, name, position and store it in a
// typed member in one expression.
template <typename T> T *place(T *widget, const char *name, int x, int y, int w, int h)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// All step buttons sit on the position row at y 130 and are 20 by 20. Auto-repeat makes a held
// button keep emitting clicked, so holding "+" moves the record one unit per repeat.
QPushButton *stepButton(QWidget *parent, const char *name, const QString &text, int x)
{
    QPushButton *button = place(new QPushButton(text, parent), name, x, 130, 20, 20);
    button->setAutoRepeat(true);
    return button;
}

// Pale tints pair each axis's position field with its angle field: red for x, green for y, blue
// for z.
const QColor kRed(255, 206, 206);
const QColor kGreen(206, 255, 206);
const QColor kBlue(206, 206, 255);

} // namespace

// The base class gets a null parent, so the window is top-level, and WindowStaysOnTopHint keeps it
// above the main window while the user works in the map.
CIPLViewer::CIPLViewer(QWidget *parent, CGameData *gameData, CIPLFile *iplFile,
                       TIPLInstance *instance)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      gameData(gameData), iplFile(iplFile), instance(instance)
{
    Q_UNUSED(parent);
    setWindowTitle(QStringLiteral("Item Placement"));
    setFixedSize(540, 335);
    move(5, 5);
    QWidget *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    setCentralWidget(central);

    QLabel *title = place(new QLabel(central), "title", 5, 5, 530, 20);
    title->setTextFormat(Qt::RichText);
    // A record whose binary field is 1 only gets a different title with no file name; the fields
    // below are built and connected the same way.
    if (instance->binary == 1) {
        title->setText(QStringLiteral(
            "<font color='blue'>Item Placement (IPL) Instance - Binary</font>&nbsp;&nbsp;"
            "<font color='red'>Binary File editing is disabled in this release</font>"));
    } else {
        // Rich text collapses ordinary spaces, so 24 non-breaking spaces are what push the file
        // name to the right of the title.
        title->setText(QStringLiteral("<font color='blue'>Item Placement (IPL) Instance</font>") +
                       QStringLiteral("&nbsp;").repeated(24) +
                       QStringLiteral("<font color='green'>") + iplFile->name +
                       QStringLiteral("</font>"));
    }
    iplLine = place(new QLineEdit(central), "iplLine", 5, 35, 530, 20);
    place(new QGroupBox(QStringLiteral("Item Details"), central), "detailsBox", 5, 60, 532, 50);

    // The undo copy: the record exactly as it was before the window did anything.
    undoId = int(instance->id);
    undoModel = instance->model;
    undoPosition[0] = instance->x;
    undoPosition[1] = instance->y;
    undoPosition[2] = instance->z;
    undoRotation = TQuaternion(0, 0, 0, 1);
    undoRotation = instance->rotation;

    place(new QLabel(QStringLiteral("ID Number:"), central), "idLabel", 10, 80, 80, 20);
    idEdit = place(new QLineEdit(central), "idEdit", 100, 80, 110, 20);
    place(new QLabel(QStringLiteral("Model Name:"), central), "modelLabel", 220, 80, 80, 20);
    modelEdit = place(new QLineEdit(central), "modelEdit", 310, 80, 215, 20);
    // The model name is display only; updateInst writes only position and rotation, so the id and
    // model change only through undoClicked.
    modelEdit->setEnabled(false);
    place(new QGroupBox(QStringLiteral("Item Position:"), central), "positionBox", 5, 110, 532,
          175);
    place(new QLabel(QStringLiteral("Position:"), central), "positionLabel", 10, 130, 60, 20);
    QPushButton *xMinus = stepButton(central, "xMinus", QStringLiteral("-"), 95);
    xEdit = place(new QLineEdit(central), "xEdit", 120, 130, 90, 20);
    paint(xEdit, kRed);
    QPushButton *xPlus = stepButton(central, "xPlus", QStringLiteral("+"), 215);
    QPushButton *yMinus = stepButton(central, "yMinus", QStringLiteral("-"), 245);
    yEdit = place(new QLineEdit(central), "yEdit", 270, 130, 90, 20);
    paint(yEdit, kGreen);
    QPushButton *yPlus = stepButton(central, "yPlus", QStringLiteral("+"), 365);
    QPushButton *zMinus = stepButton(central, "zMinus", QStringLiteral("-"), 395);
    zEdit = place(new QLineEdit(central), "zEdit", 420, 130, 90, 20);
    paint(zEdit, kBlue);
    QPushButton *zPlus = stepButton(central, "zPlus", QStringLiteral("+"), 515);
    place(new QLabel(QStringLiteral("Rotation:"), central), "rotationLabel", 10, 170, 60, 20);
    xRotEdit = place(new QLineEdit(central), "xRotEdit", 95, 160, 140, 20);
    paint(xRotEdit, kRed);
    xSlider = place(new QSlider(Qt::Horizontal, central), "xSlider", 95, 190, 140, 20);
    yRotEdit = place(new QLineEdit(central), "yRotEdit", 245, 160, 140, 20);
    paint(yRotEdit, kGreen);
    ySlider = place(new QSlider(Qt::Horizontal, central), "ySlider", 245, 190, 140, 20);
    zRotEdit = place(new QLineEdit(central), "zRotEdit", 395, 160, 140, 20);
    paint(zRotEdit, kBlue);
    zSlider = place(new QSlider(Qt::Horizontal, central), "zSlider", 395, 190, 140, 20);
    place(new QLabel(QStringLiteral("Interior:"), central), "interiorLabel", 10, 220, 60, 20);
    // Shown as it always was: unchecked and not tied to the record's interior.
    interiorBox =
        place(new QCheckBox(QStringLiteral("Interior:"), central), "interiorBox", 95, 220, 100, 20);
    QLabel *note =
        place(new QLabel(QStringLiteral("<font color='red'>Vice City and San Andreas Only</font>"),
                         central),
              "interiorNote", 200, 220, 200, 30);
    note->setTextFormat(Qt::RichText);
    QPushButton *reset = place(new QPushButton(QStringLiteral("Reset Angle"), central),
                               "resetButton", 400, 250, 120, 25);

    // Slider values are whole numbers from 0 to 360, so a slider turns the record in steps of one
    // degree.
    QSlider *sliders[] = {xSlider, ySlider, zSlider};
    for (QSlider *slider : sliders)
        slider->setRange(0, 360);
    // Each angle field accepts up to four decimals between 0 and 360.
    QDoubleValidator *angles = new QDoubleValidator(0, 360, 4, this);
    // Typed angles are read with the C locale, so the validator speaks it too.
    angles->setLocale(QLocale::c());
    xRotEdit->setValidator(angles);
    yRotEdit->setValidator(angles);
    zRotEdit->setValidator(angles);

    QPushButton *undo = place(new QPushButton(QIcon(QStringLiteral(":/images/undo.png")),
                                              QStringLiteral("Undo"), central),
                              "undoButton", 315, 290, 60, 25);
    QPushButton *cancel = place(new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")),
                                                QStringLiteral("Cancel"), central),
                                "cancelButton", 385, 290, 70, 25);
    QPushButton *apply = place(
        new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), QStringLiteral("Apply"), central),
        "applyButton", 465, 290, 70, 25);
    QPushButton *ide = place(new QPushButton(QStringLiteral("Show Item Definition (IDE)"), central),
                             "ideButton", 10, 290, 200, 25);
    QPushButton *centre = place(new QPushButton(QStringLiteral("Centre on Object"), central),
                                "centreButton", 400, 220, 120, 25);

    connect(xMinus, &QPushButton::clicked, this, &CIPLViewer::xminus);
    // textEdited fires only for the user's own typing, not for setText. The display code can
    // therefore fill the fields without writing anything back into the record.
    connect(xEdit, &QLineEdit::textEdited, this, &CIPLViewer::updateInst);
    connect(xPlus, &QPushButton::clicked, this, &CIPLViewer::xplus);
    connect(yMinus, &QPushButton::clicked, this, &CIPLViewer::yminus);
    connect(yEdit, &QLineEdit::textEdited, this, &CIPLViewer::updateInst);
    connect(yPlus, &QPushButton::clicked, this, &CIPLViewer::yplus);
    connect(zMinus, &QPushButton::clicked, this, &CIPLViewer::zminus);
    connect(zEdit, &QLineEdit::textEdited, this, &CIPLViewer::updateInst);
    connect(zPlus, &QPushButton::clicked, this, &CIPLViewer::zplus);
    connect(xRotEdit, &QLineEdit::textEdited, this, &CIPLViewer::updateInst);
    connect(yRotEdit, &QLineEdit::textEdited, this, &CIPLViewer::updateInst);
    connect(zRotEdit, &QLineEdit::textEdited, this, &CIPLViewer::updateInst);
    connect(reset, &QPushButton::clicked, this, &CIPLViewer::resetAngle);
    // valueChanged also fires for setValue calls from code, which is why updateDialog blocks the
    // sliders' signals while it sets them.
    connect(xSlider, &QSlider::valueChanged, this, &CIPLViewer::setXRotation);
    connect(ySlider, &QSlider::valueChanged, this, &CIPLViewer::setYRotation);
    connect(zSlider, &QSlider::valueChanged, this, &CIPLViewer::setZRotation);
    connect(undo, &QPushButton::clicked, this, &CIPLViewer::undoClicked);
    connect(cancel, &QPushButton::clicked, this, &CIPLViewer::cancelClicked);
    // Apply only closes the window: every edit is already in the record, so nothing is left to
    // write.
    connect(apply, &QPushButton::clicked, this, &CIPLViewer::requestClose);
    connect(ide, &QPushButton::clicked, this, &CIPLViewer::ideClicked);
    connect(centre, &QPushButton::clicked, this, &CIPLViewer::moveClicked);

    // Opening only shows the record: selecting a placement must not move or turn it.
    updateDialog();
}

CIPLViewer::TPose CIPLViewer::pose() const
{
    // A copy of the position and rotation, taken before a change so that noteChange can compare
    // against it.
    return {instance->x, instance->y, instance->z, instance->rotation};
}

void CIPLViewer::noteChange(const TPose &before)
{
    const TQuaternion &r = instance->rotation;
    // The comparison is exact, component by component, so any difference marks the file. A NaN
    // coordinate never equals itself, so it always counts as a change.
    const bool same = before.x == instance->x && before.y == instance->y &&
                      before.z == instance->z && before.rotation.x == r.x &&
                      before.rotation.y == r.y && before.rotation.z == r.z &&
                      before.rotation.w == r.w;
    if (!same) iplFile->markMoved(*instance);
}

void CIPLViewer::updateDialog()
{
    showLine();
    // The id is shown, but no slot reads idEdit back.
    idEdit->setText(QString::number(instance->id));
    modelEdit->setText(instance->model);
    for (int axis = 0; axis < 3; ++axis)
        showCoord(axis);

    // toEuler rescales what it is called on; the record keeps its stored values.
    shownRotation = instance->rotation;
    TQuaternion copy = instance->rotation;
    float angles[3];
    copy.toEuler(angles);
    QLineEdit *edits[] = {xRotEdit, yRotEdit, zRotEdit};
    QSlider *sliders[] = {xSlider, ySlider, zSlider};
    for (int i = 0; i < 3; ++i) {
        // The exact text is kept so that updateInst can tell an angle field the user has not
        // touched.
        shownAngle[i] = fieldText(double(angles[i]));
        edits[i]->setText(shownAngle[i]);
    }
    for (int i = 0; i < 3; ++i) {
        // Without the blocker, setValue would run setXRotation and then updateInst, and merely
        // showing the record would rebuild its rotation from rounded angles and mark the file.
        const QSignalBlocker block(sliders[i]);
        // Truncated toward zero; the slider clamps what lies outside its range.
        const double a = std::isfinite(angles[i]) ? double(angles[i]) : 0.0;
        // Clamping first keeps the conversion to int defined. For example, 1e10 becomes 1000000
        // and the slider shows 360, while -45.7 becomes -45 and the slider shows 0.
        sliders[i]->setValue(int(std::max(-1.0e6, std::min(1.0e6, a))));
    }
}

void CIPLViewer::showCoord(int axis)
{
    const double values[] = {instance->x, instance->y, instance->z};
    QLineEdit *edits[] = {xEdit, yEdit, zEdit};
    // The exact double and its text are stored together; updateInst uses this pair to decide
    // whether the field is untouched.
    shownValue[axis] = values[axis];
    shownPos[axis] = fieldText(values[axis]);
    edits[axis]->setText(shownPos[axis]);
}

void CIPLViewer::showLine()
{
    // The line is rebuilt from the record each time, so it always shows the record's current
    // values, not the field texts.
    iplLine->setText(CIPLFile::instanceText(*instance, gameData->game));
    // From its start: the id and model are what the user looks for first.
    iplLine->setCursorPosition(0);
}

void CIPLViewer::updateCoords()
{
    // Neither the angle fields nor shownRotation change here, so the angle fields stay as they
    // were shown.
    for (int axis = 0; axis < 3; ++axis)
        showCoord(axis);
    showLine();
}

void CIPLViewer::updateInst()
{
    const TPose before = pose();
    QLineEdit *edits[] = {xEdit, yEdit, zEdit};
    double *coords[] = {&instance->x, &instance->y, &instance->z};
    for (int axis = 0; axis < 3; ++axis)
        *coords[axis] =
            edits[axis]->text() == shownPos[axis] ? shownValue[axis] : fieldValue(edits[axis]);

    QLineEdit *angleEdits[] = {xRotEdit, yRotEdit, zRotEdit};
    // The rotation is rebuilt only when at least one angle field differs from its shown text. When
    // one does, all three fields are parsed, so the untouched angles also go through their rounded
    // text.
    bool anglesShown = true;
    for (int i = 0; i < 3; ++i)
        anglesShown = anglesShown && angleEdits[i]->text() == shownAngle[i];
    if (anglesShown) {
        // When all three angle fields are untouched, the stored quaternion is restored exactly,
        // without a round trip through Euler angles.
        instance->rotation = shownRotation;
    } else {
        TQuaternion rotation(0, 0, 0, 1);
        rotation.fromEuler(fieldValue(xRotEdit), fieldValue(yRotEdit), fieldValue(zRotEdit));
        instance->rotation = rotation;
    }
    // Only the line is refreshed, not the fields, so the text the user is typing is not rewritten
    // under the cursor.
    showLine();
    noteChange(before);
    emit redraw();
}

void CIPLViewer::step(int axis, double delta)
{
    const TPose before = pose();
    double *coords[] = {&instance->x, &instance->y, &instance->z};
    *coords[axis] += delta;
    showCoord(axis);
    noteChange(before);
    emit redraw();
}

void CIPLViewer::xplus()
{
    step(0, 1.0);
}
void CIPLViewer::xminus()
{
    step(0, -1.0);
}
void CIPLViewer::yplus()
{
    step(1, 1.0);
}
void CIPLViewer::yminus()
{
    step(1, -1.0);
}
void CIPLViewer::zplus()
{
    step(2, 1.0);
}
void CIPLViewer::zminus()
{
    step(2, -1.0);
}

void CIPLViewer::setAngleFromSlider(QLineEdit *edit, QSlider *slider)
{
    // The field gets the slider's whole degrees. updateInst then finds this text differs from
    // shownAngle, unless both read the same, and rebuilds the rotation from all three fields.
    edit->setText(QString::number(slider->value()));
    updateInst();
}

void CIPLViewer::setXRotation()
{
    setAngleFromSlider(xRotEdit, xSlider);
}
void CIPLViewer::setYRotation()
{
    setAngleFromSlider(yRotEdit, ySlider);
}
void CIPLViewer::setZRotation()
{
    setAngleFromSlider(zRotEdit, zSlider);
}

void CIPLViewer::undoClicked()
{
    const TPose before = pose();
    // The id and model are restored along with the pose. noteChange compares only position and
    // rotation.
    instance->id = quint32(undoId);
    instance->model = undoModel;
    instance->x = undoPosition[0];
    instance->y = undoPosition[1];
    instance->z = undoPosition[2];
    instance->rotation = undoRotation;
    // Going back is a change too when the edits were saved in between; an extra mark only costs
    // a rewrite of the same values, a missing one would lose the restore.
    noteChange(before);
    emit redraw();
    // Called after redraw; it rewrites every field and resets the shown* values to the restored
    // record.
    updateDialog();
}

void CIPLViewer::resetAngle()
{
    const TPose before = pose();
    // Only the rotation returns to its value at opening; the position is kept.
    instance->rotation = undoRotation;
    noteChange(before);
    emit redraw();
    updateDialog();
}

void CIPLViewer::cancelClicked()
{
    // The record is restored before Cancelled is emitted, so its handlers already see the original
    // values.
    undoClicked();
    emit Cancelled();
    requestClose();
}

void CIPLViewer::ideClicked()
{
    emit showIDE(int(instance->id));
}

void CIPLViewer::moveClicked()
{
    // The record's doubles are narrowed to GLfloat for the map.
    emit Move(GLfloat(instance->x), GLfloat(instance->y), GLfloat(instance->z));
}

void CIPLViewer::requestClose()
{
    // The owner deletes the window after this handler; until then it is out of sight, and a
    // second request (the owner closing it, say) asks for nothing more.
    hide();
    // The closing flag makes closeMe fire once, however many times closing is requested.
    if (closing) return;
    closing = true;
    emit closeMe();
}

void CIPLViewer::closeEvent(QCloseEvent *event)
{
    requestClose();
    // Accepting is enough: requestClose has already hidden the window, and deletion is left to the
    // owner.
    event->accept();
}
