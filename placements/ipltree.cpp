#include "ipltree.h"

#include "gamedata.h"
#include "gamefiles.h"
#include "idechooser.h"
#include "iplfile.h"
#include "ipllists.h"
#include "panelkit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <cstdio>

namespace {

using PanelKit::ask;
using PanelKit::button;
using PanelKit::buttonRow;

} // namespace

CIPLTree::CIPLTree(QWidget *, CGameData *data) : QWidget(nullptr), gameData(data)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);

    QHBoxLayout *fileRow = buttonRow(layout);
    newFileButton = button(fileRow, ":/images/new.png", "New File");
    saveFileButton = button(fileRow, ":/images/filesave.png", "Save File");
    deleteFileButton = button(fileRow, ":/images/delete.png", "Delete File");
    fileRow->addStretch(1);
    newFileButton->setObjectName(QStringLiteral("newFileButton"));
    saveFileButton->setObjectName(QStringLiteral("saveFileButton"));
    deleteFileButton->setObjectName(QStringLiteral("deleteFileButton"));
    deleteFileButton->setEnabled(false);

    fileModel = new CFileTree(this);
    fileView = new CTree4;
    fileView->setObjectName(QStringLiteral("fileView"));
    fileView->setModel(fileModel);
    fileView->setAlternatingRowColors(true);
    layout->addWidget(fileView, 0);

    connect(newFileButton, &QPushButton::clicked, this, &CIPLTree::newFile);
    connect(saveFileButton, &QPushButton::clicked, this, &CIPLTree::saveFile);
    connect(deleteFileButton, &QPushButton::clicked, this, &CIPLTree::delFile);
    // The file is the highlighted row, however it got there: a click, the keys, type-ahead.
    m_fileRow = new PanelKit::CRowFollower(fileView, [this] { iplSelected(); });
    connect(fileView, &CTree4::pnew, this, &CIPLTree::newFile);
    connect(fileView, &CTree4::pdelete, this, &CIPLTree::delFile);
    connect(fileView, &CTree4::psave, this, &CIPLTree::saveFile);
    connect(fileView, &QAbstractItemView::pressed, this, &CIPLTree::fileRightClick);
    refreshFileList();

    QHBoxLayout *placementRow = buttonRow(layout);
    newButton = button(placementRow, ":/images/new.png", "New");
    editButton = button(placementRow, ":/images/edit.png", "Edit");
    duplicateButton = button(placementRow, ":/images/copy.png", "Duplicate");
    deleteButton = button(placementRow, ":/images/delete.png", "Delete");
    placementRow->addStretch(1);
    newButton->setObjectName(QStringLiteral("newButton"));
    editButton->setObjectName(QStringLiteral("editButton"));
    duplicateButton->setObjectName(QStringLiteral("duplicateButton"));
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    for (QPushButton *b : {newButton, editButton, duplicateButton, deleteButton})
        b->setEnabled(false);

    placementView = new CTree3;
    placementView->setObjectName(QStringLiteral("placementView"));
    placementModel = new CTreeItem(placementView);
    placementView->setModel(placementModel);
    placementView->setAlternatingRowColors(true);
    layout->addWidget(placementView, 0);

    connect(newButton, &QPushButton::clicked, this, &CIPLTree::newItem);
    connect(editButton, &QPushButton::clicked, this, &CIPLTree::instSelected);
    connect(duplicateButton, &QPushButton::clicked, this, &CIPLTree::copyItem);
    connect(deleteButton, &QPushButton::clicked, this, &CIPLTree::delItem);
    connect(placementView, &QAbstractItemView::doubleClicked, this, &CIPLTree::instSelected);
    // The buttons follow the highlighted rows however they were chosen, the keys too.
    connect(placementView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CIPLTree::instClicked);
    connect(placementView, &QAbstractItemView::pressed, this, &CIPLTree::instRightClick);
    connect(placementView, &CTree3::pdelete, this, &CIPLTree::delItem);
    connect(placementView, &CTree3::pnew, this, &CIPLTree::newItem);
    connect(placementView, &CTree3::pedit, this, &CIPLTree::instSelected);
    connect(placementView, &CTree3::pcopy, this, &CIPLTree::copyItem);
}

