#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QTreeView>
#include <QTreeWidget>
#include <QVector>

// One display row of a definition list: a copy, with no link back to the definition.
struct TObjRow
{
    int id = 0;
    QString model;
    QString txd;
    int timeOn = 0;
    int timeOff = 0;
};

// The definition rows of the definitions panel and the item chooser: "ID", "Object",
// "Texture". Fillers hand over a whole new list, which replaces `rows` inside a reset.
class CIDEModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CIDEModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Empties the rows; attached views drop their rows, current index and selection.
    void clear();
    // Replaces the rows; attached views drop their current index and selection.
    void setRows(QVector<TObjRow> newRows);

    QVector<TObjRow> rows;
};

// The file list: a tree widget with a context menu.
class CTree1 : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CTree1(QWidget *parent = nullptr);

signals:
    void pdelete();
    void pnew();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// A definition list: a tree view with a context menu.
class CTree2 : public QTreeView
{
    Q_OBJECT
public:
    explicit CTree2(QWidget *parent = nullptr);

signals:
    void pdelete();
    void pnew();
    void pedit();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
