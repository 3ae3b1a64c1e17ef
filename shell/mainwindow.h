#pragma once

#include <QMainWindow>

class CGameData;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(QWidget *parent, CGameData *data);

    CGameData *data = nullptr;
};
