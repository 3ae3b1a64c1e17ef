#pragma once

#include <QDialog>
#include <QOpenGLWidget>
#include <QString>
#include <qopengl.h>

class CGameData;
class CTXDCache;
class QLabel;
class QTreeWidget;

// Draws one texture of the dialog's cache as a flat quad, upright, one texel to 0.1 units.
class CTexView : public QOpenGLWidget
{
    Q_OBJECT

public:
    CTexView(QWidget *parent, CTXDCache *cache);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool isReady() const { return ready; }

    CTXDCache *cache;
    GLuint texture = 0;
    float width = 0;
    float height = 0;

signals:
    // Emitted once, soon after the context has been set up for the first time.
    void contextReady();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    bool ready = false;
};

// The modal list of one texture dictionary's textures, with a picture and the properties of
// the one clicked. Its textures live in the preview's context, which exists only once the
// dialog is shown: the dictionary is read then (see fill()).
class TextureView : public QDialog
{
    Q_OBJECT

public:
    TextureView(QWidget *parent, CGameData *gameData, QString txdName);
    ~TextureView() override;

    CGameData *gameData;
    CTexView *texView = nullptr;
    QLabel *infoLabel = nullptr;
    CTXDCache *cache = nullptr;
    QTreeWidget *tree = nullptr;

public slots:
    void itemClicked();

private:
    // Reads the dictionary into the cache, lists it and shows the first texture.
    void fill();
    QString txdName;
};
