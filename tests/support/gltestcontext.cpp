/*
 * Sets up an offscreen OpenGL context that renders into a square framebuffer object with a depth
 * buffer, so tests can draw with fixed-function calls and read the pixels back. The object stays
 * invalid if the context cannot be created or made current, or if the framebuffer is not valid or
 * cannot be bound. reset runs only after all of these have succeeded.
 */
#include "gltestcontext.h"

#include <QOpenGLFramebufferObject>

GLTestContext::GLTestContext(int size) : m_size(size)
{
    m_surface.setFormat(QSurfaceFormat::defaultFormat());
    m_surface.create();
    m_context.setFormat(QSurfaceFormat::defaultFormat());
    if (!m_context.create() || !m_context.makeCurrent(&m_surface)) return;
    m_fbo = std::make_unique<QOpenGLFramebufferObject>(size, size, QOpenGLFramebufferObject::Depth);
    m_valid = m_fbo->isValid() && m_fbo->bind();
    if (m_valid) reset();
}

GLTestContext::~GLTestContext()
{
    // The framebuffer must be freed while its context is current, so the context is made current
    // again in case a test switched to another.
    if (m_context.isValid()) m_context.makeCurrent(&m_surface);
    m_fbo.reset();
    m_context.doneCurrent();
}

void GLTestContext::reset()
{
    glViewport(0, 0, m_size, m_size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glColor4ub(255, 255, 255, 255);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

QImage GLTestContext::image()
{
    // Read as stored: the framebuffer holds straight, not premultiplied, alpha.
    QImage image(m_size, m_size, QImage::Format_RGBA8888);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_size, m_size, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // OpenGL returns rows from the bottom up, so the image is flipped to put row 0 at the top, as
    // pixel expects.
    return image.mirrored();
}

QColor GLTestContext::pixel(int x, int y)
{
    return image().pixelColor(x, y);
}
