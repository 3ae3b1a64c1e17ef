/*
 * Builds the "3D Model Properties" window: a preview on the left and, on the right, a statistics
 * table, a geometry picker and three display options, with zoom and auto-rotate on a toolbar.
 * Changing what is shown ends in showObject, which frees the previous cache and model, builds
 * fresh ones with the preview's context current, loads the model, builds its lists for the chosen
 * geometry and hands them to the preview. displayInfo then refreshes the table and the picker. The
 * first showObject waits for the preview's contextReady signal. geometryIndex is shared by these
 * methods and counts from 0, while the model numbers its geometries from 1.
 */
#include "dffview.h"

#include "dffmodel.h"
#include "gamedata.h"
#include "glview.h"
#include "txdcache.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shared by the option rows and the OK row, so every row on the right has the same 1-pixel margins
// and spacing as the right pane itself.
QHBoxLayout *row()
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    return layout;
}

// The tool tip shows on hover; the status tip shows in the status bar that the constructor
// creates.
void setTips(QWidget *w, const QString &tip)
{
    w->setToolTip(tip);
    w->setStatusTip(tip);
}

// Each option box sits alone in its own row; the caller connects its clicked signal.
QCheckBox *optionRow(QVBoxLayout *pane, const QString &text, const QString &tip)
{
    auto *box = new QCheckBox(text);
    setTips(box, tip);
    QHBoxLayout *layout = row();
    layout->addWidget(box);
    pane->addLayout(layout);
    return box;
}

} // namespace

