#include "glsetup.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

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
