// CIPLFile::readText (or, with TOLVANE_FUZZ_STREAM, readStream) on any bytes, then saveText
// over the same bytes. The first byte picks the game.
#include "fuzzsupport.h"
#include "gametext.h"
#include "iplfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int game = 1 + data[0] % 3;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    CIPLFile file(QString(), QStringLiteral("fuzz.ipl"), nullptr, game);
#ifdef TOLVANE_FUZZ_STREAM
    file.readStream(bytes, QStringLiteral("fuzz_stream0.ipl"));
#else
    file.readText(GameText::readerText(bytes));
#endif
    for (int i = 0; i < file.instances.size(); ++i)
        file.lineText(i);
    file.saveText(bytes);
    return 0;
}
