/*
 * Serves the definition rows to views in three columns, ID, model and texture, with a red folder
 * icon beside models whose name starts with "LOD", and gives the two tree classes their context
 * menus. Both menus come from shared templates: Select All and New first, CTree2's Edit next,
 * Delete last, each action emitting the tree's signal or calling its selectAll.
 */
#include "idemodel.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

CIDEModel::CIDEModel(QObject *parent) : QAbstractListModel(parent) {}

int CIDEModel::rowCount(const QModelIndex &parent) const
{
    // Only the root has rows; a valid parent has no children.
    return parent.isValid() ? 0 : rows.size();
}

int CIDEModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant CIDEModel::data(const QModelIndex &index, int role) const
{
    // Indexes from another model or past the end of the rows yield an empty value.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0 ||
        index.row() >= rows.size())
        return QVariant();
    const TObjRow &row = rows.at(index.row());
    if (role == Qt::DecorationRole && index.column() == 0) {
        // Built once, on the first decoration request; the LOD test is case-sensitive, so a name
        // starting with "lod" gets the plain icon.
        static const QIcon lod(QPixmap(QStringLiteral(":/images/folderred.png")));
        static const QIcon plain(QPixmap(QStringLiteral(":/images/folder.png")));
        return row.model.startsWith(QLatin1String("LOD")) ? lod : plain;
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return row.id;
        case 1:
            return row.model;
        case 2:
            return row.txd;
        default:
            break;
        }
    }
    return QVariant();
}

QVariant CIDEModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    switch (section) {
    case 0:
        return QStringLiteral("ID");
    case 1:
        return QStringLiteral("Object");
    case 2:
        return QStringLiteral("Texture");
    default:
        return QVariant();
    }
}

void CIDEModel::clear()
{
    beginResetModel();
    rows.clear();
    endResetModel();
}

void CIDEModel::setRows(QVector<TObjRow> newRows)
{
    // The views must not see the rows change before they hear of the reset.
    beginResetModel();
    rows = std::move(newRows);
    endResetModel();
}

namespace {

template <typename View> QMenu *baseMenu(View *view)
{
    // The menu is a child of the view; New is connected signal to signal, so choosing it emits
    // pnew.
    auto *menu = new QMenu(view);
    QObject::connect(menu->addAction(QStringLiteral("Select All")), &QAction::triggered, view,
                     &View::selectAll);
    menu->addSeparator();
    QObject::connect(
        menu->addAction(QIcon(QStringLiteral(":/images/new.png")), QStringLiteral("New")),
        &QAction::triggered, view, &View::pnew);
    return menu;
}

template <typename View> void runMenu(View *view, QMenu *menu)
{
    QObject::connect(
        menu->addAction(QIcon(QStringLiteral(":/images/delete.png")), QStringLiteral("Delete")),
        &QAction::triggered, view, &View::pdelete);
    // exec blocks at the cursor until an action is chosen or the menu closes; the chosen action's
    // signal is emitted before exec returns, and only then is the menu deleted.
    menu->exec(QCursor::pos());
    delete menu;
}

} // namespace

CTree1::CTree1(QWidget *parent) : QTreeWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void CTree1::contextMenuEvent(QContextMenuEvent *event)
{
    // The base handler runs first; the menu is shown whatever it did with the event.
    QTreeWidget::contextMenuEvent(event);
    runMenu(this, baseMenu(this));
}

CTree2::CTree2(QWidget *parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void CTree2::contextMenuEvent(QContextMenuEvent *event)
{
    QTreeView::contextMenuEvent(event);
    QMenu *menu = baseMenu(this);
    // Edit lands between New and Delete, since runMenu appends Delete last.
    connect(menu->addAction(QIcon(QStringLiteral(":/images/edit.png")), QStringLiteral("Edit")),
            &QAction::triggered, this, &CTree2::pedit);
    runMenu(this, menu);
}
