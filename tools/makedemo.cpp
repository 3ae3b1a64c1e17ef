// Writes the demo installation and points "settings.cfg" in the current directory at it.
//   makedemo <folder>
#include "demogame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: makedemo <folder>\n", stderr);
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!writeDemoGame(folder)) {
        std::fprintf(stderr, "could not write the demo installation in %s\n", argv[1]);
        return 1;
    }
    // settings.cfg goes in the current directory, replacing any earlier content.
    QFile settings(QStringLiteral("settings.cfg"));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        std::fputs("could not write settings.cfg\n", stderr);
        return 1;
    }
    // Stores the absolute demo folder, as UTF-8, in a dir element, followed by a warning element
    // set to true.
    settings.write("<dir>" + folder.toUtf8() + "</dir>\n<warning>true</warning>");
    return 0;
}
