#include "ideview.h"

#include "dffmodel.h"
#include "gamedata.h"
#include "glview.h"
#include "idefile.h"
#include "panelkit.h"
#include "txdcache.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValidator>
#include <functional>
#include <limits>
#include <utility>

// The viewer windows come with the viewers library; without them the two buttons only stop
// the rotation.
#include "dffview.h"
#include "textureview.h"

namespace {

int decimal(const QString &text)
{
    return text.toInt(nullptr, 10);
}

// The file reads an id as a signed 32-bit number: one above that, or below 0 (written as
// its unsigned value), comes back as 0.
constexpr qlonglong kLargestId = std::numeric_limits<qint32>::max();

// What a field may hold for the file to give it back as typed. Text that is `Invalid` is
// refused as it is typed; `Intermediate` text stays in the field while it is being typed, but
// the definition keeps what it held before the typing began. `why` says what the file cannot carry.
using TFieldRule = std::function<QValidator::State(const QString &text, QString &why)>;

QValidator::State nameRule(const QString &text, QString &why)
{
    for (const QChar c : text) {
        if (c == QLatin1Char(',')) {
            why = QStringLiteral("A name cannot hold a comma: commas separate the fields.");
            return QValidator::Invalid;
        }
        // The file is Latin-1 text, one definition a line.
        if (c.unicode() > 0xff || !c.isPrint()) {
            why = QStringLiteral("A name cannot hold the character \"%1\".").arg(c);
            return QValidator::Invalid;
        }
    }
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) {
        why = QStringLiteral("A name cannot begin or end with a space: the file drops it.");
        return QValidator::Intermediate;
    }
    // The games split a definition line at blanks as well as at commas.
    if (text.contains(QLatin1Char(' '))) {
        why = QStringLiteral("A name cannot hold a space: the game reads it as two fields.");
        return QValidator::Intermediate;
    }
    return QValidator::Acceptable;
}

QValidator::State idRule(const QString &text, QString &why)
{
    why = QStringLiteral("An ID is a whole number from 0 to %1.").arg(kLargestId);
    // Other text stores 0, as in every numeric field; only a number the file cannot give back
    // is refused.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!number.match(text).hasMatch()) return QValidator::Acceptable;
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    return ok && v >= 0 && v <= kLargestId ? QValidator::Acceptable : QValidator::Invalid;
}

class CFieldValidator : public QValidator
{
public:
    CFieldValidator(TFieldRule rule, QObject *parent) : QValidator(parent), m_rule(std::move(rule))
    {
    }
    State validate(QString &input, int &) const override
    {
        QString why;
        const State state = m_rule(input, why);
        if (state == Invalid) m_refused = why;
        return state;
    }
    // Why the file cannot carry `text`; empty when it can.
    QString why(const QString &text) const
    {
        QString why;
        return m_rule(text, why) == Acceptable ? QString() : why;
    }
    // Why the last text refused was refused.
    QString refused() const { return m_refused; }

private:
    TFieldRule m_rule;
    mutable QString m_refused;
};

QString hourText(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

int hourEntry(quint8 hour)
{
    return hour < 24 ? hour : 0;
}

QHBoxLayout *row(QVBoxLayout *box)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    // The box spaces the rows; margins around each row as well leave no room in 480 pixels.
    layout->setContentsMargins(0, 0, 0, 0);
    box->addWidget(w);
    return layout;
}

void tips(QWidget *w, const QString &text)
{
    w->setToolTip(text);
    w->setStatusTip(text);
}

QLabel *rowLabel(QHBoxLayout *layout, const char *text)
{
    auto *label = new QLabel(QString::fromLatin1(text));
    // At least as large as its text, so that the window, grown to what its rows need at the
    // least, shows all of it.
    label->setMinimumSize(QSize(100, 20).expandedTo(label->sizeHint()));
    layout->addWidget(label);
    return label;
}

QLineEdit *rowEdit(QVBoxLayout *box, const char *label, const char *name, const QString &tip,
                   const QString &text)
{
    QHBoxLayout *layout = row(box);
    rowLabel(layout, label);
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumSize(150, 20);
    tips(edit, tip);
    layout->addWidget(edit);
    return edit;
}

QComboBox *rowHours(QVBoxLayout *box, const char *label, const char *name, quint8 hour)
{
    QHBoxLayout *layout = row(box);
    rowLabel(layout, label);
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(name));
    combo->setMinimumSize(170, 20);
    for (int h = 0; h < 24; ++h)
        combo->addItem(hourText(h));
    combo->setCurrentIndex(hourEntry(hour));
    tips(combo, QStringLiteral("Set Time for Time Controlled Objects (TOBJ)"));
    layout->addWidget(combo);
    return combo;
}

