// The download manager's stored task list, read when the manager is made. Properties: a task's
// cache file lies inside the cache folder, and the list the manager writes back reads as the
// same tasks.
#include "DownloadManager.h"
#include "FuzzSupport.h"
#include "JsonMutator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ZV_JSON_MUTATOR(0)

namespace {
bool sameTasks(const QList<DownloadManager::Task>& a, const QList<DownloadManager::Task>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.url == y.url && x.status == y.status && x.expectedSize == y.expectedSize && x.validator == y.validator;
    });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    const QString root = fuzzFolder() + "/tasks";
    QFile::remove(root + "/Fuzz_Tasks.plist");
    {
        DownloadManager writer("Fuzz", root);  // makes the folders
    }
    QFile file(root + "/Fuzz_Tasks.plist");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytesOf(data, size));
    file.close();

    QList<DownloadManager::Task> loaded;
    {
        DownloadManager manager("Fuzz", root);
        loaded = manager.tasks();
        for (const auto& task : loaded) {
            if (const auto path = manager.cache().filePath(task.url))
                require(QFileInfo(QDir::cleanPath(*path)).absolutePath() == QDir::cleanPath(manager.cache().fileFolder()),
                        "a task's file lies inside the cache folder");
        }
        manager.download({}, {}, {});  // an empty run writes the list back
    }
    QCoreApplication::sendPostedEvents();  // the run's report, for a manager that is gone
    const DownloadManager reloaded("Fuzz", root);
    require(sameTasks(reloaded.tasks(), loaded), "the task list reads back as it was written");
    return 0;
}
