#pragma once

#include <QList>
#include <QWidget>

class CGameData;
class CIPLFile;
class QCheckBox;
class QVBoxLayout;

// The "Visible Files" tab: one check box per IPL file, the controls help and the mouse
// sensitivity slider.
class CMapList : public QWidget
{
    Q_OBJECT
public:
    CMapList(QWidget *parent, CGameData *gameData);
    ~CMapList() override;

    CGameData *gameData = nullptr;
    QList<QCheckBox *> boxes;
    QVBoxLayout *boxLayout = nullptr;

signals:
    void drawMap();
    void changeMouse(int value);

public slots:
    void PopulateList();
    void itemClicked();
    void clear();

private:
    CIPLFile *liveFile(const QString &name) const;
};
