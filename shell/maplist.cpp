/*
 * Builds the Visible Files panel: a scrolling column of check boxes, one per IPL file in the game
 * data's order, above the controls help and a mouse-sensitivity slider. A click on any box copies
 * every box's state into its file's visible flag and emits drawMap. The slider's value goes out
 * through changeMouse. The main window reads boxes by the same index as the file list, so boxes
 * stay one per file in that order, deleted files included.
 */
#include "maplist.h"

#include "gamedata.h"
#include "iplfile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

// Paints a solid background, which needs autofill on or the palette brush is never drawn.
static void solidBackground(QWidget *w, const QColor &colour)
{
    QPalette palette = w->palette();
    palette.setBrush(w->backgroundRole(), QBrush(colour, Qt::SolidPattern));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

// HTML fragments joined into the help text shown under the list.
static const char *const kHelp[] = {
    "<p><div align='center'><b><font color='dark blue'>Controls</font></b></div></p><br /><br />",
    "<p><table width='100%'>",
    "<tr><td><b>Alt or Left Button:</b></td><td>Rotate Camera</td></tr>",
    "<tr><td><b>W or ScrollWheel:</b></td><td>Move Forward (Zoom In)</td></tr>",
    "<tr><td><b>S or ScrollWheel:</b></td><td>Move Backwards (Zoom Out)</td></tr>",
    "<tr><td><b>Q</b></td><td>Move Upwards</td></tr>",
    "<tr><td><b>A</b></td><td>Move Downwards</td></tr>",
    "<tr><td><b>Shift</b></td><td>Move Faster</td></tr>",
    "<tr><td><b>Double-Click</b></td><td>Select Object</td></tr>",
    "<tr><td><b>Right-Click</b></td><td>Object Menu</td></tr>",
    "<tr><td><b>Left-Btn (Selected)</b></td><td>Move Object</td></tr>",
    "</table><,/p>",
};

CMapList::CMapList(QWidget *parent, CGameData *gameData) : QWidget(parent), gameData(gameData)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A vertical splitter lets the user trade space between the list and the help.
    auto *splitter = new QSplitter(Qt::Vertical);
    layout->addWidget(splitter);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    solidBackground(content, QColor(255, 255, 255));
    boxLayout = new QVBoxLayout(content);
    boxLayout->setSpacing(1);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    splitter->addWidget(scroll);

    auto *bottom = new QWidget;
    bottom->setMaximumSize(800, 280);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    auto *help = new QTextBrowser;
    QString html;
    for (const char *literal : kHelp)
        html += QString::fromLatin1(literal);
    help->setHtml(html);
    bottomLayout->addWidget(help);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->addWidget(new QLabel(QStringLiteral("Mouse Sensitivy ")));
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    // Set before the connection below, so this starting value sends no changeMouse.
    slider->setValue(20);
    slider->setMaximumSize(200, 20);
    rowLayout->addWidget(slider);
    bottomLayout->addWidget(row);
    splitter->addWidget(bottom);

    connect(slider, &QSlider::valueChanged, this, &CMapList::changeMouse);
    PopulateList();
}

CMapList::~CMapList() = default;

void CMapList::PopulateList()
{
    for (size_t i = 0; i < gameData->ipls.size(); ++i) {
        const CIPLFile *ipl = gameData->ipls[i].get();
        auto *box = new QCheckBox;
        boxLayout->addWidget(box, 0);
        box->setText(ipl->name);
        // Every second row gets a grey background as striping.
        if (i % 2 == 1) solidBackground(box, QColor(228, 228, 228, 255));
        box->setChecked(ipl->visible);
        connect(box, &QCheckBox::clicked, this, &CMapList::itemClicked);
        boxes.append(box);
        // A deleted file keeps its hidden box so that box indexes still match the file list.
        if (ipl->deleted) box->hide();
    }
    // The stretch keeps the boxes packed at the top.
    boxLayout->addStretch(1);
}

// The first file of that name that is not deleted: a deleted file keeps its name while one
// created later may take it, and the box shown is the new one's.
CIPLFile *CMapList::liveFile(const QString &name) const
{
    for (const auto &ipl : gameData->ipls)
        if (!ipl->deleted && ipl->name == name) return ipl.get();
    // Falls back to the game data's own lookup when every file of that name is deleted.
    return gameData->findIPL(name);
}

void CMapList::itemClicked()
{
    // Every box is copied back, not only the one clicked. A name that finds no file stops the
    // loop, and then drawMap is not emitted.
    for (QCheckBox *box : boxes) {
        const bool checked = box->isChecked();
        CIPLFile *ipl = liveFile(box->text());
        if (!ipl) return;
        ipl->visible = checked;
    }
    emit drawMap();
}

void CMapList::clear()
{
    // Deletes the check boxes themselves; the stretch stays in the layout.
    qDeleteAll(boxes);
    boxes.clear();
}
