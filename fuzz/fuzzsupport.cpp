/*
 * Sets up one current OpenGL context for fuzzers that upload real textures. It picks the offscreen
 * platform unless one is already named, applies the OpenGL defaults, creates the application, then
 * an offscreen surface and a context, both in the default format. Nothing it creates is ever
 * freed.
 */
#include "fuzzsupport.h"

#include "glsetup.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <cstdio>

bool makeFuzzContext()
{
    // An existing platform choice is kept; only an unset variable is filled in.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setupOpenGLDefaults();
    // Static, because QGuiApplication holds on to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "tolvane-fuzz";
    static char *argv[] = {name, nullptr};
    // Kept for the whole run; the process ends without tearing them down.
    auto *app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
    auto *surface = new QOffscreenSurface;
    surface->setFormat(QSurfaceFormat::defaultFormat());
    surface->create();
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Either a failed create or a failed makeCurrent gives false, with a message on stderr.
    if (!context->create() || !context->makeCurrent(surface)) {
        std::fputs("No OpenGL context for the fuzzer\n", stderr);
        return false;
    }
    return true;
}
