#pragma once

#include <QModelIndex>
#include <QString>
#include <QWidget>

class CFileTree;
class CGameData;
class CIPLFile;
class CTree3;
class CTree4;
class CTreeItem;
class QPushButton;
namespace PanelKit {
class CRowFollower;
}

// The "Item Placements" panel: the game's IPL files and the placements of the one picked.
// It works on the registry's records directly; its models only hold display rows.
class CIPLTree : public QWidget
{
    Q_OBJECT
public:
    // `parent` is ignored: the main window puts the panel into its tabs.
    CIPLTree(QWidget *parent, CGameData *gameData);

    // The file that the panel has open, or null. Names may repeat once a deleted file's
    // name is used again, so this, not a lookup of currentFile, is the file meant.
    CIPLFile *currentIPL() const;

    QString currentFile;
    CGameData *gameData = nullptr;
    QPushButton *newFileButton = nullptr;
    QPushButton *saveFileButton = nullptr;
    QPushButton *deleteFileButton = nullptr;
    QPushButton *newButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *duplicateButton = nullptr;
    QPushButton *deleteButton = nullptr;
    CTree4 *fileView = nullptr;
    CTree3 *placementView = nullptr;
    CTreeItem *placementModel = nullptr;
    CFileTree *fileModel = nullptr;

signals:
    void setContext(int index);
    void showItem(int uid);
    void addItem(int id);
    void redraw();
    void refreshList();

public slots:
    void refreshFileList();
    void iplSelected();
    void instSelected();
    void instClicked();
    void delItem();
    void copyItem();
    void newItem();
    void saveFile();
    void newFile();
    void delFile();
    void fileRightClick(const QModelIndex &index);
    void instRightClick(const QModelIndex &index);

private:
    // Leaves out of `rows` the placements read from a binary stream, telling the user why;
    // false when none is left to delete.
    bool keepStreamPlacements(QList<int> &rows);
    // Emits redraw() first, then removes each uid from the first file holding it.
    void removePlacements(const QList<int> &uids);
    // The file list's current row, the panel's file; -1 for none. Rows of deleted files are
    // hidden and never count.
    int currentFileRow() const;
    // The selected placement rows, each once, in the order of the selection.
    QList<int> selectedPlacementRows() const;
    void copyFlagsToRows();
    void disablePlacementButtons();
    void tell(const QString &title, const QString &text);
    int m_currentRow = -1;
    // The file list's highlighted row.
    PanelKit::CRowFollower *m_fileRow = nullptr;
};
