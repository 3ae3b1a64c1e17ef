#include "glsetup.h"

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <QtOpenGL>

void setupOpenGLDefaults()
{
    // Fixed-function drawing needs a compatibility context; multisampling would break the
    // depth read-back used for picking.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSamples(0);
    QSurfaceFormat::setDefaultFormat(format);
    // A GL widget that moves to another top-level window gets a new context; only a shared
    // one keeps its textures and display lists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void setupViewState()
{
    glShadeModel(GL_SMOOTH);
    glClearDepth(1);
    glClearColor(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
}
