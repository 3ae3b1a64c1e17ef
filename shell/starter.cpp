#include "starter.h"

#include "gamedata.h"
#include "intro.h"
#include "mainwindow.h"

#include <QApplication>
#include <QTimer>

Starter::Starter()
{
    QTimer::singleShot(200, this, &Starter::begin);
}

void Starter::begin()
{
    intro = new Intro(nullptr);
    intro->setWindowModality(Qt::ApplicationModal);
    intro->show();
    connect(intro, &Intro::init, this, &Starter::startMapper);
}

void Starter::startMapper()
{
    intro->hide();
    // The registry lives for the whole run.
    auto *data = new CGameData(intro->folder, intro->game);
    if (!data->load()) {
        // exit rather than quit: the program ends whether or not the main loop has started.
        QCoreApplication::exit(0);
        return;
    }
    auto *window = new MainWindow(nullptr, data);
    window->show();
}
