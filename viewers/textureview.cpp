/*
 * Shows one texture dictionary: a dialog that lists its textures in a tree and, for the selected
 * one, shows a table of properties and the texture itself drawn on a quad by CTexView. The dialog
 * creates an empty CTXDCache, shared with the view, in its constructor. It fills the cache only
 * once the view's context exists (contextReady, then fill), with that context current, so the
 * textures live in the context that draws them. Selecting a row looks the entry up by name and
 * hands its texture id and size to the view for the next paint. The destructor clears the cache
 * with the same context current.
 */
#include "textureview.h"

#include "gamedata.h"
#include "txdcache.h"

#include <GL/glu.h>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Any code not listed gives an empty string, which leaves the compression cell blank. Codes 1 and
// 8 both read as DXT1.
QString compressionName(quint16 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("None");
    case 1:
    case 8:
        return QStringLiteral("DXT1");
    case 3:
        return QStringLiteral("DXT3");
    case 5:
        return QStringLiteral("DXT5");
    default:
        return QString();
    }
}

} // namespace

// Draws whatever texture id and size the dialog last wrote into it.
CTexView::CTexView(QWidget *parent, CTXDCache *cache) : QOpenGLWidget(parent), cache(cache) {}

QSize CTexView::sizeHint() const
{
    return QSize(200, 200);
}

QSize CTexView::minimumSizeHint() const
{
    return QSize(50, 50);
}

// The viewport is fixed at 290 x 340, the size of the container the dialog places the view in,
// rather than the widget's own size.
void CTexView::initializeGL()
{
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glClearColor(0, 0, 0, 0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glViewport(0, 0, 290, 340);
    // ready keeps a later initialisation from emitting contextReady a second time.
    if (!ready) {
        ready = true;
        // Owners start their GL work from here; queued, so that it runs (and repaints) once the
        // toolkit has finished setting the widget up.
        QTimer::singleShot(0, this, [this] { emit contextReady(); });
    }
}

void CTexView::resizeGL(int, int)
{
    glViewport(0, 0, 290, 340);
}

void CTexView::paintGL()
{
    // The toolkit sets the viewport to the whole widget before each paint.
    glViewport(0, 0, 290, 340);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1, 1, 100);
    // Upside down, so that the texture's first row is at the top.
    glRotatef(180, 1, 0, 0);
    // Because the vertex is translated before the flip, the quad at z 0 ends up 40 units in front
    // of the camera.
    glTranslatef(0, 0, 40);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Texels become tenths of a unit. A 256 x 128 texture spans ±12.8 by ±6.4 units, and at
    // distance 40 the 45-degree view reaches about ±16.6, so sides up to about 331 texels show in
    // full.
    glScalef(0.1f, 0.1f, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    // Texture coordinate (0, 0) goes to the corner with negative x and y, which the flip puts at
    // the top left.
    glTexCoord2f(0, 0);
    glVertex3f(-width / 2, -height / 2, 0);
    glTexCoord2f(1, 0);
    glVertex3f(width / 2, -height / 2, 0);
    glTexCoord2f(1, 1);
    glVertex3f(width / 2, height / 2, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-width / 2, height / 2, 0);
    glEnd();
}

TextureView::TextureView(QWidget *parent, CGameData *gameData, QString txdName)
    : QDialog(parent), gameData(gameData), txdName(txdName)
{
    setMinimumSize(600, 350);
    // The cache is created empty here; nothing is loaded until the view's context exists.
    cache = new CTXDCache(gameData->folder, gameData->archives);

    auto *title = new QLabel(QStringLiteral("<font color='dark blue'>Texture Dictionary:  "
                                            "</font><font color='red'>") +
                                 txdName + QStringLiteral("</font>"),
                             this);
    title->setGeometry(0, 0, 300, 18);

    tree = new QTreeWidget(this);
    // Fixed positions: the title, list and info fill the left 300 pixels, and the view's container
    // sits on the right.
    tree->setGeometry(0, 19, 300, 172);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Texture Name")});
    tree->setAlternatingRowColors(true);
    connect(tree, &QTreeWidget::itemClicked, this, &TextureView::itemClicked);

    infoLabel = new QLabel(this);
    infoLabel->setGeometry(0, 190, 300, 180);

    auto *container = new QWidget(this);
    container->setGeometry(300, 0, 290, 340);
    container->setMinimumSize(290, 320);
    auto *layout = new QVBoxLayout(container);
    texView = new CTexView(container, cache);
    texView->setMinimumSize(290, 320);
    // The view is in its container before its context exists, so the context that reads the
    // textures is the one that draws them.
    layout->addWidget(texView);

    auto *ok =
        new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), QStringLiteral("OK"), this);
    ok->setGeometry(510, 335, 80, 25);
    ok->setToolTip(QStringLiteral("Close TXD Properties Window"));
    ok->setStatusTip(QStringLiteral("Close TXD Properties Window"));
    connect(ok, &QPushButton::clicked, this, &TextureView::close);

    // fill runs once, the first time the view's context is ready.
    connect(texView, &CTexView::contextReady, this, &TextureView::fill, Qt::SingleShotConnection);
}

