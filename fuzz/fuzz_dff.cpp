// CDFFModel::parseData on any bytes; with TOLVANE_FUZZ_LISTS also buildLists for every
// geometry of a model that parsed, at the day and night light levels.
#include "dffmodel.h"
#include "fuzzsupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
#ifdef TOLVANE_FUZZ_LISTS
    if (!makeFuzzContext()) std::abort();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    CDFFModel model;
    if (!model.parseData(bytes)) return 0;
#ifdef TOLVANE_FUZZ_LISTS
    for (int g = 1; g <= model.geometryCount(); ++g) {
        for (quint16 light : {quint16(30), quint16(200)}) {
            model.buildLists(quint16(g), light);
            model.deleteLists();
        }
    }
#endif
    return 0;
}
