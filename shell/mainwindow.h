#pragma once

#include <QMainWindow>

class CGameData;
class CIDETree;
class CIPLTree;
class CMapList;
class CMapView;
class QAction;
class QLabel;
class QTabWidget;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(QWidget *parent, CGameData *data);

    CGameData *data = nullptr;
    CIPLTree *iplTree = nullptr;
    CIDETree *ideTree = nullptr;
    CMapList *mapList = nullptr;
    CMapView *mapView = nullptr;
    QAction *playerViewAction = nullptr;
    int hour = 9;
    int distanceMode = 300;
    QTabWidget *tabs = nullptr;
    QLabel *statusLabel = nullptr;
    QAction *showAlphaAction = nullptr;
    QAction *showTexturesAction = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    void drawMap();
    void setStatusText(const QString &text);
    void TIMEchanged(const QString &text);
    void LODchanged(const QString &text);
    void changeFormat();
    void mapChange();
    void showItem(int uid);
    void addItem(int id);
    void showAbout();
    void refreshList();
    void saveChanges();
    void exitClicked();
    void changeMouse(int value);
    // Takes placements off the map and out of their files, by uid; the placement editor on
    // one of them closes first.
    void removePlacements(const QList<int> &uids);
    // A notice of the map view, shown for a few seconds.
    void showNotice(const QString &text);

private:
    void buildToolBar();
    void buildMenus();
    // Saves everything; tells the user what could not be written.
    void saveAndReport();
    // Ends the program after the save question; false when the user stays.
    bool leave();
    // Runs the menu command whose shortcut the key is; false when there is none.
    bool runShortcut(QKeyEvent *event);
    QList<QAction *> shortcutActions;
    bool leaving = false;
    bool asking = false;
    QString m_notice;
};
