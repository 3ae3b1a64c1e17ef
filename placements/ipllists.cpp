/*
 * Flat list models and tree views for the placement panel. CFileTree and CTreeItem hold plain row
 * vectors that the panel fills, either replaced whole under a model reset or grown by one appended
 * row, and they show them as single-level lists. CTree4 and CTree3 select whole rows, several at a
 * time, and their right-click menus emit signals instead of acting on anything themselves. File
 * rows are decorated with one of two folder pixmaps, loaded together on first use and shared by
 * all models.
 */
#include "ipllists.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace {

// Both stay null until the first decoration request, then are set together.
QPixmap *s_folder = nullptr;
QPixmap *s_folderRed = nullptr;

void freeFolders()
{
    delete s_folder;
    delete s_folderRed;
    // Reset to null, so a later call would load them again instead of using freed pixmaps.
    s_folder = s_folderRed = nullptr;
}

// Loaded on first use and kept for the run; pixmaps must go before the application does.
const QPixmap &folderPicture(bool modified)
{
    if (!s_folder) {
        s_folder = new QPixmap(QStringLiteral(":/images/folder.png"));
        s_folderRed = new QPixmap(QStringLiteral(":/images/folderred.png"));
        // Registered once; Qt runs post routines while the application object is being destroyed,
        // which frees the pixmaps before it goes.
        qAddPostRoutine(freeFolders);
    }
    return modified ? *s_folderRed : *s_folder;
}

void prepareView(QTreeView *view)
{
    // Ctrl and Shift extend the selection, and a click takes the whole row.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void runMenu(QMenu &menu, QContextMenuEvent *event)
{
    // At the mouse, not at the event: a menu key press would otherwise open it at the corner.
    menu.exec(QCursor::pos());
    // Handled here: left ignored, the event would go on to the main window, which opens its
    // own menu of docks and tool bars.
    event->accept();
}

} // namespace

CFileTree::CFileTree(QObject *parent) : QAbstractListModel(parent) {}

int CFileTree::rowCount(const QModelIndex &parent) const
{
    // Flat list: any valid parent has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int CFileTree::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant CFileTree::data(const QModelIndex &index, int role) const
{
    // An out-of-range row or any column but 0 gives an empty variant.
    if (!index.isValid() || index.column() != 0 || index.row() >= m_rows.size()) return {};
    const TFileRow &r = m_rows.at(index.row());
    if (role == Qt::DisplayRole) return r.name;
    // The modified flag is an int; any non-zero value shows the red folder.
    if (role == Qt::DecorationRole) return folderPicture(r.modified != 0);
    return {};
}

QVariant CFileTree::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Filename:");
    return {};
}

// The arguments are ignored; every row is announced as changed, for example rows 0 to 4 of a
// five-row list.
void CFileTree::refresh(const QModelIndex &, const QModelIndex &)
{
    // With no rows, index(-1, 0) would be invalid, so nothing is emitted.
    if (m_rows.isEmpty()) return;
    emit dataChanged(index(0, 0), index(m_rows.size() - 1, 0));
}

void CFileTree::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CFileTree::append(const TFileRow &row)
{
    // One row inserted at the end: first and last are both the old size.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(row);
    endInsertRows();
}

void CFileTree::setRows(const QVector<TFileRow> &rows)
{
    // A single reset tells views to drop their indexes, selection and current row at once.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

CTreeItem::CTreeItem(QObject *parent) : QAbstractListModel(parent) {}

int CTreeItem::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int CTreeItem::columnCount(const QModelIndex &parent) const
{
    // The uid has a third column in data() but stays out of the view.
    return parent.isValid() ? 0 : 2;
}

QVariant CTreeItem::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= m_rows.size()) return {};
    const TInstRow &r = m_rows.at(index.row());
    switch (index.column()) {
    case 0:
        return r.id;
    case 1:
        return r.model;
    case 2:
        return r.uid;
    default:
        return {};
    }
}

QVariant CTreeItem::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0:
        return QStringLiteral("ID:");
    case 1:
        return QStringLiteral("Object Name:");
    case 2:
        return QStringLiteral("Unique ID:");
    default:
        return {};
    }
}

void CTreeItem::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CTreeItem::append(const TInstRow &row)
{
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(row);
    endInsertRows();
}

void CTreeItem::setRows(const QVector<TInstRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

CTree4::CTree4(QWidget *parent) : QTreeView(parent)
{
    prepareView(this);
}

void CTree4::contextMenuEvent(QContextMenuEvent *event)
{
    // The base handler runs first; the menu follows regardless.
    QTreeView::contextMenuEvent(event);
    // The menu lives on the stack only while exec runs; its actions and connections go with it.
    QMenu menu(this);
    connect(menu.addAction(QIcon(QStringLiteral(":/images/new.png")), QStringLiteral("New")),
            &QAction::triggered, this, &CTree4::pnew);
    connect(menu.addAction(QIcon(QStringLiteral(":/images/filesave.png")), QStringLiteral("Save")),
            &QAction::triggered, this, &CTree4::psave);
    connect(menu.addAction(QIcon(QStringLiteral(":/images/delete.png")), QStringLiteral("Delete")),
            &QAction::triggered, this, &CTree4::pdelete);
    runMenu(menu, event);
}

CTree3::CTree3(QWidget *parent) : QTreeView(parent)
{
    prepareView(this);
}

void CTree3::contextMenuEvent(QContextMenuEvent *event)
{
    QTreeView::contextMenuEvent(event);
    QMenu menu(this);
    // Select All acts on the view directly; the other entries only emit signals for the panel.
    connect(menu.addAction(QStringLiteral("Select All")), &QAction::triggered, this,
            &QTreeView::selectAll);
    menu.addSeparator();
    connect(menu.addAction(QIcon(QStringLiteral(":/images/new.png")), QStringLiteral("New")),
            &QAction::triggered, this, &CTree3::pnew);
    connect(menu.addAction(QIcon(QStringLiteral(":/images/edit.png")), QStringLiteral("Edit")),
            &QAction::triggered, this, &CTree3::pedit);
    connect(menu.addAction(QIcon(QStringLiteral(":/images/copy.png")), QStringLiteral("Duplicate")),
            &QAction::triggered, this, &CTree3::pcopy);
    connect(menu.addAction(QIcon(QStringLiteral(":/images/delete.png")), QStringLiteral("Delete")),
            &QAction::triggered, this, &CTree3::pdelete);
    runMenu(menu, event);
}
