#include "idetree.h"

#include "gamedata.h"
#include "gamefiles.h"
#include "idefile.h"
#include "idemodel.h"
#include "ideview.h"
#include "iplfile.h"
#include "panelkit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <limits>

namespace {

using PanelKit::buttonRow;

QIcon fileIcon(const CIDEFile &file)
{
    return QIcon(file.modified ? QStringLiteral(":/images/folderred.png")
                               : QStringLiteral(":/images/folder.png"));
}

// Removes the record itself: several definitions may share its id.
void removeRecord(CIDEFile *file, TIDEObject *record)
{
    const int index = file->objects.indexOf(record);
    if (index < 0) return;
    std::unique_ptr<TIDEObject> gone = file->objects.take(index);
    if (file->onRemoved) file->onRemoved(gone.get());
}

} // namespace

CIDETree::CIDETree(QWidget *, CGameData *gameData) : QWidget(nullptr), data(gameData)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);

    QHBoxLayout *fileRow = buttonRow(layout);
    newFileButton = PanelKit::button(fileRow, ":/images/new.png", "New File", "newFileButton");
    deleteFileButton =
        PanelKit::button(fileRow, ":/images/delete.png", "Delete File", "deleteFileButton");
    saveFileButton =
        PanelKit::button(fileRow, ":/images/filesave.png", "Save File", "saveFileButton");
    fileRow->addStretch(1);
    deleteFileButton->setEnabled(false);
    saveFileButton->setEnabled(false);
    connect(newFileButton, &QPushButton::clicked, this, &CIDETree::newFile);
    connect(deleteFileButton, &QPushButton::clicked, this, &CIDETree::delFile);
    connect(saveFileButton, &QPushButton::clicked, this, &CIDETree::saveFile);

    fileList = new CTree1;
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setColumnCount(1);
    fileList->setAlternatingRowColors(true);
    // The header sorts when clicked; a refresh lists the files in registry order again.
    fileList->header()->setSectionsClickable(true);
    fileList->header()->setSortIndicatorShown(true);
    connect(fileList->header(), &QHeaderView::sortIndicatorChanged, fileList,
            [this](int section, Qt::SortOrder order) { fileList->sortItems(section, order); });
    fileList->setHeaderLabels({QStringLiteral("Filename")});
    // The file is the highlighted row, however it got there: a click, the keys, type-ahead.
    m_fileRow = new PanelKit::CRowFollower(fileList, [this] { ideSelected(); });
    connect(fileList, &CTree1::pdelete, this, &CIDETree::delFile);
    connect(fileList, &CTree1::pnew, this, &CIDETree::newFile);
    layout->addWidget(fileList);

    QHBoxLayout *itemRow = buttonRow(layout);
    newItemButton = PanelKit::button(itemRow, ":/images/new.png", "New Item", "newItemButton");
    editItemButton = PanelKit::button(itemRow, ":/images/edit.png", "Edit Item", "editItemButton");
    deleteItemButton =
        PanelKit::button(itemRow, ":/images/delete.png", "Delete Item", "deleteItemButton");
    itemRow->addStretch(1);
    connect(newItemButton, &QPushButton::clicked, this, &CIDETree::newItem);
    connect(editItemButton, &QPushButton::clicked, this, &CIDETree::editItem);
    connect(deleteItemButton, &QPushButton::clicked, this, &CIDETree::delItem);
    for (QPushButton *b : {newItemButton, editItemButton, deleteItemButton})
        b->setEnabled(false);

    tabs = new PanelKit::CPanelTabs;
    layout->addWidget(tabs);
    auto makeList = [this](CTree2 *&view, CIDEModel *&model, const char *name,
                           const QString &title) {
        view = new CTree2;
        view->setObjectName(QLatin1String(name));
        connect(view, &QAbstractItemView::doubleClicked, this, &CIDETree::editItem);
        connect(view, &QAbstractItemView::pressed, this, &CIDETree::objRightClick);
        connect(view, &CTree2::pnew, this, &CIDETree::newItem);
        connect(view, &CTree2::pedit, this, &CIDETree::editItem);
        connect(view, &CTree2::pdelete, this, &CIDETree::delItem);
        model = new CIDEModel(view);
        view->setModel(model);
        // The buttons follow the highlighted row however it moved, the keys too.
        new PanelKit::CRowFollower(view, [this] { objSelected(); });
        view->setAlternatingRowColors(true);
        tabs->addTab(view, title);
    };
    makeList(objsView, objsModel, "objsView", QStringLiteral("Standard Objects"));
    makeList(tobjView, tobjModel, "tobjView", QStringLiteral("Time Controlled Objects"));

    refreshFileList();
}