// The view's context is current while the cache is cleared, so its textures are freed in the
// context that loaded them.
TextureView::~TextureView()
{
    texView->makeCurrent();
    cache->clear();
    delete cache;
    texView->doneCurrent();
}

void TextureView::fill()
{
    // Loaded with the view's context current. Each tree row holds a texture's cache position and
    // its name.
    texView->makeCurrent();
    cache->loadFromIMG(txdName);
    for (int i = 0; i < cache->count(); ++i)
        new QTreeWidgetItem(tree, {QString::number(i), cache->names[i]});
    // Setting the current item in code emits no itemClicked, so the direct call below shows the
    // first texture's details. With an empty dictionary there is no current item and that call
    // returns at once.
    if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
    itemClicked();
}

void TextureView::itemClicked()
{
    const QTreeWidgetItem *current = tree->currentItem();
    if (!current) return;
    const QString name = current->text(1);
    // Matched by name rather than by the ID column, and the loop does not stop at a match, so with
    // two textures of the same name the later one is shown.
    for (int i = 0; i < cache->count(); ++i) {
        if (cache->names[i] != name) continue;
        texView->texture = cache->textureIds[i];
        texView->width = float(cache->widths[i]);
        texView->height = float(cache->heights[i]);
        infoLabel->setText(
            QStringLiteral("<table width=100% border=1 cellspacing=0 cellpadding=1><tr><td "
                           "colspan=2><font color='dark blue'>Texture Name: </font></td><td "
                           "colspan=2> <font color='red'>") +
            cache->names[i] + QStringLiteral("</font></td></tr>") +
            QStringLiteral("<tr><td colspan=2><font color='dark blue'>Alpha Name: </font></td><td "
                           "colspan=2><font color='red'>") +
            cache->alphaNames[i] + QStringLiteral("</font></td></tr>") +
            QStringLiteral("<tr><td><font color='dark blue'>Size:</font></td><td><font "
                           "color='black'>") +
            QString::number(cache->widths[i]) + QStringLiteral(" x ") +
            QString::number(cache->heights[i]) + QStringLiteral("</font></td>") +
            QStringLiteral("<td><font color='dark blue'>Depth:</font></td><td><font "
                           "color='black'>") +
            QString::number(cache->depths[i]) + QStringLiteral(" bpp</font></td></tr>") +
            QStringLiteral("<tr><td><font color='dark blue'>AlphaFlags:</font></td><td><font "
                           "color='black'>") +
            QString::number(cache->alphaFlags[i]) + QStringLiteral("</font></td>") +
            QStringLiteral("<td><font color='dark blue'>MipMaps:</font></td><td><font "
                           "color='black'>") +
            QString::number(cache->mipCounts[i]) + QStringLiteral("</font></td></tr>") +
            QStringLiteral("<tr><td colspan=2><font color='dark blue'>Compression:</font></td><td "
                           "colspan=2>") +
            compressionName(cache->compressions[i]) + QStringLiteral("</td></tr></table>"));
        // update schedules a paint, which binds the new texture id.
        texView->update();
    }
}
