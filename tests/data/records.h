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
