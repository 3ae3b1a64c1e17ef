#pragma once

#include "mapview.h"

#include <QImage>
#include <QOpenGLFunctions>

// The map view's last frame as it stands in its framebuffer, without painting it again.
inline QImage shownFrame(CMapView *view)
{
    view->makeCurrent();
    QOpenGLFunctions *f = view->QOpenGLWidget::context()->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, view->defaultFramebufferObject());
    const QSize size = view->size() * view->devicePixelRatioF();
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    image = image.mirrored();
    image.setDevicePixelRatio(view->devicePixelRatioF()); // as grabFramebuffer() gives it
    return image;
}
