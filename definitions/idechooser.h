#pragma once

#include <QDialog>
#include <QString>

class CDFFModel;
class CGLView;
class CGameData;
class CIDEModel;
class CTXDCache;
class QLineEdit;
class QPushButton;
class QTreeView;
class QTreeWidget;

// The modal "Item Chooser": one definition picked from any IDE file, with a preview of its
// model. The caller runs exec(), then reads chosenId (-1 when no definition was clicked).
class CIDEChooser : public QDialog
{
    Q_OBJECT
public:
    CIDEChooser(QWidget *parent, CGameData *data);
    ~CIDEChooser() override;

    QTreeWidget *fileList = nullptr;
    QTreeView *itemList = nullptr;
    CGLView *preview = nullptr;
    QLineEdit *selectedEdit = nullptr;
    QPushButton *okButton = nullptr;
    CTXDCache *previewCache = nullptr;
    CDFFModel *previewModel = nullptr;
    CGameData *data = nullptr;
    CIDEModel *itemModel = nullptr;
    int chosenId = -1;
    QString chosenModel;
    QString chosenTxd;

public slots:
    void populateTrees();
    void ideClick();
    void itemClick();

private:
    void freePreview();
    void showPreview();
};