CIDETree::~CIDETree()
{
    qDeleteAll(findChildren<IDEView *>(QString(), Qt::FindDirectChildrenOnly));
}

CIDEFile *CIDETree::currentIDE() const
{
    // Each row keeps its file's position in the registry: the list may be sorted, and a name
    // may belong to a deleted file and to a new one of the same name.
    const QTreeWidgetItem *item = currentFileItem();
    if (!item) return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= int(data->ides.size())) return nullptr;
    return data->ides[size_t(i)].get();
}

QTreeWidgetItem *CIDETree::currentFileItem() const
{
    return m_fileRow->row() < 0 ? nullptr : fileList->currentItem();
}

CTree2 *CIDETree::currentView() const
{
    return tabs->currentIndex() == 0 ? objsView : tobjView;
}

CIDEModel *CIDETree::currentModel() const
{
    return tabs->currentIndex() == 0 ? objsModel : tobjModel;
}

void CIDETree::setFileButtons(bool on)
{
    deleteFileButton->setEnabled(on);
    saveFileButton->setEnabled(on);
    newItemButton->setEnabled(on);
}

void CIDETree::tell(const QString &title, const QString &text)
{
    PanelKit::message(this, QMessageBox::Warning, title, text);
}

void CIDETree::refreshFileList()
{
    const CIDEFile *shown = currentIDE();
    // A refill is no change of file: the one shown is made current again, unless it is gone.
    m_fileRow->refill([&] {
        fileList->clear();
        for (size_t i = 0; i < data->ides.size(); ++i) {
            const CIDEFile &file = *data->ides[i];
            auto *item = new QTreeWidgetItem(QStringList(file.name));
            item->setIcon(0, fileIcon(file));
            item->setData(0, Qt::UserRole, int(i));
            fileList->addTopLevelItem(item);
            item->setHidden(file.deleted);
            if (&file == shown && !file.deleted) fileList->setCurrentItem(item);
        }
    });
    if (currentIDE() != shown) ideSelected();
}

void CIDETree::refreshIcons()
{
    for (int r = 0; r < fileList->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = fileList->topLevelItem(r);
        const int i = item->data(0, Qt::UserRole).toInt();
        if (i >= 0 && i < int(data->ides.size()))
            item->setIcon(0, fileIcon(*data->ides[size_t(i)]));
    }
}

void CIDETree::ideSelected()
{
    const QModelIndex noted = currentView()->currentIndex();
    const int notedRow = noted.row(), notedColumn = noted.column();
    CIDEFile *file = currentIDE();
    if (!file) {
        // Nothing highlighted: no list may show, nor a button act on, a file not chosen.
        setFileButtons(false);
        objsModel->clear();
        tobjModel->clear();
        objSelected();
        return;
    }
    setFileButtons(true);
    QVector<TObjRow> objs, tobj;
    for (const TIDEObject &d : file->objects) {
        const TObjRow row{int(d.id), d.model, d.txd, d.timeOn, d.timeOff};
        (d.timeOn || d.timeOff ? tobj : objs).append(row);
    }
    objsModel->setRows(std::move(objs));
    tobjModel->setRows(std::move(tobj));
    if (notedRow >= 0 && notedRow < currentModel()->rowCount())
        currentView()->setCurrentIndex(currentModel()->index(notedRow, notedColumn));
    // The refill chose no definition by itself: the buttons follow what is highlighted now.
    objSelected();
    refreshIcons();
}

IDEView *CIDETree::openEditor(int id)
{
    auto *editor = new IDEView(this, data, id);
    connect(editor, &IDEView::closeMe, this, &CIDETree::ideSelected);
    return editor;
}

void CIDETree::newItem()
{
    CIDEFile *file = currentIDE();
    if (!file) return;
    quint32 id = 0;
    for (const auto &ide : data->ides)
        for (const TIDEObject &d : ide->objects)
            if (d.id >= id) id = d.id + 1;
    // Nor one the game gives to a vehicle, a pedestrian or a weapon.
    while (data->idHeld(id, nullptr))
        ++id;
    file->addObject(int(id));
    TIDEObject *record = &file->objects.last();
    QHash<const CIPLFile *, qint32> nextUids;
    for (const auto &ipl : data->ipls)
        nextUids.insert(ipl.get(), ipl->nextUid);
    IDEView *editor = openEditor(int(id));
    m_added.insert(editor, {file, record, nextUids});
    connect(editor, &QObject::destroyed, this, [this, editor] { m_added.remove(editor); });
    connect(editor, &IDEView::cancelled, this, &CIDETree::cancelled);
    connect(editor, &IDEView::addItem, this, &CIDETree::addItem);
    editor->show();
}

