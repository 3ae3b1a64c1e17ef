/*
 * Runs the item chooser: the file tree lists every IDE file not marked deleted, a click on one
 * fills the definition list with copies of its objects, and a click on a definition records its
 * id, model and txd and previews that model. Each preview builds a fresh texture cache and model
 * in the preview's OpenGL context, freeing the previous pair first. The destructor frees the last
 * pair, making the context current when the preview has one, since the cache needs its context
 * current to delete textures.
 */
#include "idechooser.h"

#include "dffmodel.h"
#include "gamedata.h"
#include "glview.h"
#include "idefile.h"
#include "idemodel.h"
#include "panelkit.h"
#include "txdcache.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

// Above the editors from the start: the preview is an OpenGL widget, so no flag may be set
// once it is in (see PanelKit::keepAbove).
CIDEChooser::CIDEChooser(QWidget *parent, CGameData *gameData)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                          PanelKit::aboveFlags(parent)),
      data(gameData)
{
    setMinimumSize(850, 440);
    setWindowTitle(QStringLiteral("Item Chooser"));
    auto *box = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("<div align='left'><font color='dark blue'>Please "
                                            "select the item you wish to add:</font></div>"));
    label->setTextFormat(Qt::RichText);
    label->setMaximumSize(250, 25);
    box->addWidget(label);

    // The top row holds a splitter with the file tree and the definition list, and the preview
    // beside it; the bottom row holds the selected model name and the two buttons.
    auto *top = new QWidget;
    auto *topRow = new QHBoxLayout(top);
    box->addWidget(top);
    auto *splitter = new QSplitter(this);
    topRow->addWidget(splitter);
    preview = new CGLView(this, data);
    preview->setMinimumSize(300, 200);
    topRow->addWidget(preview);

    fileList = new QTreeWidget;
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setAlternatingRowColors(true);
    fileList->setColumnCount(1);
    fileList->setHeaderLabels({QStringLiteral("Filename:")});
    connect(fileList, &QTreeWidget::itemClicked, this, &CIDEChooser::ideClick);
    splitter->addWidget(fileList);

    itemList = new QTreeView;
    itemList->setObjectName(QStringLiteral("itemList"));
    itemList->setAlternatingRowColors(true);
    itemList->setSelectionMode(QAbstractItemView::SingleSelection);
    itemList->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemModel = new CIDEModel;
    itemList->setModel(itemModel);
    connect(itemList, &QAbstractItemView::clicked, this, &CIDEChooser::itemClick);
    splitter->addWidget(itemList);

    auto *bottom = new QWidget(this);
    bottom->setMaximumSize(850, 40);
    box->addWidget(bottom);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->addWidget(new QLabel(QStringLiteral("Selected: ")));
    selectedEdit = new QLineEdit;
    selectedEdit->setMinimumSize(300, 20);
    bottomRow->addWidget(selectedEdit);
    bottomRow->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setMaximumSize(cancel->sizeHint());
    bottomRow->addWidget(cancel);
    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setMaximumSize(okButton->sizeHint());
    // OK stays disabled until itemClick accepts a row, so the dialog cannot be accepted before a
    // definition has been clicked.
    okButton->setEnabled(false);
    bottomRow->addWidget(okButton);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    populateTrees();
}

CIDEChooser::~CIDEChooser()
{
    preview->autoRotate = false;
    // The cache needs its context current to delete its textures; when the preview never got a
    // context, freePreview runs without one.
    if (preview->isReady()) preview->makeCurrent();
    freePreview();
    // The model was made without a parent, so the dialog deletes it itself.
    delete itemModel;
}

void CIDEChooser::freePreview()
{
    // Hands over the current cache and model, both null before the first preview.
    freePreviewObjects(previewCache, previewModel);
}

void CIDEChooser::populateTrees()
{
    for (size_t i = 0; i < data->ides.size(); ++i) {
        // A deleted file's definitions leave the game with the next save: nothing to place.
        if (data->ides[i]->deleted) continue;
        auto *item = new QTreeWidgetItem(QStringList(data->ides[i]->name));
        // The row is the file: a deleted file's name may have been given to a new one.
        item->setData(0, Qt::UserRole, int(i));
        fileList->addTopLevelItem(item);
    }
}

void CIDEChooser::ideClick()
{
    const QTreeWidgetItem *item = fileList->currentItem();
    if (!item) return;
    // The stored file index, not the row, picks the file, because deleted files have no row; the
    // range check drops an index that is no longer in data->ides.
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= int(data->ides.size())) return;
    // The rows are copies, so the list keeps no link to the definitions; setRows resets the view,
    // which drops its current row and selection.
    QVector<TObjRow> rows;
    rows.reserve(data->ides[size_t(i)]->objects.size());
    for (const TIDEObject &d : data->ides[size_t(i)]->objects)
        rows.append({int(d.id), d.model, d.txd, d.timeOn, d.timeOff});
    itemModel->setRows(std::move(rows));
}

void CIDEChooser::itemClick()
{
    const QModelIndex index = itemList->currentIndex();
    // The shown choice is cleared and OK disabled first, so a click that lands on no valid row
    // leaves nothing to accept.
    selectedEdit->clear();
    okButton->setEnabled(false);
    if (index.row() < 0 || index.row() >= itemModel->rows.size()) return;
    const TObjRow &row = itemModel->rows.at(index.row());
    chosenId = row.id;
    chosenModel = row.model;
    chosenTxd = row.txd;
    selectedEdit->setText(chosenModel);
    okButton->setEnabled(true);
    showPreview();
}

void CIDEChooser::showPreview()
{
    // The dialog is shown while it runs, so its preview has a context by the first click.
    if (!preview->isReady()) return;
    // Made current before freePreview, because the old cache's textures are deleted in this
    // context, and kept current while the new dictionaries are read and the lists built.
    preview->makeCurrent();
    freePreview();
    // A new cache is built on each click: the chosen dictionary, then the particle dictionary,
    // then the blank texture, so the chosen dictionary's textures come first in the lists.
    previewCache = new CTXDCache(data->folder, data->archives);
    previewCache->requestTXD(chosenTxd + QStringLiteral(".txd"));
    previewCache->requestTXD(QStringLiteral("particle.txd"));
    previewCache->addBlankTexture();
    // The model is given this cache to find its textures in.
    previewModel = new CDFFModel(data->folder, previewCache, data->archives);
    if (previewModel->load(chosenModel + QStringLiteral(".dff"))) {
        previewModel->buildLists(1, 255);
        preview->autoRotate = true;
        preview->setModel(previewModel, true);
    } else {
        // The old lists are gone, and their names may be handed out again.
        preview->setModel(nullptr, false);
    }
    // The context is released on both paths, whether or not the model loaded.
    preview->doneCurrent();
}