CIPLFile *CIPLTree::currentIPL() const
{
    if (m_currentRow < 0 || m_currentRow >= int(gameData->ipls.size())) return nullptr;
    return gameData->ipls[size_t(m_currentRow)].get();
}

int CIPLTree::currentFileRow() const
{
    const int row = m_fileRow->row();
    if (row < 0 || row >= int(gameData->ipls.size())) return -1;
    return gameData->ipls[size_t(row)]->deleted ? -1 : row;
}

QList<int> CIPLTree::selectedPlacementRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : placementView->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row())) rows.append(index.row());
    return rows;
}

void CIPLTree::copyFlagsToRows()
{
    const int n = std::min(fileModel->rowCount(), int(gameData->ipls.size()));
    for (int i = 0; i < n; ++i) {
        const CIPLFile &ipl = *gameData->ipls[size_t(i)];
        fileModel->row(i).visible = ipl.visible ? 1 : 0;
        fileModel->row(i).modified = ipl.modified ? 1 : 0;
    }
}

void CIPLTree::disablePlacementButtons()
{
    editButton->setEnabled(false);
    duplicateButton->setEnabled(false);
    deleteButton->setEnabled(false);
}

void CIPLTree::tell(const QString &title, const QString &text)
{
    PanelKit::message(this, QMessageBox::Warning, title, text);
}

void CIPLTree::refreshFileList()
{
    const int remembered = m_fileRow->row();
    QVector<TFileRow> rows;
    rows.reserve(int(gameData->ipls.size()));
    for (const auto &ipl : gameData->ipls)
        rows.append({ipl->visible ? 1 : 0, ipl->name, ipl->modified ? 1 : 0});
    // A refill is no change of file: the one open is made current again, unless it is gone.
    m_fileRow->refill([&] {
        // The reset drops the view's rows, current index, selection and hidden rows.
        fileModel->setRows(rows);
        for (int i = 0; i < rows.size(); ++i)
            fileView->setRowHidden(i, QModelIndex(), gameData->ipls[size_t(i)]->deleted);
        // A hidden row stays unselected: the user could not see what a button would act on.
        if (remembered >= 0 && remembered < rows.size() &&
            !gameData->ipls[size_t(remembered)]->deleted)
            fileView->setCurrentIndex(fileModel->index(remembered));
    });
    if (currentFileRow() != m_currentRow) iplSelected();
}

void CIPLTree::iplSelected()
{
    const int row = currentFileRow();
    if (row < 0) {
        deleteFileButton->setEnabled(false);
        newButton->setEnabled(false);
        // Nothing highlighted: no list may show, nor a button act on, a file not chosen.
        placementModel->clear();
        disablePlacementButtons();
        currentFile.clear();
        // Paste and the map's New have no destination either.
        if (m_currentRow >= 0) emit setContext(-1);
        m_currentRow = -1;
        return;
    }
    if (row >= fileModel->rowCount() || row >= int(gameData->ipls.size())) return;
    const QString name = fileModel->rows().at(row).name;
    emit setContext(row);
    currentFile = name;
    m_currentRow = row;
    const int remembered = placementView->currentIndex().row();
    std::fprintf(stderr, "%d,%d\n", fileModel->rowCount(), int(gameData->ipls.size()));
    std::fflush(stderr);

    // The row is the file: a name can belong to a deleted file and to its successor.
    CIPLFile *file = gameData->ipls[size_t(row)].get();
    if (file->deleted) {
        newButton->setEnabled(false);
        editButton->setEnabled(false);
        duplicateButton->setEnabled(false);
        return;
    }
    deleteFileButton->setEnabled(true);
    newButton->setEnabled(true);
    QVector<TInstRow> rows;
    rows.reserve(file->instances.size());
    for (const TIPLInstance &p : file->instances)
        rows.append({int(p.id), p.model, p.uid});
    placementModel->setRows(rows);

    copyFlagsToRows();
    fileModel->refresh(QModelIndex(), QModelIndex());
    if (remembered >= 0 && remembered < rows.size())
        placementView->setCurrentIndex(placementModel->index(remembered, 0));
}

