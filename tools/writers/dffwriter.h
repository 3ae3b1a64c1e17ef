#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

// Builds RenderWare clumps (".dff") byte by byte, with no help from the reader, for tests and
// the demo installation. Counts may be forced to make damaged models; every chunk size is the
// size of what is written.
namespace DffWriter {

constexpr quint32 GTA3 = 0x0C02FFFF;
constexpr quint32 ViceCity = 0x1003FFFF;
constexpr quint32 SanAndreas = 0x1803FFFF;
constexpr quint32 SanAndreas35 = 0x1400FFFF; // RenderWare 3.5.0.0

struct Frame
{
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float position[3] = {0, 0, 0};
    qint32 parent = -1;
    quint32 flags = 0;
    QByteArray name;             // written as a frame-name plug-in unless empty
    bool animPlugin = false;     // a 0x11E plug-in before the name
    bool emptyExtension = false; // an extension chunk with nothing in it
};

struct Material
{
    quint8 colour[4] = {255, 255, 255, 255};
    QByteArray texture; // empty: untextured
    QByteArray mask;
    qint64 forcedTextureCount = -1;
};

struct Split
{
    quint32 material = 0;
    QVector<quint32> indices;
};

// A light 2DFX entry; `type` other than 0 writes `otherData` as the entry's data.
struct Effect
{
    float position[3] = {0, 0, 0};
    quint32 type = 0;
    quint8 colour[4] = {255, 255, 255, 255};
    float farClip = 100;
    float range = 10;
    float coronaSize = 1;
    float shadowSize = 0;
    quint8 showMode = 0;
    QByteArray otherData;
};

struct Geometry
{
    quint32 format = 0x02 | 0x10; // positions and normals
    QVector<float> positions;     // 3 per vertex
    QVector<float> normals;       // 3 per vertex, written with flag 0x10
    QVector<float> uv;            // 2 per vertex, written with flag 0x04
    QVector<quint8> prelit;       // 4 per vertex, written with flag 0x08
    QVector<quint8> night;        // 4 per vertex; a night-colour plug-in when not empty
    QList<Material> materials;
    QList<Split> splits;
    bool strips = false;
    QList<Effect> effects;           // a 2DFX plug-in when not empty
    bool otherPluginFirst = false;   // a 0x0253F2FD plug-in right after the bin mesh
    bool effectsBeforeNight = false; // 2DFX plug-in ahead of the night colours
    float sphere[4] = {0, 0, 0, 1};
    qint64 structVersion = -1; // the geometry struct's stamp, -1 for the clump's
    qint64 forcedVertexCount = -1;
    qint64 forcedTriangleCount = -1;
    qint64 forcedMaterialCount = -1;
    qint64 forcedSplitCount = -1;
    qint64 forcedEffectCount = -1;
    qint64 forcedNightVertexCount = -1; // colours written for this many vertices
};

struct Clump
{
    quint32 version = SanAndreas;
    QList<Frame> frames = {Frame()};
    QList<Geometry> geometries;
    bool leadingChunk = false; // a 0x2B chunk before the clump
    qint64 forcedFrameCount = -1;
    qint64 forcedGeometryCount = -1;
};

QByteArray clump(const Clump &c);

// An axis-aligned box of 24 vertices (4 per face) from `lo` to `hi`, one material with the
// texture named, as triangle lists or strips, with prelit colour `colour`.
Geometry box(const float lo[3], const float hi[3], const QByteArray &texture,
             const quint8 colour[4], bool strips = false);

} // namespace DffWriter
