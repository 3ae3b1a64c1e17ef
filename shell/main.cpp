#include "glsetup.h"
#include "starter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    setupOpenGLDefaults();
    QApplication app(argc, argv);
    new Starter; // lives for the whole run
    return app.exec();
}
