#include "mainwindow.h"

MainWindow::MainWindow(QWidget *parent, CGameData *data) : QMainWindow(parent), data(data)
{
    setWindowTitle(QStringLiteral("Tolvane v0.1a"));
    setAttribute(Qt::WA_QuitOnClose);
    showMaximized();
}
