#pragma once

#include <QMainWindow>
#include <QString>

class CGameData;
class CGLView;
class CTXDCache;
class CDFFModel;
class QTextBrowser;
class QComboBox;
class QCheckBox;

// The "3D Model Properties" window: one model's preview and the statistics of one of its
// geometries. It only reads. Every change of geometry or option reloads the dictionaries and
// the model into a fresh cache and model, all in the preview's context.
class CDFFView : public QMainWindow
{
    Q_OBJECT

public:
    // Shows geometry 0 as soon as the preview has a context, that is once the window is
    // shown (the caller shows it right after construction).
    CDFFView(QWidget *parent, CGameData *gameData, QString dffName, QString txdName);
    ~CDFFView() override;

    CGameData *gameData;
    QString dffName;
    QString txdName;
    CGLView *preview = nullptr;
    CTXDCache *cache = nullptr;
    CDFFModel *model = nullptr;
    QTextBrowser *infoBrowser = nullptr;
    int geometryIndex = 0;
    QComboBox *objectCombo = nullptr;
    QCheckBox *twoDfxBox = nullptr;
    QCheckBox *nightBox = nullptr;
    QCheckBox *wireframeBox = nullptr;
    QCheckBox *rotateBox = nullptr;

public slots:
    void showObject();
    void displayInfo();
    void changeobject(int index);
    void toggleRotate();

private:
    void freeModel();
};