void CIDETree::cancelled()
{
    const QObject *editor = sender();
    const auto it = m_added.find(editor);
    if (it == m_added.end()) return;
    const Added added = it.value();
    m_added.erase(it);
    // The cancelling editor closes itself once this returns; it must find no record then.
    if (auto *cancelling = qobject_cast<IDEView *>(sender())) cancelling->definition = nullptr;
    closeEditorsOn(added.record);
    // Placed while it was open, they would be left naming an id that nothing defines.
    const QList<int> placed = placementsOf(added);
    if (!placed.isEmpty()) emit removePlacements(placed);
    // A save in between wrote it: the file must be saved again for it to go from the disk.
    if (!added.record->sourceLine.isNull()) added.file->modified = true;
    removeRecord(added.file, added.record);
    // Its ID is free: what the other editors say of their fields follows.
    IDEView::refreshEditors();
}

QList<int> CIDETree::placementsOf(const Added &added) const
{
    QList<int> uids;
    for (const auto &ipl : data->ipls) {
        // A file made since then has only new placements.
        const qint32 first = added.nextUids.value(ipl.get(), std::numeric_limits<qint32>::min());
        for (const TIPLInstance &p : ipl->instances)
            if (p.definition == added.record && p.uid >= first) uids.append(p.uid);
    }
    return uids;
}

void CIDETree::closeEditorsOn(const TIDEObject *record)
{
    closeEditors([record](const IDEView *editor) { return editor->definition == record; });
}

void CIDETree::closeEditorsIn(const CIDEFile *file)
{
    closeEditors([file](const IDEView *editor) { return editor->file == file; });
}

void CIDETree::closeEditors(const std::function<bool(const IDEView *)> &which)
{
    for (IDEView *editor : findChildren<IDEView *>(QString(), Qt::FindDirectChildrenOnly))
        if (editor->definition && which(editor)) {
            // Let go first: the record goes, and its edits with it, so closing marks nothing.
            // Whatever the window might still do before it is deleted finds no record, also
            // when it was closed already and only waits to be deleted.
            editor->definition = nullptr;
            if (editor->isVisible()) editor->close();
        }
}

QList<IDEView *> CIDETree::openEditors() const
{
    // A closed editor waits to be deleted: it counts no more.
    QList<IDEView *> open = findChildren<IDEView *>(QString(), Qt::FindDirectChildrenOnly);
    open.removeIf([](const IDEView *editor) { return !editor->isVisible(); });
    return open;
}

void CIDETree::markOpenEdits()
{
    for (IDEView *editor : openEditors())
        editor->markUnsaved();
}

bool CIDETree::askToCloseEditors()
{
    for (IDEView *editor : openEditors())
        if (!editor->closeAsked()) return false;
    return true;
}

bool CIDETree::openEditsUnsaved() const
{
    for (const IDEView *editor : openEditors())
        if (editor->unsaved()) return true;
    return false;
}

void CIDETree::closeAllEditors()
{
    for (IDEView *editor : openEditors())
        editor->closeUnasked();
}

QStringList CIDETree::refusedEdits() const
{
    QStringList lines;
    for (const IDEView *editor : openEditors()) {
        if (!editor->definition) continue;
        for (const QString &field : editor->refusedFields())
            lines << QStringLiteral("\"%1\": %2").arg(editor->definition->model, field);
    }
    return lines;
}

void CIDETree::editItem()
{
    const QModelIndexList selected = currentView()->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const int row = selected.first().row();
    if (row < 0 || row >= currentModel()->rows.size()) return;
    showIDE(currentModel()->rows.at(row).id);
}

void CIDETree::showIDE(int id)
{
    IDEView *editor = openEditor(id);
    connect(editor, &IDEView::addItem, this, &CIDETree::addItem);
    editor->show();
}

void CIDETree::objSelected()
{
    const bool any = PanelKit::CRowFollower::row(currentView()) >= 0;
    editItemButton->setEnabled(any);
    deleteItemButton->setEnabled(any);
}

