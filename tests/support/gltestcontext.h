#pragma once

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <memory>

class QOpenGLFramebufferObject;

// A compatibility-profile context on an offscreen surface, current while the object lives,
// drawing into a framebuffer object of `size` pixels with an orthographic view of
// [-1, 1] x [-1, 1] and no depth test.
class GLTestContext
{
public:
    explicit GLTestContext(int size = 64);
    ~GLTestContext();
    bool isValid() const { return m_valid; }
    // Clears to black, with the fixed-function state the tests start from.
    void reset();
    // The colour drawn at (x, y), counted from the top-left pixel.
    QColor pixel(int x, int y);
    QImage image();

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
    bool m_valid = false;
    int m_size;
};
