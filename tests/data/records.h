#pragma once

#include "idefile.h"
#include "iplfile.h"

#include <QLocale>
#include <QStringList>

// Every field of the records as text, one entry per record, so lists of records compare and
// print at once.
inline QString dumpObject(const TIDEObject &o)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
        .arg(o.id)
        .arg(o.model, o.txd)
        .arg(int(o.objectCount))
        .arg(int(o.drawDistance))
        .arg(o.flags)
        .arg(int(o.timeOn))
        .arg(int(o.timeOff))
        .arg(o.hasLod)
        .arg(o.isLod)
        .arg(o.extraDrawDistances.join(QLatin1Char('/')));
}

inline QString dumpLight(const TIDELight &l)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
        .arg(l.id)
        .arg(l.x)
        .arg(l.y)
        .arg(l.z)
        .arg(int(l.red))
        .arg(int(l.green))
        .arg(int(l.blue))
        .arg(int(l.alpha))
        .arg(l.coronaSize)
        .arg(int(l.flashType));
}

inline QStringList dumpIDE(const CIDEFile &ide)
{
    QStringList out;
    for (const TIDEObject &o : ide.objects)
        out << dumpObject(o);
    for (const TIDELight &l : ide.lights)
        out << QStringLiteral("light ") + dumpLight(l);
    return out;
}

inline QString dumpPlacement(const TIPLInstance &p)
{
    auto n = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    return QStringLiteral("%1|%2|%3|%4|%5 %6 %7|%8 %9 %10 %11|%12|%13|%14 %15 %16|%17")
        .arg(p.uid)
        .arg(p.id)
        .arg(p.model)
        .arg(int(p.interior))
        .arg(n(p.x), n(p.y), n(p.z))
        .arg(n(p.rotation.x), n(p.rotation.y), n(p.rotation.z), n(p.rotation.w))
        .arg(int(p.lod))
        .arg(int(p.binary))
        .arg(n(p.scaleX), n(p.scaleY), n(p.scaleZ))
        .arg(p.definition
                 ? QString::number(p.definition->id) + QLatin1Char(' ') + p.definition->model
                 : QStringLiteral("none"));
}

inline QStringList dumpIPL(const CIPLFile &ipl)
{
    QStringList out;
    for (const TIPLInstance &p : ipl.instances)
        out << dumpPlacement(p);
    return out;
}

// What a file's text carries of its records, as the games read it back, for comparing memory
// with a fresh read of the file it saved: positions, turns and scales in single precision (the
// writer writes the shortest text of each float; -0 reads as 0), a placement's model name in any
// letter case (a line keeps its own spelling of the model its id names). A file saved and read
// again must give what memory held.
inline QString heldFloat(double v)
{
    const float f = float(v);
    if (f != f) return QStringLiteral("nan");
    return f == 0 ? QStringLiteral("0") : QString::number(double(f), 'g', 9);
}

inline QString heldPlacement(const TIPLInstance &p, int game)
{
    QStringList out;
    out << QString::number(p.id) << p.model.toLower();
    if (game > 1) out << QString::number(p.interior);
    for (double v : {p.x, p.y, p.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w})
        out << heldFloat(v);
    if (game < 3)
        for (double v : {p.scaleX, p.scaleY, p.scaleZ})
            out << heldFloat(v);
    else
        out << QString::number(p.lod);
    return out.join(QLatin1Char('|'));
}

// The text placements in file order (stream placements are never written).
inline QStringList heldIPL(const CIPLFile &ipl)
{
    QStringList out;
    for (const TIPLInstance &p : ipl.instances)
        if (p.binary == 0) out << heldPlacement(p, ipl.game);
    return out;
}

// The values of a definition that memory and its line hold alike. The draw distances after the
// first are not among them: memory may hold fewer than the line carries once a count was raised,
// so the fixture table checks them against lines written out by hand.
inline QString heldObject(const TIDEObject &o)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(o.id)
        .arg(o.model, o.txd)
        .arg(int(o.objectCount))
        .arg(int(o.drawDistance))
        .arg(o.flags)
        .arg(int(o.timeOn))
        .arg(int(o.timeOff));
}

// The definitions of "objs", then those of "tobj", each in the order held; then the lights. After a
// save every definition stands for the block its line went to, as after a read for the block it
// was read from.
inline QStringList heldIDE(const CIDEFile &ide)
{
    QStringList out;
    for (bool timed : {false, true})
        for (const TIDEObject &o : ide.objects)
            if (o.sourceTimed == timed) out << heldObject(o);
    for (const TIDELight &l : ide.lights)
        out << QStringLiteral("light ") + dumpLight(l);
    return out;
}

// The records a reader found, one line each, for comparing with lines written out by hand from the
// file format: a definition as "objs 1, a, b, 1, 100, 0" or "tobj 1, a, b, 2, 100, 100, 0, 5, 6"
// (id, model, txd, count, every draw distance, flags, the hours in "tobj"); a placement as its
// game writes it (id, model, interior but in GTA III, position, scale but in San Andreas, turn,
// LOD in San Andreas), numbers in their shortest text.
inline QStringList readRecords(const CIDEFile &ide)
{
    QStringList out;
    for (const TIDEObject &o : ide.objects) {
        QStringList f{QString::number(o.id), o.model, o.txd, QString::number(o.objectCount),
                      QString::number(o.drawDistance)};
        f << o.extraDrawDistances << QString::number(o.flags);
        if (o.sourceTimed) f << QString::number(o.timeOn) << QString::number(o.timeOff);
        out << (o.sourceTimed ? QStringLiteral("tobj ") : QStringLiteral("objs ")) +
                   f.join(QStringLiteral(", "));
    }
    return out;
}

