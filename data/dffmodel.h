#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGui/qopengl.h>
#include <cstdio>
#include <memory>
#include <vector>

class CIMGArchive;
class CTXDCache;
class CByteReader;
struct TChunkHeader;

// The model tree: plain records as the file holds them. Arrays are sized by the counts read,
// after each count was checked against the bytes of its chunk.
struct TDFFFrame
{
    float rotation[9] = {};
    float position[3] = {};
    qint32 parent = -1;
    quint32 flags = 0;
};

struct TDFFFrameList
{
    quint32 count = 0;
    std::vector<TDFFFrame> frames;
    QVector<QString> names; // empty for a frame without a name; at most 31 characters
};

struct TDFFTexture
{
    QString name; // at most 49 characters
    QString mask;
};

struct TDFFMaterial
{
    quint32 flags = 0;
    quint8 colour[4] = {};
    quint32 reserved = 0;
    quint32 textureCount = 0;
    float ambient = 0, specular = 0, diffuse = 0;
    std::unique_ptr<TDFFTexture> texture; // null when untextured
};

struct TDFFMaterialList
{
    quint32 count = 0;
    std::vector<TDFFMaterial> materials;
};

struct TDFFSplit
{
    quint32 count = 0;
    quint32 material = 0;
    std::vector<quint32> indices;
};

struct TDFFBinMesh
{
    quint32 flags = 0; // 0 triangle lists, else triangle strips
    quint32 splitCount = 0;
    quint32 indexCount = 0;
    std::vector<TDFFSplit> splits;
};

// One 2DFX entry in the file's layout; a light keeps its first 100 bytes, anything else is
// zero but for its position, type and size.
struct TDFF2DFXEntry
{
    float x = 0, y = 0, z = 0;
    quint32 type = 0;
    quint32 dataSize = 0;
    quint8 colour[4] = {};
    float farClip = 0;
    float range = 0;
    float coronaSize = 0;
    float shadowSize = 0;
    quint8 showMode = 0;
    quint8 rest[59] = {};
};

struct TDFF2DFXList
{
    quint32 count = 0;
    std::vector<TDFF2DFXEntry> entries;
};

struct TDFFGeometry
{
    quint32 format = 0;
    quint32 triangleCount = 0;
    quint32 vertexCount = 0;
    quint32 morphTargetCount = 0;
    float lighting[3] = {};
    std::vector<quint8> prelit; // vertexCount x R, G, B, A
    std::vector<float> uv;      // vertexCount x u, v
    QByteArray triangles;       // triangleCount x 8 bytes as read
    float sphere[4] = {};
    quint32 hasPositions = 0;
    quint32 hasNormals = 0;
    std::vector<float> positions; // vertexCount x x, y, z
    std::vector<float> normals;
    std::unique_ptr<TDFFMaterialList> materialList;
    std::unique_ptr<TDFFBinMesh> binMesh;
    int extras = 0;                   // 1 night colours, 2 2DFX, 3 both
    std::vector<quint8> nightColours; // vertexCount x R, G, B, A
    std::unique_ptr<TDFF2DFXList> effects;
};

struct TDFFGeometryList
{
    quint32 count = 0;
    std::vector<TDFFGeometry> geometries;
};

struct TDFFClump
{
    quint32 atomicCount = 0;
    std::unique_ptr<TDFFFrameList> frameList;
    std::unique_ptr<TDFFGeometryList> geometryList;
};

// A RenderWare model read from a ".dff" entry, and the display lists compiled from it.
//
// Copies share the tree, which is never changed after the read and is freed with its last
// owner, so copying a definition never frees it twice. The display-list names are copied as
// plain numbers: only the copy that compiled them should delete them. A move hands the tree
// and the lists over and leaves the source unloaded, with no lists.
class CDFFModel
{
public:
    CDFFModel() = default;
    CDFFModel(const QString &folder, CTXDCache *cache, QVector<CIMGArchive *> *archives);
    CDFFModel(const CDFFModel &) = default;
    CDFFModel &operator=(const CDFFModel &) = default;
    CDFFModel(CDFFModel &&other) noexcept;
    CDFFModel &operator=(CDFFModel &&other) noexcept;

    bool load(const QString &name);
    bool loadFile(const QString &path);
    // Reads one clump of `entryBytes` bytes (-1: to the end of the file) from the stream's
    // position; always closes the stream.
    bool parse(FILE *stream, qint64 entryBytes = -1);
    bool parseData(const QByteArray &bytes);

    bool buildLists(quint16 geometry, quint16 light);
    // Counts every compile and deletion of any model's lists: a list that calls them by name
    // is the same only while this has not moved.
    static quint64 listsGeneration() { return s_listsGeneration; }
    // The cache textures buildLists would bind for the geometry now, by their serials in the
    // order it binds them (0 where it binds none): equal serials, equal lists.
    QVector<quint64> textureBindings(quint16 geometry) const;
    bool drawSelected(int geometry);
    void deleteLists();
    void release();

    int geometryCount() const;
    const TDFFGeometry *geometry(int number) const; // counted from 1; null outside the list

    static TChunkHeader readChunkHeader(FILE *stream);
    static qint64 fileSize(int fd);
    static int swap32(int *value);
    static unsigned swap32(unsigned *value);
    static short swap16(short *value);
    bool alwaysTrue() const { return true; }
    bool alwaysTrue2() const { return true; }

    GLuint displayList = 0;
    GLuint coronaList = 0;
    CTXDCache *cache = nullptr;
    float sphere[4] = {};
    QVector<CIMGArchive *> *archives = nullptr;
    std::shared_ptr<const TDFFClump> clump;
    QString folder;
    bool loaded = false;
    float extents[3] = {};
    bool showTextures = false;
    bool showAlpha = false;

private:
    static quint64 s_listsGeneration;
    enum class Read { Failed, Empty, Whole };
    static Read readClump(CByteReader &file, TDFFClump &out);
};

// A corona: a textured square of side 2s in the x-z plane of the current transform.
void drawCoronaSquare(float s);
