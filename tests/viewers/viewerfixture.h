/*
 * Shared pieces for the viewer tests: ViewerGame writes a game folder holding a comment-only
 * data/gta.dat and a version-2 models/gta3.img of the given entries, then loads it; the helpers
 * below check grabbed frames for colour and build cube geometry and clumps.
 */
#pragma once

#include "dffwriter.h"
#include "gamedata.h"
#include "imgwriter.h"
#include "testsupport.h"
#include "txdwriter.h"

#include <QImage>
#include <QTest>
#include <memory>

// A San Andreas folder whose "gta3.img" holds the entries given, and its registry.
struct ViewerGame
{
    explicit ViewerGame(const QList<ImgWriter::Entry> &entries)
    {
        game.write("data/gta.dat", "# viewers\n");
        game.write("models/gta3.img", ImgWriter::version2(entries));
        data = std::make_unique<CGameData>(game.path(), 3);
        StderrCapture err;
        // The constructor never fails on a bad load; tests check loaded themselves.
        loaded = data->load();
    }
    TempGame game;
    std::unique_ptr<CGameData> data;
    bool loaded = false;
};

inline bool isBlack(const QColor &c)
{
    // Alpha is ignored; only the three colour channels count.
    return !c.red() && !c.green() && !c.blue();
}

inline int litPixels(const QImage &frame)
{
    int lit = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (!isBlack(frame.pixelColor(x, y))) ++lit;
    return lit;
}

// A cube of side 2 * half around the origin, one material, with prelit `colour`.
inline DffWriter::Geometry cube(float half, const QByteArray &texture, quint8 r, quint8 g, quint8 b,
                                bool strips = false)
{
    const float lo[3] = {-half, -half, -half}, hi[3] = {half, half, half};
    const quint8 colour[4] = {r, g, b, 255};
    return DffWriter::box(lo, hi, texture, colour, strips);
}

inline QByteArray clumpOf(const QList<DffWriter::Geometry> &geometries)
{
    DffWriter::Clump c;
    c.geometries = geometries;
    return DffWriter::clump(c);
}
