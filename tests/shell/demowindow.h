#pragma once

#include "demogame.h"
#include "gamedata.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QTest>

// The main window on a fresh demo installation written into `game`, as the user meets it after
// "Next"; `data` is its registry. None when the installation cannot be written or loaded.
inline MainWindow *openDemoWindow(const TempGame &game, CGameData *&data)
{
    if (!writeDemoGame(game.path())) return nullptr;
    data = new CGameData(game.path(), 3);
    StderrCapture err;
    if (!data->load()) return nullptr;
    auto *window = new MainWindow(nullptr, data);
    window->resize(1200, 900);
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// The window's menu or tool bar action of that text.
inline QAction *windowAction(const QWidget *window, const QString &text)
{
    for (QAction *a : window->findChildren<QAction *>())
        if (a->text() == text) return a;
    return nullptr;
}
