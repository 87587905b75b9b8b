// A download URL from the catalogue: whether it may be fetched, and the cache file it names.
// Properties: a name is the MD5 of the URL text (one file per address) and never holds a path
// separator; it and the partial file's name fit the file system's 255 bytes; a URL that may be
// fetched has its finished and partial files directly inside the cache's folders.
#include "Crypto.h"
#include "DownloadCache.h"
#include "DownloadManager.h"
#include "FuzzSupport.h"

#include <QDir>
#include <QFileInfo>
#include <climits>

namespace {
bool directlyIn(const std::optional<QString>& path, const QString& folder) {
    return path && QFileInfo(QDir::cleanPath(*path)).absolutePath() == QDir::cleanPath(folder);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    static DownloadManager manager("Fuzz", fuzzFolder() + "/cache");
    const QString url = QString::fromUtf8(bytesOf(data, size));
    const auto name = DownloadCache::fileName(url);
    require(!name || (!name->isEmpty() && !name->contains(u'/') && !name->contains(u'\\')),
            "a URL never names a path outside the cache folder");
    require(!name || name->startsWith(Crypto::md5Hex(url.toUtf8())), "a name is the MD5 of its URL");
    require(!name || (*name + ".part").toUtf8().size() <= NAME_MAX, "a name fits the file system");
    for (const bool allowHttp : {false, true}) {
        manager.setAllowHttp(allowHttp);
        if (!manager.isFetchable(url))
            continue;
        const DownloadCache& cache = manager.cache();
        require(directlyIn(cache.filePath(url), cache.fileFolder()) && directlyIn(cache.tmpPath(url), cache.tmpFolder()),
                "a fetchable download is cached inside the cache folder");
    }
    (void)manager.cache().isCached(url);
    return 0;
}
