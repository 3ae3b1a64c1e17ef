#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// The input as a byte array over libFuzzer's own buffer, so that a read past its end is caught
// by the address sanitizer rather than landing in a copy's spare room.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A QGuiApplication and a current compatibility-profile context on an offscreen surface, made
// once for the whole run. False when no context could be made.
bool makeFuzzContext();
