// CTXDCache::loadTXDData on any bytes, uploading into a real context; every texture is
// deleted again after each input.
#include "fuzzsupport.h"
#include "txdcache.h"

#include <cstdlib>

static CTXDCache *cache = nullptr;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!makeFuzzContext()) std::abort();
    cache = new CTXDCache(QString(), nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cache->loadTXDData(fuzzBytes(data, size), QStringLiteral("fuzz.txd"));
    cache->findTexture(QStringLiteral("a"));
    cache->coronaTexture();
    cache->clear();
    return 0;
}
