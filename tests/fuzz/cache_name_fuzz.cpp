// A download URL from the catalogue: whether it may be fetched, and the cache file it names.
#include "DownloadCache.h"
#include "DownloadManager.h"
#include "FuzzSupport.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    static const DownloadManager manager("Fuzz", fuzzFolder() + "/cache");
    const QString url = QString::fromUtf8(bytesOf(data, size));
    (void)manager.isFetchable(url);
    const auto name = DownloadCache::fileName(url);
    if (name && (name->isEmpty() || name->contains(u'/') || name->contains(u'\\')))
        __builtin_trap();  // a URL must never name a path outside the cache folder
    if (const auto path = manager.cache().filePath(url))
        (void)QDir::cleanPath(*path);
    (void)manager.cache().isCached(url);
    return 0;
}
