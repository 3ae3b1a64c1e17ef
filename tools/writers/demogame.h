#pragma once

#include <QString>

// Writes a small San Andreas style installation into `folder`: a data list, an archive, and
// IDE and IPL files. False when any file could not be written.
bool writeDemoGame(const QString &folder);