CDFFView::CDFFView(QWidget *parent, CGameData *gameData, QString dffName, QString txdName)
    : QMainWindow(parent), gameData(gameData), dffName(dffName), txdName(txdName)
{
    // A fixed-size dialog that stays on top and blocks the rest of the application while it is
    // open. WA_DeleteOnClose makes the OK button's close run the destructor, which frees the
    // model.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("3D Model Properties"));
    setMinimumSize(640, 480);
    // Centred on the primary screen: on a 1920 x 1080 desktop the window starts at 640, 300.
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    setGeometry(desk.width() / 2 - 320, desk.height() / 2 - 240, 640, 480);

    auto *central = new QWidget(this);
    auto *panes = new QHBoxLayout(central);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // The preview has no GL context yet, so nothing that needs one may run before its contextReady
    // signal.
    preview = new CGLView(central, gameData);
    preview->setMinimumSize(300, 200);
    left->addWidget(preview);
    panes->addLayout(left, 0);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(1, 1, 1, 1);
    right->setSpacing(1);
    infoBrowser = new QTextBrowser;
    right->addWidget(infoBrowser);

    QHBoxLayout *objectRow = row();
    auto *objectLabel = new QLabel(QStringLiteral("Show Object Number:"));
    // At least as large as its text: the window grows to what its rows need at the least (see
    // below), and a smaller least size would let the row cut the label for the combo box.
    objectLabel->setMinimumSize(QSize(100, 20).expandedTo(objectLabel->sizeHint()));
    objectRow->addWidget(objectLabel);
    objectCombo = new QComboBox;
    setTips(objectCombo, QStringLiteral("View Geometry Item Number .no"));
    objectRow->addWidget(objectCombo);
    right->addLayout(objectRow);

    nightBox = optionRow(right, QStringLiteral("Show Night Vertex Colours"),
                         QStringLiteral("Display Night Vertex Colours (San Andreas Only)"));
    twoDfxBox = optionRow(right, QStringLiteral("Show 2DFX Lighting"),
                          QStringLiteral("Display 2DFX Lighting (San Andreas Only)"));
    wireframeBox = optionRow(right, QStringLiteral("Show Wireframe"),
                             QStringLiteral("Display Wireframe version of model"));

    QHBoxLayout *okRow = row();
    okRow->addStretch();
    auto *ok = new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), QStringLiteral("OK"));
    ok->setMinimumSize(100, 20);
    setTips(ok, QStringLiteral("Close DFF Properties Window"));
    okRow->addWidget(ok);
    right->addLayout(okRow);
    panes->addLayout(right, 0);
    setCentralWidget(central);

    // activated fires only on a user's choice, not on the clear and setCurrentIndex that
    // displayInfo and showObject do, so refilling the combo does not loop back here.
    connect(objectCombo, qOverload<int>(&QComboBox::activated), this, &CDFFView::changeobject);
    // Each option change rebuilds the whole model, because the night choice is fixed when
    // buildLists runs and the 2DFX choice when the preview compiles its scene.
    connect(nightBox, &QCheckBox::clicked, this, &CDFFView::showObject);
    connect(twoDfxBox, &QCheckBox::clicked, this, &CDFFView::showObject);
    connect(wireframeBox, &QCheckBox::clicked, this, &CDFFView::showObject);
    connect(ok, &QPushButton::clicked, this, &CDFFView::close);

    geometryIndex = 0;

    QToolBar *tools = addToolBar(QStringLiteral("Tools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->setIconSize(QSize(20, 20));
    auto *zoomIn =
        new QAction(QIcon(QStringLiteral(":/images/zoomin.png")), QStringLiteral("Zoom In"), this);
    zoomIn->setToolTip(QStringLiteral("Zoom In"));
    zoomIn->setStatusTip(QStringLiteral("Zoom View In"));
    connect(zoomIn, &QAction::triggered, preview, &CGLView::zoomin);
    auto *zoomOut = new QAction(QIcon(QStringLiteral(":/images/zoomout.png")),
                                QStringLiteral("Zoom Out"), this);
    zoomOut->setToolTip(QStringLiteral("Zoom Out"));
    zoomOut->setStatusTip(QStringLiteral("Zoom View Out"));
    connect(zoomOut, &QAction::triggered, preview, &CGLView::zoomout);
    tools->addAction(zoomIn);
    tools->addAction(zoomOut);
    rotateBox = new QCheckBox(QStringLiteral("Automatically Rotate"));
    setTips(rotateBox, QStringLiteral("Automatically Rotate 3D Display"));
    connect(rotateBox, &QCheckBox::clicked, this, &CDFFView::toggleRotate);
    tools->addWidget(rotateBox);

    // Called for its effect of creating the status bar, where the status tips appear.
    statusBar();

    // As the definition editor: grown where 640 x 480 is too small for the font.
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    resize(size().expandedTo(minimumSize()));

    // The preview has no context until the window is first shown: the first load waits.
    connect(preview, &CGLView::contextReady, this, &CDFFView::showObject, Qt::SingleShotConnection);
}

// The preview's context is made current because freeing the cache and model frees their GL
// objects.
CDFFView::~CDFFView()
{
    preview->autoRotate = false;
    preview->makeCurrent();
    freeModel();
    preview->doneCurrent();
}

// Leaves cache and model null, so a later call with nothing loaded does nothing. The caller must
// have made the preview's context current.
void CDFFView::freeModel()
{
    freePreviewObjects(cache, model);
}

void CDFFView::showObject()
{
    // Until the preview has a context nothing can be built; its first initialisation calls
    // this again.
    if (!preview->isReady()) return;
    preview->makeCurrent();
    freeModel();
    // A new cache for every build: the model's dictionary, particle.txd and a blank texture are
    // set up before the model loads against them.
    cache = new CTXDCache(gameData->folder, gameData->archives);
    cache->requestTXD(txdName);
    cache->requestTXD(QStringLiteral("particle.txd"));
    cache->addBlankTexture();
    model = new CDFFModel(gameData->folder, cache, gameData->archives);
    // On failure the new cache and model stay in the members until the next showObject or the
    // destructor frees them. The table and the picker keep what they showed before.
    if (!model->load(dffName)) {
        // The old model's lists are gone; the preview must not call their names any more.
        preview->setModel(nullptr, false);
        return;
    }
    // Set before setModel, whose repaint then already draws in the new mode.
    preview->wireframe = wireframeBox->isChecked();
    // The model numbers geometries from 1 and the combo from 0, so picking index 0 builds geometry
    // 1.
    model->buildLists(quint16(geometryIndex + 1), nightBox->isChecked() ? 30 : 255);
    preview->setModel(model, twoDfxBox->isChecked());
    displayInfo();
    // Runs after displayInfo, because its clear and refill of the combo would otherwise leave the
    // first item selected.
    objectCombo->setCurrentIndex(geometryIndex);
}

// Fills the table from the chosen geometry, and enables each option box only where that geometry's
// extras value allows it.
void CDFFView::displayInfo()
{
    // A model without geometries has nothing to describe.
    const TDFFGeometry *g = model ? model->geometry(geometryIndex + 1) : nullptr;
    if (!g) return;
    const int count = model->geometryCount();

    const QString objects = QString::number(count);
    const QString vertices = QString::number(g->vertexCount);
    const QString faces = QString::number(g->triangleCount);
    // Bits 0x08, 0x04 and 0x10 of the format choose the colour, UV and normals labels. For
    // example, a format of 0x0C reads Vertex Colours, UV Mapped, None.
    const QString colours =
        (g->format & 0x08) ? QStringLiteral("Vertex Colours") : QStringLiteral("None");
    const QString uv = (g->format & 0x04) ? QStringLiteral("UV Mapped") : QStringLiteral("None");
    const QString normals =
        (g->format & 0x10) ? QStringLiteral("Has Normals") : QStringLiteral("None");
    quint32 materialCount = 0;
    // Both counts stay 0 when the geometry has no material list.
    quint64 textured = 0;
    if (g->materialList) {
        materialCount = g->materialList->count;
        for (const TDFFMaterial &m : g->materialList->materials)
            textured += m.textureCount;
    }
    const quint32 splits = g->binMesh ? g->binMesh->splitCount : 0;
    // Any nonzero bin-mesh flags value reads as strips. A geometry with no bin mesh shows zero
    // splits and plain triangles.
    const QString splitFormat = g->binMesh && g->binMesh->flags != 0
                                    ? QStringLiteral("Triangle Strips")
                                    : QStringLiteral("Triangles");
    // An extras value of 1 means night colours only, 2 means 2DFX only and 3 means both. Any other
    // value, 0 included, disables both boxes.
    const bool night = g->extras == 1 || g->extras == 3;
    const bool effects = g->extras == 2 || g->extras == 3;

    nightBox->setEnabled(night);
    twoDfxBox->setEnabled(effects);

    const QString rows[12][2] = {
        {QStringLiteral("Number of Objects:"), objects},
        {QStringLiteral("Number of Vertices:"), vertices},
        {QStringLiteral("Number of Faces:"), faces},
        {QStringLiteral("Colours:"), colours},
        {QStringLiteral("UV Mapping:"), uv},
        {QStringLiteral("Normals:"), normals},
        {QStringLiteral("Number of Materials:"), QString::number(materialCount)},
        {QStringLiteral("Number of Textured Materials:"), QString::number(textured)},
        {QStringLiteral("Number of Triangle Splits"), QString::number(splits)},
        {QStringLiteral("Split Format:"), splitFormat},
        {QStringLiteral("Night Vertex Colours"),
         night ? QStringLiteral("Has Night Vertex Colours") : QStringLiteral("None")},
        {QStringLiteral("Contains 2DFX"),
         effects ? QStringLiteral("Has 2DFX") : QStringLiteral("None")},
    };
    QString html =
        QStringLiteral("<p><div align='center'><font color='dark blue'><big>") + dffName +
        QStringLiteral(" </big></font><font color='red'><big> - Object Number: ") +
        QString::number(geometryIndex + 1) + QStringLiteral("</big></font></div></p><br /><br />") +
        QStringLiteral("<p><div align='center'><table width='100%' border='1'>");
    for (const auto &r : rows)
        html += QStringLiteral("<tr><td width=50%>") + r[0] +
                QStringLiteral("</td><td width=50%>") + r[1] + QStringLiteral("</td></tr>");
    html += QStringLiteral("</table></div></p>");
    infoBrowser->setHtml(html);

    // Refilled on every call with one entry per geometry, numbered from 1. A model with 3
    // geometries gives items 1, 2 and 3 at indexes 0 to 2.
    objectCombo->clear();
    for (int i = 1; i <= count; ++i)
        objectCombo->addItem(QString::number(i));
}

// index is the combo's 0-based position and is stored as is.
void CDFFView::changeobject(int index)
{
    geometryIndex = index;
    showObject();
}

// The preview's timer reads autoRotate on each 40 ms tick, so the change shows from the next tick.
void CDFFView::toggleRotate()
{
    preview->autoRotate = rotateBox->isChecked();
}