QString typeText(bool timed)
{
    if (timed)
        return QStringLiteral("<div align='center'><b>Item Definition: </b>Type: <font "
                              "color='blue'><b>tobj</b> (Time Controlled Object)</font></div>");
    return QStringLiteral("<div align='center'><b>Item Definition: </b>Type: <font "
                          "color='blue'><b>objs</b> (Standard Object)</font></div>");
}

QString typeText(const TIDEObject &d)
{
    return typeText(d.timeOn || d.timeOff);
}

} // namespace

IDEView::IDEView(QWidget *parent, CGameData *gameData, int id)
    : QMainWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      data(gameData)
{
    setWindowTitle(QStringLiteral("Item Definition"));
    setMinimumSize(640, 480);
    setAttribute(Qt::WA_DeleteOnClose);
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    setGeometry(desk.width() / 2 - 320, desk.height() / 2 - 240, 640, 480);

    file = data->findIDEById(id);
    if (!file) return;
    index = file->indexOf(id);
    if (index < 0) {
        file = nullptr;
        return;
    }
    definition = &file->objects[index];
    const TIDEObject &d = *definition;
    undoCount = d.objectCount;
    undoFlags = d.flags;
    undoId = int(d.id);
    undoTimeOn = d.timeOn;
    undoTimeOff = d.timeOff;
    undoModel = d.model;
    undoTxd = d.txd;
    undoDrawDistance = d.drawDistance;
    undoLoaded = d.loaded;

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *columns = new QHBoxLayout(central);
    auto *left = new QWidget;
    auto *leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(1, 1, 1, 1);
    leftBox->setSpacing(1);
    preview = new CGLView(this, data);
    preview->setMinimumSize(300, 200);
    leftBox->addWidget(preview);
    columns->addWidget(left);
    connect(preview, &CGLView::contextReady, this, [this] {
        if (m_displayWanted) DisplayObject();
    });

    auto *group = new QGroupBox;
    auto *box = new QVBoxLayout(group);
    columns->addWidget(group);
    typeLabel = new QLabel;
    typeLabel->setTextFormat(Qt::RichText);
    // As wide as the longer header, so that choosing an hour never cuts it.
    int headerWidth = 0;
    for (bool timed : {false, true}) {
        typeLabel->setText(typeText(timed));
        headerWidth = qMax(headerWidth, typeLabel->sizeHint().width());
    }
    typeLabel->setMinimumWidth(headerWidth);
    typeLabel->setText(typeText(d));
    row(box)->addWidget(typeLabel);
    lineEdit = new QLineEdit(file->lineText(index));
    lineEdit->setMinimumSize(320, 20);
    tips(lineEdit, QStringLiteral("Item Definition Entry"));
    row(box)->addWidget(lineEdit);

    idEdit = rowEdit(box, "ID Number:", "idEdit", QStringLiteral("Unique Identification Number"),
                     QString::number(d.id));
    modelEdit =
        rowEdit(box, "Model Name:", "modelEdit", QStringLiteral("DFF Model Filename"), d.model);
    txdEdit = rowEdit(box, "Texture Name:", "txdEdit",
                      QStringLiteral("Texture Dictionary Filename"), d.txd);
    countEdit =
        rowEdit(box, "Object Count:", "countEdit", QStringLiteral("Number of Subobjects in model"),
                QString::number(d.objectCount));
    countEdit->setEnabled(data->game != 3);
    lodEdit = rowEdit(box, "LOD:", "lodEdit", QStringLiteral("Object's Draw Distance"),
                      QString::number(d.drawDistance));
    timeOnBox = rowHours(box, "Time On:", "timeOnBox", d.timeOn);
    timeOffBox = rowHours(box, "Time Off:", "timeOffBox", d.timeOff);
    statusBar();
    flagsEdit = rowEdit(box, "Parameters:", "flagsEdit",
                        QStringLiteral("Drawing Parameters for Object"), QString::number(d.flags));

    QHBoxLayout *buttons = row(box);
    buttons->setContentsMargins(1, 1, 1, 1);
    addButton = new QPushButton(QStringLiteral("Add to Map"));
    tips(addButton, QStringLiteral("Add Object to an Item Placement File"));
    saveButton = new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), QStringLiteral("Save"));
    tips(saveButton, QStringLiteral("Save and close window"));
    cancelButton =
        new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")), QStringLiteral("Cancel"));
    tips(cancelButton, QStringLiteral("Undo changes and close window"));
    undoButton =
        new QPushButton(QIcon(QStringLiteral(":/images/undo.png")), QStringLiteral("Undo"));
    tips(undoButton, QStringLiteral("Reset Object to original values"));
    for (QPushButton *b : {addButton, saveButton, cancelButton, undoButton})
        buttons->addWidget(b);

    const TFieldRule uniqueIdRule = [this](const QString &text, QString &why) {
        const QValidator::State state = idRule(text, why);
        if (state != QValidator::Acceptable) return state;
        return heldElsewhere(text.toUInt(nullptr, 10), why) ? QValidator::Intermediate
                                                            : QValidator::Acceptable;
    };
    for (const auto &field :
         {std::pair{idEdit, uniqueIdRule}, std::pair{modelEdit, TFieldRule(&nameRule)},
          std::pair{txdEdit, TFieldRule(&nameRule)}}) {
        // Named, not bound: the lambdas below capture these, which C++17 allows only for variables.
        QLineEdit *edit = field.first;
        auto *validator = new CFieldValidator(field.second, edit);
        edit->setValidator(validator);
        // The definition takes the text first, so that what is said of it is what it holds.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            beginTyping(edit);
            updateText();
            explain(edit);
        });
        // Only text the field accepts finishes an edit.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { endTyping(edit); });
        connect(edit, &QLineEdit::inputRejected, this, [this, edit, validator] {
            statusBar()->showMessage(validator->refused());
            m_explained = edit;
        });
    }
    // A status tip or a notice takes the bar for a while; a field's text that is not stored is
    // said again once it has gone.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (message.isEmpty()) explainRefused();
    });
    for (QLineEdit *e : {countEdit, lodEdit})
        connect(e, &QLineEdit::textChanged, this, &IDEView::updateText);
    connect(timeOnBox, QOverload<int>::of(&QComboBox::activated), this, &IDEView::updateText);
    connect(timeOffBox, QOverload<int>::of(&QComboBox::activated), this, &IDEView::updateText);
    connect(flagsEdit, &QLineEdit::textChanged, this, &IDEView::updateText);
    connect(addButton, &QPushButton::clicked, this, &IDEView::addMapClick);
    connect(saveButton, &QPushButton::clicked, this, &IDEView::saveClick);
    connect(cancelButton, &QPushButton::clicked, this, &IDEView::cancelClick);
    connect(undoButton, &QPushButton::clicked, this, &IDEView::undoClick);

    QToolBar *tools = addToolBar(QStringLiteral("Tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->setIconSize(QSize(25, 25));
    auto action = [&](const char *icon, const char *text, const QString &tip,
                      const QString &status) {
        QAction *a = tools->addAction(QIcon(QString::fromLatin1(icon)), QString::fromLatin1(text));
        a->setToolTip(tip);
        a->setStatusTip(status);
        return a;
    };
    QAction *zoomIn = action(":/images/zoomin.png", "Zoom In", QStringLiteral("Zoom In"),
                             QStringLiteral("Zoom View In"));
    QAction *zoomOut = action(":/images/zoomout.png", "Zoom Out", QStringLiteral("Zoom Out"),
                              QStringLiteral("Zoom View Out"));
    const QString txdTip = QStringLiteral("View Texture Dictionary");
    QAction *txd = action(":/images/txd.png", "View TXD", txdTip, txdTip);
    const QString dffTip = QStringLiteral("View Information about the 3D Model");
    QAction *dff = action(":/images/dff.png", "DFF Properties", dffTip, dffTip);
    rotateBox = new QCheckBox(QStringLiteral("Automatically Rotate"));
    tips(rotateBox, QStringLiteral("Automatically Rotate 3D Display"));
    tools->addWidget(rotateBox);
    connect(zoomIn, &QAction::triggered, preview, &CGLView::zoomin);
    connect(zoomOut, &QAction::triggered, preview, &CGLView::zoomout);
    connect(dff, &QAction::triggered, this, &IDEView::viewDFF);
    connect(txd, &QAction::triggered, this, &IDEView::viewTXD);
    connect(rotateBox, &QCheckBox::clicked, this, &IDEView::toggleRotate);

    // A minimum of its own keeps the layout from holding the window at the size its rows need:
    // where 640 x 480 is too small for the font, the window grows to fit them.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    resize(size().expandedTo(minimumSize()));

    if (d.id != 0) DisplayObject();
}

IDEView::~IDEView()
{
    // The window is hidden and its fields lose focus only in ~QWidget, after this object's own
    // members are gone: a focused field would then ask its validator and finish its edit into
    // this object. Nothing of the editor may run from here on.
    TIDEObject *edited = definition;
    definition = nullptr;
    if (edited && m_idTyping && edited->typingFrom) edited->endTyping();
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setValidator(nullptr);
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    if (preview) {
        preview->autoRotate = false;
        if (preview->isReady()) preview->makeCurrent();
    }
    freePreview();
}

void IDEView::freePreview()
{
    freePreviewObjects(previewCache, previewModel);
}

bool IDEView::heldElsewhere(quint32 id, QString &why) const
{
    // Of two models with one ID the game keeps one, and the other's placements lose their model.
    QString holder;
    if (!definition || !data->idHeld(id, definition, &holder)) return false;
    why = QStringLiteral("ID %1 is held by %2.").arg(id).arg(holder);
    return true;
}

QString IDEView::keptText(const QLineEdit *edit) const
{
    if (edit == idEdit) return QString::number(definition->id);
    return QStringLiteral("\"%1\"").arg(edit == modelEdit ? definition->model : definition->txd);
}

bool IDEView::isStored(const QLineEdit *edit) const
{
    // By what the definition holds, not by the rule for typing: a line of its file may hold what
    // the rule refuses (a name with a space, an ID out of range), and the definition keeps it as
    // it came. An ID that another holds as well is not its own, though.
    if (!definition) return true;
    QString why;
    if (edit == idEdit)
        return edit->text().toUInt(nullptr, 10) == definition->id &&
               !heldElsewhere(definition->id, why);
    return edit->text() == (edit == modelEdit ? definition->model : definition->txd);
}

QString IDEView::refusedReason(const QLineEdit *edit) const
{
    const auto *validator = static_cast<const CFieldValidator *>(edit->validator());
    const QString why = validator ? validator->why(edit->text()) : QString();
    // Text refused as typed says why; text given up since (another editor freed the ID it
    // named) only that it is not stored.
    if (!why.isEmpty()) return why;
    return QStringLiteral("\"%1\" is not stored: the definition keeps %2.")
        .arg(edit->text(), keptText(edit));
}

QStringList IDEView::refusedFields() const
{
    QStringList fields;
    if (!definition) return fields;
    const std::pair<const QLineEdit *, const char *> guarded[] = {
        {idEdit, "ID Number"}, {modelEdit, "Model Name"}, {txdEdit, "Texture Name"}};
    for (const auto &field : guarded) {
        const QLineEdit *edit = field.first;
        if (isStored(edit)) continue;
        fields << QStringLiteral("%1 \"%2\": the definition keeps %3")
                      .arg(QLatin1String(field.second), edit->text(), keptText(edit));
    }
    return fields;
}

void IDEView::showRefused()
{
    for (QLineEdit *edit : {idEdit, modelEdit, txdEdit}) {
        // Red text: what the field shows is not what the definition holds.
        QPalette palette = edit->palette();
        const QColor text = isStored(edit) ? QPalette().color(QPalette::Text) : QColor(Qt::red);
        if (palette.color(QPalette::Text) == text) continue;
        palette.setColor(QPalette::Text, text);
        edit->setPalette(palette);
    }
}

void IDEView::showReason(const QString &text)
{
    m_reasonShown = text;
    statusBar()->showMessage(text);
}

void IDEView::explain(QLineEdit *edit)
{
    if (!isStored(edit)) {
        showReason(refusedReason(edit));
        m_explained = edit;
    } else if (m_explained == edit) {
        m_explained = nullptr;
        statusBar()->clearMessage();
        explainRefused();
    }
}

void IDEView::explainRefused()
{
    if (!definition || m_explaining) return;
    QLineEdit *refused = m_explained && !isStored(m_explained) ? m_explained : nullptr;
    for (QLineEdit *edit : {idEdit, modelEdit, txdEdit})
        if (!refused && !isStored(edit)) refused = edit;
    m_explained = refused;
    // Else an ID that Undo could not give back is said again, until the next edit.
    const QString text = refused ? refusedReason(refused) : m_idNotBack;
    if (text.isEmpty()) return;
    // Shown from the bar's own signal that its message went.
    m_explaining = true;
    showReason(text);
    m_explaining = false;
}

void IDEView::refreshRefused()
{
    if (!definition) return;
    showRefused();
    // The reason in the bar follows, unless a status tip or a notice has it: the reason comes
    // back, up to date, once that has gone.
    if (m_explained && statusBar()->currentMessage() == m_reasonShown) explain(m_explained);
}

void IDEView::refreshEditors()
{
    // Editors are windows of their own, whatever their parent.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<IDEView *>(w)) editor->refreshRefused();
}

bool IDEView::closeAsked()
{
    const QStringList fields = refusedFields();
    if (fields.isEmpty()) return true;
    return PanelKit::ask(this, QMessageBox::Question, QStringLiteral("Item Definition"),
                         QStringLiteral("These fields hold text that is not stored:\n") +
                             fields.join(QLatin1Char('\n')) +
                             QStringLiteral("\n\nClose the window all the same?"));
}

void IDEView::closeUnasked()
{
    m_closeAsked = true;
    close();
}

int IDEView::currentIndex() const
{
    return file && definition ? file->objects.indexOf(definition) : -1;
}

void IDEView::DisplayObject()
{
    if (!definition || !preview) return;
    // The preview has no context before its first show; the load waits for it.
    if (!preview->isReady()) {
        m_displayWanted = true;
        return;
    }
    m_displayWanted = false;
    preview->makeCurrent();
    freePreview();
    previewCache = new CTXDCache(data->folder, data->archives);
    previewCache->addBlankTexture();
    previewCache->requestTXD(definition->txd + QStringLiteral(".txd"));
    previewModel = new CDFFModel(data->folder, previewCache, data->archives);
    if (previewModel->load(definition->model + QStringLiteral(".dff"))) {
        previewModel->buildLists(1, 255);
        preview->setModel(previewModel, false);
    } else {
        // The old lists are gone, and their names may be handed out again.
        preview->setModel(nullptr, false);
    }
    preview->doneCurrent();
}

void IDEView::stopRotation()
{
    if (preview) preview->autoRotate = false;
    if (rotateBox) rotateBox->setChecked(false);
}

void IDEView::viewTXD()
{
    stopRotation();
    if (!previewCache || !definition) return;
    TextureView view(PanelKit::dialogParent(this), data, definition->txd + QStringLiteral(".txd"));
    PanelKit::keepAbove(&view);
    view.exec();
}

void IDEView::viewDFF()
{
    stopRotation();
    if (!previewModel || !definition) return;
    auto *view =
        new CDFFView(PanelKit::dialogParent(this), data, definition->model + QStringLiteral(".dff"),
                     definition->txd + QStringLiteral(".txd"));
    view->show();
}

void IDEView::toggleRotate()
{
    if (preview && rotateBox) preview->autoRotate = rotateBox->isChecked();
}

void IDEView::updateText()
{
    if (!definition) return;
    m_idNotBack.clear();
    TIDEObject &d = *definition;
    d.timeOn = quint8(qMax(0, timeOnBox->currentIndex()));
    d.timeOff = quint8(qMax(0, timeOffBox->currentIndex()));
    // A field whose text the file cannot carry gives the definition what it held before the
    // typing began: `9000` refused as another definition's ID keeps neither `900` nor `90`.
    // No other may take that ID meanwhile. Text left from an earlier typing, or shown from
    // before another editor changed the definition, changes nothing.
    if (idEdit->hasAcceptableInput())
        d.setId(idEdit->text().toUInt(nullptr, 10));
    else if (d.typingFrom)
        d.setId(*d.typingFrom);
    auto takeName = [](const QLineEdit *edit, bool typing, const QString &atStart, QString &name) {
        if (edit->hasAcceptableInput())
            name = edit->text();
        else if (typing)
            name = atStart;
    };
    takeName(modelEdit, m_modelTyping, m_modelAtStart, d.model);
    takeName(txdEdit, m_txdTyping, m_txdAtStart, d.txd);
    d.objectCount = quint8(decimal(countEdit->text()));
    d.drawDistance = qint16(quint16(decimal(lodEdit->text())));
    d.flags = decimal(flagsEdit->text());
    // The map loads the model afresh, under the present names, at its next full refresh.
    d.loaded = false;
    typeLabel->setText(typeText(d));
    lineEdit->setText(file->lineText(currentIndex()));
    // What every editor says of its fields follows: another editor on this definition may show
    // what it held before, and one whose field names this definition's old ID may now show an
    // ID that nothing holds.
    refreshEditors();
    DisplayObject();
}

void IDEView::beginTyping(QLineEdit *edit)
{
    if (!definition) return;
    if (edit == idEdit) {
        // Another editor on the definition may be typing already: the ID from before stays.
        if (!definition->typingFrom) definition->typingFrom = definition->id;
        m_idTyping = true;
    } else if (edit == modelEdit && !m_modelTyping) {
        m_modelAtStart = definition->model;
        m_modelTyping = true;
    } else if (edit == txdEdit && !m_txdTyping) {
        m_txdAtStart = definition->txd;
        m_txdTyping = true;
    }
}

void IDEView::endTyping(QLineEdit *edit)
{
    if ((!edit || edit == idEdit) && m_idTyping) {
        m_idTyping = false;
        if (definition && definition->typingFrom) {
            definition->endTyping();
            // Having given up the ID its file came with, it shares it with no other now.
            refreshEditors();
        }
    }
    if (!edit || edit == modelEdit) m_modelTyping = false;
    if (!edit || edit == txdEdit) m_txdTyping = false;
}

void IDEView::showValues()
{
    endTyping();
    const TIDEObject &d = *definition;
    timeOnBox->setCurrentIndex(hourEntry(d.timeOn));
    timeOffBox->setCurrentIndex(hourEntry(d.timeOff));
    // One update after all of them, not one per field reset on the way.
    const QSignalBlocker b1(idEdit), b2(modelEdit), b3(txdEdit), b4(countEdit), b5(lodEdit),
        b6(flagsEdit);
    idEdit->setText(QString::number(d.id));
    modelEdit->setText(d.model);
    txdEdit->setText(d.txd);
    countEdit->setText(QString::number(d.objectCount));
    lodEdit->setText(QString::number(d.drawDistance));
    flagsEdit->setText(QString::number(d.flags));
    showRefused();
    // The fields hold the definition's values again: a reason given for a typed text is gone.
    if (m_explained) {
        m_explained = nullptr;
        statusBar()->clearMessage();
    }
}

void IDEView::undoClick()
{
    takeBack();
    if (!m_idNotBack.isEmpty()) statusBar()->showMessage(m_idNotBack);
}

void IDEView::takeBack()
{
    m_idNotBack.clear();
    if (!definition) return;
    TIDEObject &d = *definition;
    d.timeOn = undoTimeOn;
    d.timeOff = undoTimeOff;
    // Another definition may hold the ID by now: two would then hold it, and the game keeps one.
    QString why, notBack;
    if (heldElsewhere(quint32(undoId), why))
        notBack = why + QStringLiteral(" The definition keeps ID %1.").arg(d.id);
    else
        d.setId(quint32(undoId));
    d.model = undoModel;
    d.txd = undoTxd;
    d.objectCount = undoCount;
    d.drawDistance = undoDrawDistance;
    d.flags = undoFlags;
    d.loaded = undoLoaded;
    showValues();
    updateText();
    m_idNotBack = notBack;
    // Going back is a change too when the edits were written in between: the file then
    // holds them, and only a save of the restored values takes them back out.
    if (!d.sourceLine.isNull()) markUnsaved();
}

void IDEView::saveClick()
{
    if (definition && !closeAsked()) return;
    if (file && definition) file->modified = true;
    m_closeAsked = true;
    close();
}

void IDEView::cancelClick()
{
    takeBack();
    const QString notBack = m_idNotBack;
    emit cancelled();
    // A new definition cancelled is gone, and its ID with it.
    if (definition && !notBack.isEmpty())
        PanelKit::message(this, QMessageBox::Information, QStringLiteral("Item Definition"),
                          notBack);
    m_closeAsked = true;
    close();
}

void IDEView::addMapClick()
{
    if (definition) emit addItem(int(definition->id));
}

bool IDEView::unsaved() const
{
    if (!file || !definition) return false;
    return definition->sourceLine.isNull() ||
           file->lineText(currentIndex()) != definition->sourceLine;
}

void IDEView::markUnsaved()
{
    if (unsaved()) file->modified = true;
}

void IDEView::closeEvent(QCloseEvent *event)
{
    // The title bar, Escape and the main window's leaving ask as Save does.
    if (!m_closeAsked && definition && !closeAsked()) {
        event->ignore();
        return;
    }
    m_closeAsked = false;
    endTyping();
    // Closing keeps the edits, which are in the definition already: its file must be saved
    // for them to last, also when the window was closed from its title bar. A new definition
    // is kept the same way, so the file gets what the panel lists.
    markUnsaved();
    emit closeMe();
    event->accept();
}

void IDEView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