inline QStringList readRecords(const CIPLFile &ipl)
{
    auto n = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    QStringList out;
    for (const TIPLInstance &p : ipl.instances) {
        QStringList f{QString::number(p.id), p.model};
        if (ipl.game > 1) f << QString::number(p.interior);
        f << n(p.x) << n(p.y) << n(p.z);
        if (ipl.game < 3) f << n(p.scaleX) << n(p.scaleY) << n(p.scaleZ);
        f << n(p.rotation.x) << n(p.rotation.y) << n(p.rotation.z) << n(p.rotation.w);
        if (ipl.game == 3) f << QString::number(p.lod);
        out << f.join(QStringLiteral(", "));
    }
    return out;
}

// One edit of a record, as the editor makes them, in words: "move 2 x 1.5", "turn -1 90",
// "lod 0 3", "interior 1 5", "retype 0 77 pole" (another id), "scale 0 2", "add 5 box 1 2 3", "copy
// 0", "remove 1" for placements; "distance 0 150", "flags 0 4", "count 0 2", "hours 0 5 6", "model
// 0 pole", "txd 0 poles", "id 0 77", "add 900", "remove 0" for definitions. A negative index counts
// from the end. False when the edit does not apply.
inline bool editPlacements(CIPLFile &ipl, const QString &edit)
{
    const QStringList w = edit.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty()) return false;
    const QString &verb = w.at(0);
    if (verb == QLatin1String("add") && w.size() == 6) {
        TIPLInstance &p = ipl.instances[ipl.addInstance()];
        p.id = w.at(1).toUInt();
        p.model = w.at(2);
        p.x = w.at(3).toDouble();
        p.y = w.at(4).toDouble();
        p.z = w.at(5).toDouble();
        return true;
    }
    if (w.size() < 2 || ipl.instances.isEmpty()) return false;
    int i = w.at(1).toInt();
    if (i < 0) i += ipl.instances.size();
    if (i < 0 || i >= ipl.instances.size()) return false;
    TIPLInstance &p = ipl.instances[i];
    auto arg = [&](int k) { return k < w.size() ? w.at(k).toDouble() : 0.0; };
    if (verb == QLatin1String("move") && w.size() == 4) {
        double &axis = w.at(2) == QLatin1String("x")   ? p.x
                       : w.at(2) == QLatin1String("y") ? p.y
                                                       : p.z;
        axis += arg(3);
    } else if (verb == QLatin1String("turn") && w.size() == 3) {
        p.rotation.fromAxisAngle(0, 0, 1, arg(2));
    } else if (verb == QLatin1String("lod") && w.size() == 3) {
        p.lod = w.at(2).toInt();
    } else if (verb == QLatin1String("interior") && w.size() == 3) {
        p.interior = w.at(2).toInt();
    } else if (verb == QLatin1String("retype") && w.size() == 4) {
        // A placement's model name follows its id: a new id with its model.
        if (w.at(2).toUInt() == p.id) return false;
        p.id = w.at(2).toUInt();
        p.model = w.at(3);
    } else if (verb == QLatin1String("scale") && w.size() == 3) {
        p.scaleX = p.scaleY = p.scaleZ = arg(2);
    } else if (verb == QLatin1String("copy") && w.size() == 2) {
        const TIPLInstance source = p;
        ipl.addCopy(source);
    } else if (verb == QLatin1String("remove") && w.size() == 2) {
        ipl.removeInstance(i);
    } else {
        return false;
    }
    ipl.modified = true;
    return true;
}

inline bool editDefinitions(CIDEFile &ide, const QString &edit)
{
    const QStringList w = edit.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty()) return false;
    const QString &verb = w.at(0);
    if (verb == QLatin1String("add") && w.size() == 2) {
        ide.addObject(w.at(1).toInt());
        return true;
    }
    if (w.size() < 2 || ide.objects.isEmpty()) return false;
    int i = w.at(1).toInt();
    if (i < 0) i += ide.objects.size();
    if (i < 0 || i >= ide.objects.size()) return false;
    TIDEObject &o = ide.objects[i];
    if (verb == QLatin1String("remove") && w.size() == 2) {
        ide.removeObject(int(o.id));
        ide.modified = true;
        return true;
    }
    if (w.size() < 3) return false;
    if (verb == QLatin1String("distance")) {
        o.drawDistance = qint16(w.at(2).toInt());
    } else if (verb == QLatin1String("flags")) {
        o.flags = w.at(2).toInt();
    } else if (verb == QLatin1String("count")) {
        o.objectCount = quint8(w.at(2).toInt());
    } else if (verb == QLatin1String("hours") && w.size() == 4) {
        o.timeOn = quint8(w.at(2).toInt());
        o.timeOff = quint8(w.at(3).toInt());
    } else if (verb == QLatin1String("model")) {
        o.model = w.at(2);
    } else if (verb == QLatin1String("txd")) {
        o.txd = w.at(2);
    } else if (verb == QLatin1String("id")) {
        o.id = w.at(2).toUInt();
    } else {
        return false;
    }
    ide.modified = true;
    return true;
}
