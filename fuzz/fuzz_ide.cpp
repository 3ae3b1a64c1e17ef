// CIDEFile::readText on any text, then saveText over the same bytes. The first byte picks the
// game.
#include "fuzzsupport.h"
#include "gametext.h"
#include "idefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int game = 1 + data[0] % 3;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    CIDEFile file(QString(), QStringLiteral("fuzz.ide"), nullptr, game, nullptr);
    file.readText(GameText::readerText(bytes));
    file.saveText(bytes);
    return 0;
}