void CIPLTree::instSelected()
{
    const QList<int> rows = selectedPlacementRows();
    if (rows.isEmpty()) return;
    emit showItem(placementModel->rows().at(rows.first()).uid);
}

void CIPLTree::instClicked()
{
    const bool any = placementView->selectionModel()->hasSelection();
    for (QPushButton *b : {newButton, editButton, duplicateButton, deleteButton})
        b->setEnabled(any);
}

void CIPLTree::delItem()
{
    QList<int> rows = selectedPlacementRows();
    if (rows.isEmpty()) {
        disablePlacementButtons();
        return;
    }
    const QString title = QStringLiteral("Delete Items");
    if (!keepStreamPlacements(rows)) return;
    if (rows.size() == 1) {
        const TInstRow r = placementModel->rows().at(rows.first()); // the box runs events
        // A deletion that cannot go ahead is not asked about first.
        if (CIPLFile *file = gameData->findIPLByUid(r.uid)) {
            const QString refused = file->removalRefusal(file->indexOfUid(r.uid));
            if (!refused.isEmpty()) {
                tell(title, refused);
                return;
            }
        }
        if (ask(this, QMessageBox::Warning, title,
                QStringLiteral("Are you sure you want to delete ") + r.model +
                    QStringLiteral("?"))) {
            CIPLFile *file = gameData->findIPLByUid(r.uid);
            if (!file) return;
            // The map closes the editor while its placement still exists.
            emit redraw();
            file->removeInstance(file->indexOfUid(r.uid));
        }
    } else {
        // Taken before the question: its event loop may refill the list.
        QList<int> uids;
        for (int row : rows)
            uids.append(placementModel->rows().at(row).uid);
        const bool yes = ask(this, QMessageBox::Warning, title,
                             QStringLiteral("Are you sure you want to delete the currently "
                                            "selected Item Placements?"));
        if (yes) removePlacements(uids);
    }
    // After the removal the map is built again without the removed placements.
    emit redraw();
    iplSelected();
}

bool CIPLTree::keepStreamPlacements(QList<int> &rows)
{
    QSet<int> uids;
    for (int row : rows)
        uids.insert(placementModel->rows().at(row).uid);
    // Each uid as a lookup by uid finds it: in the first file that holds it.
    QSet<int> seen, fromStream;
    for (const auto &ipl : gameData->ipls)
        for (const TIPLInstance &p : ipl->instances)
            if (uids.contains(p.uid) && !seen.contains(p.uid)) {
                seen.insert(p.uid);
                if (p.binary == 1) fromStream.insert(p.uid);
            }
    if (fromStream.isEmpty()) return true;
    QList<int> kept;
    for (int row : rows)
        if (!fromStream.contains(placementModel->rows().at(row).uid)) kept.append(row);
    if (rows.size() == 1)
        tell(QStringLiteral("Delete Items"),
             placementModel->rows().at(rows.first()).model +
                 QStringLiteral(" comes from a binary placement stream and cannot be deleted: "
                                "streams are never written, so it would come back at the next "
                                "start."));
    else
        tell(QStringLiteral("Delete Items"),
             QStringLiteral("%1 of the selected placements come from a binary placement stream "
                            "and are kept: streams are never written, so they would come back "
                            "at the next start.")
                 .arg(rows.size() - kept.size()));
    rows = kept;
    return !rows.isEmpty();
}

void CIPLTree::removePlacements(const QList<int> &uids)
{
    // Which file holds each uid, the first in registry order, as a lookup by uid finds
    // it: looking each one up afresh would scan every placement once per row.
    QHash<int, CIPLFile *> fileOf;
    for (const auto &ipl : gameData->ipls)
        for (const TIPLInstance &p : ipl->instances)
            if (!fileOf.contains(p.uid)) fileOf.insert(p.uid, ipl.get());
    emit redraw();
    QString refused;
    for (int uid : uids) {
        CIPLFile *file = fileOf.value(uid, nullptr);
        int index = file ? file->indexOfUid(uid) : -1;
        if (index < 0) {
            // Gone from the file the index named: look again, as the index cannot know.
            file = gameData->findIPLByUid(uid);
            if (!file) continue;
            index = file->indexOfUid(uid);
        }
        const QString why = file->removalRefusal(index);
        if (why.isEmpty())
            file->removeInstance(index);
        else
            refused = why;
    }
    if (!refused.isEmpty()) tell(QStringLiteral("Delete Items"), refused);
}

