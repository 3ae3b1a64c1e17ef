/*
 * A QObject holding an Intro pointer, null at first, with slots begin and startMapper.
 */
#pragma once

#include <QObject>

class Intro;
class CGameData;
class MainWindow;

class Starter : public QObject
{
    Q_OBJECT
public:
    Starter();

    Intro *intro = nullptr;

public slots:
    void begin();
    void startMapper();
};
