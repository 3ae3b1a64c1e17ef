#pragma once

#include "glsetup.h"

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but with the program's surface format and shared contexts set up before
// the application object exists, as the editor's own main does.
#define TOLVANE_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        setupOpenGLDefaults();                                                                     \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
