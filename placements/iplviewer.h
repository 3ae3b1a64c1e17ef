#pragma once

#include "quaternion.h"

#include <QMainWindow>
#include <QString>
#include <qopengl.h>

class CGameData;
class CIPLFile;
struct TIPLInstance;
class QCheckBox;
class QDoubleValidator;
class QLineEdit;
class QSlider;

// The small window in which one placement is moved and turned live: every edit goes into the
// record at once and asks the map for a repaint. It never deletes itself: when it is done it
// hides and emits closeMe(), and its owner deletes it once the handler has returned.
class CIPLViewer : public QMainWindow
{
    Q_OBJECT

public:
    // `parent` is ignored: the window is always top-level.
    CIPLViewer(QWidget *parent, CGameData *gameData, CIPLFile *iplFile, TIPLInstance *instance);

signals:
    void redraw();
    void closeMe();
    void showIDE(int id);
    void Cancelled();
    void Move(GLfloat x, GLfloat y, GLfloat z);

public slots:
    // Shows the record; writes nothing into it.
    void updateDialog();
    // The position fields and the line follow a move made elsewhere (a drag in the map). Only
    // the display changes: whoever moved the record marks its file.
    void updateCoords();
    // Writes the fields the user has changed into the record.
    void updateInst();
    void xplus();
    void xminus();
    void yplus();
    void yminus();
    void zplus();
    void zminus();
    void setXRotation();
    void setYRotation();
    void setZRotation();
    void cancelClicked();
    void undoClicked();
    void resetAngle();
    void ideClicked();
    void moveClicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct TPose
    {
        double x, y, z;
        TQuaternion rotation;
    };
    TPose pose() const;
    // Marks the file when the record's position or rotation is no longer `before`.
    void noteChange(const TPose &before);
    void step(int axis, double delta);
    void setAngleFromSlider(QLineEdit *edit, QSlider *slider);
    void showCoord(int axis);
    void showLine();
    void requestClose();

    CGameData *gameData;
    CIPLFile *iplFile;
    TIPLInstance *instance;
    int undoId = 0;
    QString undoModel;
    double undoPosition[3] = {0, 0, 0};
    TQuaternion undoRotation;
    QLineEdit *iplLine = nullptr;
    QLineEdit *idEdit = nullptr;
    QLineEdit *modelEdit = nullptr;
    QLineEdit *xEdit = nullptr;
    QLineEdit *yEdit = nullptr;
    QLineEdit *zEdit = nullptr;
    QLineEdit *xRotEdit = nullptr;
    QLineEdit *yRotEdit = nullptr;
    QLineEdit *zRotEdit = nullptr;
    QSlider *xSlider = nullptr;
    QSlider *zSlider = nullptr;
    QSlider *ySlider = nullptr;
    QCheckBox *interiorBox = nullptr;

    // What the window itself last put into the position and angle fields, and the exact values
    // behind that text. A field still holding that text gives back the exact value, so an edit
    // of one field never rounds the others to six digits.
    QString shownPos[3];
    double shownValue[3] = {0, 0, 0};
    QString shownAngle[3];
    TQuaternion shownRotation;
    bool closing = false;
};
