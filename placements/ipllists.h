#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QTreeView>
#include <QVector>

// One row of the file list.
struct TFileRow
{
    int visible = 0;
    QString name;
    int modified = 0;
};

// One row of the placement list.
struct TInstRow
{
    int id = 0;
    QString model;
    int uid = 0;
};

// Display rows of the IPL files: name, and a folder that turns red while the file has unsaved
// changes. The panel fills it from the registry; the model never reads the registry itself.
class CFileTree : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CFileTree(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void clear();
    void append(const TFileRow &row);
    // All rows at once, with one reset, so a long list does not insert row by row.
    void setRows(const QVector<TFileRow> &rows);
    const QVector<TFileRow> &rows() const { return m_rows; }
    // Changes a row in place; the views see it after refresh().
    TFileRow &row(int i) { return m_rows[i]; }

public slots:
    void refresh(const QModelIndex &, const QModelIndex &);

private:
    QVector<TFileRow> m_rows;
};

// Display rows of one file's placements: id and model name, with the uid kept to name them.
class CTreeItem : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CTreeItem(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void clear();
    void append(const TInstRow &row);
    void setRows(const QVector<TInstRow> &rows);
    const QVector<TInstRow> &rows() const { return m_rows; }

private:
    QVector<TInstRow> m_rows;
};

// The file list view: its right-click menu turns into signals for the panel.
class CTree4 : public QTreeView
{
    Q_OBJECT
public:
    explicit CTree4(QWidget *parent = nullptr);

signals:
    void pdelete();
    void pnew();
    void psave();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// The placement list view, with its own right-click menu.
class CTree3 : public QTreeView
{
    Q_OBJECT
public:
    explicit CTree3(QWidget *parent = nullptr);

signals:
    void pdelete();
    void pnew();
    void pedit();
    void pcopy();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
