/*
 * Serialises a Clump description into RenderWare chunks, building each chunk from the inside out
 * so that Bytes::chunk can prefix the body's exact size. clump writes the clump struct, then
 * frameList, then the geometry list (each geometry calling material and effects), then one atomic
 * per geometry. The forced fields change only the count written in a header. The data that follows
 * still comes from the lists, so a damaged model keeps consistent chunk sizes. box fills in a
 * Geometry that callers place in a Clump.
 */
#include "dffwriter.h"

#include "bytes.h"

#include <cmath>

namespace DffWriter {

namespace {

using Bytes::chunk;

// A string chunk: the text, NUL-terminated, padded to four bytes.
QByteArray string(const QByteArray &text, quint32 version)
{
    // A NUL always ends the text, followed by padding to a multiple of four: "demo" becomes 8
    // bytes, and "lamp_x" also becomes 8.
    QByteArray body = text;
    body.append('\0');
    while (body.size() % 4)
        body.append('\0');
    return chunk(0x02, body, version);
}

// A forced value of 0 or more wins; -1 keeps the natural count.
quint32 count(qint64 forced, qint64 natural)
{
    return quint32(forced >= 0 ? forced : natural);
}

QByteArray frameList(const Clump &c)
{
    const quint32 v = c.version;
    QByteArray s;
    // Each frame takes 56 bytes: nine rotation floats, three position floats, parent and flags.
    Bytes::u32(s, count(c.forcedFrameCount, c.frames.size()));
    for (const Frame &f : c.frames) {
        for (float r : f.rotation)
            Bytes::f32(s, r);
        for (float p : f.position)
            Bytes::f32(s, p);
        Bytes::i32(s, f.parent);
        Bytes::u32(s, f.flags);
    }
    QByteArray body = chunk(0x01, s, v);
    for (const Frame &f : c.frames) {
        QByteArray plugins;
        // With emptyExtension the extension chunk is written with an empty body, dropping both
        // plug-ins.
        if (!f.emptyExtension) {
            if (f.animPlugin) {
                QByteArray anim;
                Bytes::u32(anim, 0x100); // version
                Bytes::u32(anim, 7);     // node id
                Bytes::u32(anim, 0);     // no bones
                plugins += chunk(0x11E, anim, v);
            }
            // The name plug-in holds the raw bytes, with no NUL and no padding, unlike string().
            if (!f.name.isEmpty()) plugins += chunk(0x0253F2FE, f.name, v);
        }
        body += chunk(0x03, plugins, v);
    }
    return chunk(0x0E, body, v);
}

QByteArray material(const Material &m, quint32 v)
{
    QByteArray s;
    Bytes::u32(s, 0);
    for (quint8 b : m.colour)
        Bytes::u8(s, b);
    Bytes::u32(s, 0x0108D584); // an unused word, as real files hold
    // The texture count is 1 for a textured material and 0 otherwise, unless forced.
    Bytes::u32(s, count(m.forcedTextureCount, m.texture.isEmpty() ? 0 : 1));
    Bytes::f32(s, 1);
    Bytes::f32(s, 1);
    Bytes::f32(s, 1);
    QByteArray body = chunk(0x01, s, v);
    if (!m.texture.isEmpty()) {
        QByteArray filter;
        Bytes::u32(filter, 0x1106);
        // The texture chunk holds a filter struct, the texture and mask names as string chunks,
        // and an empty extension.
        body += chunk(0x06,
                      chunk(0x01, filter, v) + string(m.texture, v) + string(m.mask, v) +
                          chunk(0x03, {}, v),
                      v);
    }
    body += chunk(0x03, {}, v);
    return chunk(0x07, body, v);
}

QByteArray effects(const Geometry &g, quint32 v)
{
    QByteArray body;
    // The count may be forced, but one entry is written for each element of `effects`.
    Bytes::u32(body, count(g.forcedEffectCount, g.effects.size()));
    for (const Effect &e : g.effects) {
        QByteArray data;
        // Light data comes to 80 bytes: 4 colour bytes, 16 bytes of floats, 5 flag bytes, two
        // 24-byte names and 7 padding bytes.
        if (e.type == 0) {
            for (quint8 b : e.colour)
                Bytes::u8(data, b);
            Bytes::f32(data, e.farClip);
            Bytes::f32(data, e.range);
            Bytes::f32(data, e.coronaSize);
            Bytes::f32(data, e.shadowSize);
            Bytes::u8(data, e.showMode);
            Bytes::u8(data, 0);  // reflection
            Bytes::u8(data, 0);  // flare
            Bytes::u8(data, 40); // shadow intensity
            Bytes::u8(data, 0);  // flags
            Bytes::field(data, "coronastar", 24);
            Bytes::field(data, "shad_exp", 24);
            data.append(7, '\0');
        } else {
            data = e.otherData;
        }
        for (float p : e.position)
            Bytes::f32(body, p);
        Bytes::u32(body, e.type);
        Bytes::u32(body, quint32(data.size()));
        body += data;
    }
    return chunk(0x0253F2F8, body, v);
}

QByteArray geometry(const Geometry &g, quint32 clumpVersion)
{
    const quint32 v = clumpVersion;
    // A non-negative structVersion stamps only the geometry struct, so that struct's layout can
    // follow a different version than the clump's.
    const quint32 sv = g.structVersion >= 0 ? quint32(g.structVersion) : v;
    const int vertices = int(g.positions.size() / 3);

    QByteArray triangles;
    int triangleCount = 0;
    for (const Split &split : g.splits) {
        const int n = int(split.indices.size());
        // Lists take each group of three indices. Strips step by one, so n strip indices give n -
        // 2 triangles, while a list of 6 indices gives 2.
        for (int i = 0; i + 2 < n; i += g.strips ? 1 : 3) {
            // Each triangle is written as the second index, the first index, the material and the
            // third index, 8 bytes in all.
            Bytes::u16(triangles, quint16(split.indices[i + 1]));
            Bytes::u16(triangles, quint16(split.indices[i]));
            Bytes::u16(triangles, quint16(split.material));
            Bytes::u16(triangles, quint16(split.indices[i + 2]));
            ++triangleCount;
        }
    }

    QByteArray s;
    Bytes::u32(s, g.format);
    Bytes::u32(s, count(g.forcedTriangleCount, triangleCount));
    Bytes::u32(s, count(g.forcedVertexCount, vertices));
    Bytes::u32(s, 1);
    // Only stamps whose high half is below 0x1000 get the three floats. GTA3's 0x0C02 does, while
    // ViceCity's 0x1003, SanAndreas's 0x1803 and SanAndreas35's 0x1400 do not.
    if ((sv >> 16) < 0x1000) { // ambient, specular, diffuse before 3.4
        Bytes::f32(s, 1);
        Bytes::f32(s, 1);
        Bytes::f32(s, 1);
    }
    // Each array is written whole when its flag is set, whatever the vertex count says.
    if (g.format & 0x08)
        for (quint8 b : g.prelit)
            Bytes::u8(s, b);
    if (g.format & 0x04)
        for (float f : g.uv)
            Bytes::f32(s, f);
    s += triangles;
    for (float f : g.sphere)
        Bytes::f32(s, f);
    // After the sphere come a word of 1 and a word that is 1 only when normals follow the
    // positions.
    Bytes::u32(s, 1);
    Bytes::u32(s, (g.format & 0x10) ? 1 : 0);
    for (float f : g.positions)
        Bytes::f32(s, f);
    if (g.format & 0x10)
        for (float f : g.normals)
            Bytes::f32(s, f);

    QByteArray materialStruct;
    Bytes::u32(materialStruct, count(g.forcedMaterialCount, g.materials.size()));
    // One -1 is written per actual material, whatever count was forced.
    for (int i = 0; i < g.materials.size(); ++i)
        Bytes::i32(materialStruct, -1);
    QByteArray materials = chunk(0x01, materialStruct, v);
    for (const Material &m : g.materials)
        materials += material(m, v);

    QByteArray mesh;
    quint32 total = 0;
    for (const Split &split : g.splits)
        total += quint32(split.indices.size());
    // The bin mesh holds the strip flag, the split count and the total index count, then each
    // split's index count, material and 32-bit indices.
    Bytes::u32(mesh, g.strips ? 1 : 0);
    Bytes::u32(mesh, count(g.forcedSplitCount, g.splits.size()));
    Bytes::u32(mesh, total);
    for (const Split &split : g.splits) {
        Bytes::u32(mesh, quint32(split.indices.size()));
        Bytes::u32(mesh, split.material);
        for (quint32 i : split.indices)
            Bytes::u32(mesh, i);
    }

    QByteArray extension = chunk(0x50E, mesh, v);
    if (g.otherPluginFirst) {
        QByteArray none;
        Bytes::u32(none, 0);
        extension += chunk(0x0253F2FD, none, v);
    }
    QByteArray night;
    if (!g.night.isEmpty()) {
        QByteArray body;
        Bytes::u32(body, 1);
        // QVector::value gives 0 past the end, so forcing more vertices than `night` holds pads
        // the plug-in with zero bytes.
        const int n = g.forcedNightVertexCount >= 0 ? int(g.forcedNightVertexCount) : vertices;
        for (int i = 0; i < n * 4; ++i)
            Bytes::u8(body, g.night.value(i));
        night = chunk(0x0253F2F9, body, v);
    }
    const QByteArray fx = g.effects.isEmpty() ? QByteArray() : effects(g, v);
    // The extension order is the bin mesh, then the optional 0x0253F2FD plug-in, then the night
    // colours and 2DFX in the chosen order.
    extension += g.effectsBeforeNight ? fx + night : night + fx;

    // Only the geometry struct carries `sv`; every other chunk keeps the clump's stamp.
    return chunk(0x0F, chunk(0x01, s, sv) + chunk(0x08, materials, v) + chunk(0x03, extension, v),
                 v);
}

} // namespace

QByteArray clump(const Clump &c)
{
    const quint32 v = c.version;
    QByteArray clumpStruct;
    // The clump struct always gives the real geometry count; only the geometry list's count can be
    // forced.
    Bytes::u32(clumpStruct, quint32(c.geometries.size()));
    Bytes::u32(clumpStruct, 0); // lights
    Bytes::u32(clumpStruct, 0); // cameras

    QByteArray listStruct;
    Bytes::u32(listStruct, count(c.forcedGeometryCount, c.geometries.size()));
    QByteArray geometries = chunk(0x01, listStruct, v);
    for (const Geometry &g : c.geometries)
        geometries += geometry(g, v);

    QByteArray atomics;
    for (int i = 0; i < c.geometries.size(); ++i) {
        QByteArray a;
        Bytes::u32(a, 0); // frame
        Bytes::u32(a, quint32(i));
        Bytes::u32(a, 5); // collision test and render
        Bytes::u32(a, 0);
        atomics += chunk(0x14, chunk(0x01, a, v) + chunk(0x03, {}, v), v);
    }

    QByteArray out;
    // The 0x2B chunk is a sibling written ahead of the clump, not inside it.
    if (c.leadingChunk) {
        QByteArray uvAnim;
        Bytes::u32(uvAnim, 0);
        out += chunk(0x2B, uvAnim, v);
    }
    out += chunk(0x10,
                 chunk(0x01, clumpStruct, v) + frameList(c) + chunk(0x1A, geometries, v) + atomics +
                     chunk(0x03, {}, v),
                 v);
    return out;
}

Geometry box(const float lo[3], const float hi[3], const QByteArray &texture,
             const quint8 colour[4], bool strips)
{
    Geometry g;
    // The flags include 0x04, 0x08 and 0x10, so uv, prelit colours and normals are all written.
    g.format = 0x02 | 0x04 | 0x08 | 0x10 | 0x01;
    g.strips = strips;
    Material m;
    m.texture = texture;
    g.materials.append(m);
    // Each face: its axis, the side, and the two axes it spans.
    const int faces[6][4] = {{0, 0, 1, 2}, {0, 1, 1, 2}, {1, 0, 0, 2},
                             {1, 1, 0, 2}, {2, 0, 0, 1}, {2, 1, 0, 1}};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Split split;
    for (int f = 0; f < 6; ++f) {
        const int axis = faces[f][0], side = faces[f][1], a = faces[f][2], b = faces[f][3];
        // The face's first vertex index: 0, 4, 8 and so on.
        const quint32 base = quint32(g.positions.size() / 3);
        for (const auto &c : corners) {
            float p[3];
            // Each corner fixes the face's axis at lo or hi by side, and takes lo or hi on the two
            // spanned axes.
            p[axis] = side ? hi[axis] : lo[axis];
            p[a] = c[0] ? hi[a] : lo[a];
            p[b] = c[1] ? hi[b] : lo[b];
            for (float x : p)
                g.positions.append(x);
            for (int k = 0; k < 3; ++k)
                g.normals.append(k == axis ? (side ? 1.f : -1.f) : 0.f);
            g.uv.append(c[0]);
            g.uv.append(c[1]);
            for (int k = 0; k < 4; ++k)
                g.prelit.append(colour[k]);
        }
        // Repeating the previous face's last index and this face's first index makes degenerate
        // joining triangles: face 0 ends on 2, and face 1 then adds 2, 4, 4, 5, 7, 6.
        if (strips) {
            // One strip for all faces, joined by repeated vertices.
            if (f > 0) split.indices << split.indices.last() << base;
            // Corner order 0, 1, 3, 2 zigzags across the quad, giving two triangles.
            split.indices << base << base + 1 << base + 3 << base + 2;
        } else {
            // Two triangles per face, (0, 1, 2) and (0, 2, 3) counted from base.
            split.indices << base << base + 1 << base + 2 << base << base + 2 << base + 3;
        }
    }
    g.splits.append(split);
    // The sphere is centred on the box and reaches its corners: lo (-10, -10, 0) and hi (10, 10,
    // 10) give centre (0, 0, 5) and radius sqrt(225) = 15.
    float centre[3], radius2 = 0;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (lo[k] + hi[k]) / 2;
        radius2 += (hi[k] - centre[k]) * (hi[k] - centre[k]);
    }
    g.sphere[0] = centre[0];
    g.sphere[1] = centre[1];
    g.sphere[2] = centre[2];
    g.sphere[3] = std::sqrt(radius2);
    return g;
}

} // namespace DffWriter