void CIPLTree::newItem()
{
    int id = -1;
    {
        CIDEChooser chooser(PanelKit::dialogParent(this), gameData);
        if (chooser.exec() != QDialog::Accepted) return;
        id = chooser.chosenId;
    }
    emit addItem(id);
    if (placementModel->rowCount() > 0)
        placementView->setCurrentIndex(placementModel->index(placementModel->rowCount() - 1, 0));
}

void CIPLTree::copyItem()
{
    const QList<int> rows = selectedPlacementRows();
    if (rows.isEmpty()) {
        disablePlacementButtons();
        return;
    }
    const int uid = placementModel->rows().at(rows.first()).uid;
    CIPLFile *file = gameData->findIPLByUid(uid);
    if (!file) return;
    const int src = file->indexOfUid(uid);
    // Everything of the source, scale included, so the copy lies exactly on it.
    const int newUid = file->instances[file->addCopy(file->instances[src])].uid;
    iplSelected();
    emit showItem(newUid);
}

void CIPLTree::saveFile()
{
    const int row = currentFileRow();
    if (row < 0) return;
    currentFile = fileModel->rows().at(row).name;
    m_currentRow = row;
    if (!ask(this, QMessageBox::Question, QStringLiteral("Save Changes"),
             QStringLiteral("Save changes to ") + currentFile + QStringLiteral("?")))
        return;
    if (CIPLFile *file = currentIPL()) {
        // A file that could not be written keeps its mark, and the user hears of it.
        if (file->save())
            file->modified = false;
        else
            tell(QStringLiteral("Save Changes"),
                 QStringLiteral("These files could not be saved and keep their changes:\n") +
                     currentFile);
        copyFlagsToRows();
    }
    const QModelIndex remembered = fileView->currentIndex();
    fileModel->refresh(QModelIndex(), QModelIndex());
    fileView->selectionModel()->setCurrentIndex(remembered, QItemSelectionModel::NoUpdate);
}

void CIPLTree::newFile()
{
    const QString title = QStringLiteral("New File");
    const QString relative = PanelKit::newGameFile(this, gameData->folder, QStringLiteral(".ipl"),
                                                   QStringLiteral(".IPL"));
    if (relative.isEmpty()) return;
    if (!gameData->newIPL(relative)) {
        tell(title, relative + QStringLiteral(" could not be created: it is already a file of this "
                                              "installation, or it could not be written."));
        return;
    }
    refreshFileList();
    emit refreshList();
    fileView->setCurrentIndex(fileModel->index(fileModel->rowCount() - 1));
}

void CIPLTree::delFile()
{
    const int row = currentFileRow();
    if (row < 0) return;
    currentFile = fileModel->rows().at(row).name;
    m_currentRow = row;
    const QString title = QStringLiteral("Delete File");
    if (!ask(this, QMessageBox::Question, title,
             QStringLiteral("Are you sure you want to delete ") + currentFile +
                 QStringLiteral("?")))
        return;
    // The row's own file: the same name may stand on another row.
    if (!gameData->deleteIPL(currentIPL())) {
        tell(title, currentFile + QStringLiteral(" could not be deleted."));
        return;
    }
    // The refill finds the file gone and leaves the panel, its list and the map without a file.
    refreshFileList();
    emit refreshList();
    emit redraw();
}

void CIPLTree::fileRightClick(const QModelIndex &index)
{
    // A press with Ctrl or Shift has extended the selection by the view's own rule; making the
    // row current again would undo that. Any other press leaves that row alone selected.
    if (index.isValid() && !PanelKit::extendingSelection()) fileView->setCurrentIndex(index);
}

void CIPLTree::instRightClick(const QModelIndex &index)
{
    if (index.isValid() && !PanelKit::extendingSelection()) placementView->setCurrentIndex(index);
}
