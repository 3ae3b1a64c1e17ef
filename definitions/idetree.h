#pragma once

#include <QHash>
#include <QModelIndex>
#include <QWidget>
#include <functional>

class CGameData;
class CIDEFile;
class CIPLFile;
class CIDEModel;
class CTree1;
class CTree2;
class IDEView;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;
namespace PanelKit {
class CRowFollower;
}
struct TIDEObject;

// The "Item Definitions" panel: the game's IDE files and the definitions of the one picked,
// standard and time-controlled on two tabs. It changes the registry's records directly.
class CIDETree : public QWidget
{
    Q_OBJECT
public:
    // `parent` is ignored: the main window puts the panel into its tabs.
    CIDETree(QWidget *parent, CGameData *data);
    // Deletes the open editors while the panel can still hear of it.
    ~CIDETree() override;

    // The file of the file list's current row, or null.
    CIDEFile *currentIDE() const;
    // Asks each open editor the question its title bar would, without closing any: leaving may
    // still be called off, and every editor must then stay as it is. False at the first one the
    // user keeps open, for text it holds that is not stored; the later ones are not asked.
    bool askToCloseEditors();
    // Whether an open editor holds edits that its file does not, marked or not.
    bool openEditsUnsaved() const;
    // Closes every open editor without asking again, once the program is sure to end.
    void closeAllEditors();
    // Marks the files whose definitions open editors hold unsaved, so a save writes them while
    // the editors stay open.
    void markOpenEdits();
    // What the open editors' fields show and their definitions do not hold, a line each:
    // `"lamp": ID Number "12": the definition keeps 7`.
    QStringList refusedEdits() const;

    CGameData *data = nullptr;
    QPushButton *newFileButton = nullptr;
    QPushButton *deleteFileButton = nullptr;
    QPushButton *saveFileButton = nullptr;
    QPushButton *newItemButton = nullptr;
    QPushButton *editItemButton = nullptr;
    QPushButton *deleteItemButton = nullptr;
    CTree1 *fileList = nullptr;
    CTree2 *objsView = nullptr;
    CTree2 *tobjView = nullptr;
    CIDEModel *objsModel = nullptr;
    CIDEModel *tobjModel = nullptr;
    QTabWidget *tabs = nullptr;

signals:
    void addItem(int id);
    // Placements to take off the map again, by uid: those made from a new definition whose
    // editor was cancelled.
    void removePlacements(const QList<int> &uids);

public slots:
    void refreshFileList();
    void ideSelected();
    void newItem();
    void newFile();
    void delFile();
    void saveFile();
    void delItem();
    void cancelled();
    void objSelected();
    void editItem();
    void objRightClick(const QModelIndex &index);
    void showIDE(int id);

private:
    // The editors shown, of those this panel opened.
    QList<IDEView *> openEditors() const;
    // The file list's highlighted row, and its item; none while the cursor rests on a row that
    // is not highlighted.
    PanelKit::CRowFollower *m_fileRow = nullptr;
    QTreeWidgetItem *currentFileItem() const;
    CTree2 *currentView() const;
    CIDEModel *currentModel() const;
    IDEView *openEditor(int id);
    void setFileButtons(bool on);
    void refreshIcons();
    // Closes every editor on `record`, before the record goes.
    void closeEditorsOn(const TIDEObject *record);
    // Closes every editor on a definition of `file`, before the file goes.
    void closeEditorsIn(const CIDEFile *file);
    void closeEditors(const std::function<bool(const IDEView *)> &which);
    void tell(const QString &title, const QString &text);

    struct Added
    {
        CIDEFile *file;
        TIDEObject *record;
        // Each placement file's next uid when the editor opened: placements from then on are
        // the ones made while it was open.
        QHash<const CIPLFile *, qint32> nextUids;
    };
    // The uids of the placements made from `added`'s definition while its editor was open.
    QList<int> placementsOf(const Added &added) const;
    // What each editor opened by newItem() added, for its cancel.
    QHash<const QObject *, Added> m_added;
};