void CIDETree::objRightClick(const QModelIndex &index)
{
    // A press with Ctrl or Shift has extended the selection by the view's own rule; making the
    // row current again would undo that. Any other press leaves that row alone selected.
    if (index.isValid() && !PanelKit::extendingSelection()) currentView()->setCurrentIndex(index);
    objSelected();
}

void CIDETree::delItem()
{
    CIDEFile *file = currentIDE();
    if (!file) {
        ideSelected();
        return;
    }
    const QModelIndexList selected = currentView()->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const CIDEModel *model = currentModel();
    QList<int> ids;
    QList<int> rows;
    for (const QModelIndex &index : selected)
        if (!rows.contains(index.row()) && index.row() < model->rows.size()) {
            rows << index.row();
            ids << model->rows.at(index.row()).id;
        }
    if (ids.isEmpty()) return;
    const bool standard = tabs->currentIndex() == 0;
    QString text;
    if (ids.size() == 1)
        text = QStringLiteral("Are you sure you want to delete ") +
               model->rows.at(rows.first()).model + QStringLiteral("?");
    else if (standard)
        text = QStringLiteral(
            "Are you sure you want to delete the currently selected Object Instances?");
    else
        text = QStringLiteral(
            "Are you sure you want to delete the currently selected Time Controlled Objects?");
    if (PanelKit::ask(this, QMessageBox::Warning, QStringLiteral("Delete Items"), text)) {
        for (int id : ids) {
            const int index = file->indexOf(id);
            if (index < 0) continue;
            closeEditorsOn(&file->objects[index]);
            file->removeObject(id);
        }
        file->modified = true;
        IDEView::refreshEditors();
        if (ids.size() == 1 && standard) {
            std::fprintf(stderr, "%d\n", ids.first());
            std::fflush(stderr);
        }
    }
    ideSelected();
}

void CIDETree::newFile()
{
    const QString title = QStringLiteral("New File");
    QString relative =
        PanelKit::newGameFile(this, data->folder, QStringLiteral(".ide"), QStringLiteral(".ide"));
    if (relative.isEmpty()) return;
    relative.replace(QLatin1Char('/'), QLatin1Char('\\'));
    relative.replace(QStringLiteral("data\\maps"), QStringLiteral("DATA\\MAPS"));
    if (!data->newIDE(relative)) {
        tell(title, relative + QStringLiteral(" could not be created: it is already a file of this "
                                              "installation, or it could not be written."));
        return;
    }
    refreshFileList();
    const int added = int(data->ides.size()) - 1;
    for (int r = 0; r < fileList->topLevelItemCount(); ++r)
        if (fileList->topLevelItem(r)->data(0, Qt::UserRole).toInt() == added)
            fileList->setCurrentItem(fileList->topLevelItem(r));
}

void CIDETree::delFile()
{
    QTreeWidgetItem *item = currentFileItem();
    CIDEFile *file = currentIDE();
    if (!file) {
        deleteFileButton->setEnabled(false);
        newItemButton->setEnabled(false);
        return;
    }
    const QString name = item->text(0);
    const QString title = QStringLiteral("Delete File");
    if (!PanelKit::ask(this, QMessageBox::Question, title,
                       QStringLiteral("Are you sure you want to delete ") + name +
                           QStringLiteral("?")))
        return;
    if (!data->deleteIDE(file)) {
        tell(title, name + QStringLiteral(" could not be deleted."));
        return;
    }
    // Their Save would mark the deleted file modified, and "Add to Map" place what is gone.
    closeEditorsIn(file);
    IDEView::refreshEditors();
    // The refill finds the file gone and empties the lists.
    refreshFileList();
}

void CIDETree::saveFile()
{
    QTreeWidgetItem *item = currentFileItem();
    if (!item) {
        setFileButtons(false);
        return;
    }
    const QString name = item->text(0);
    if (!PanelKit::ask(this, QMessageBox::Question, QStringLiteral("Save Changes"),
                       QStringLiteral("Save changes to ") + name + QStringLiteral("?")))
        return;
    if (CIDEFile *file = currentIDE()) {
        // A file that could not be written keeps its mark, and the user hears of it.
        if (file->save())
            file->modified = false;
        else
            tell(QStringLiteral("Save Changes"),
                 QStringLiteral("These files could not be saved and keep their changes:\n") + name);
    }
    // The refill keeps the same file current, found by its registry position.
    refreshFileList();
}
