// The download manager's stored task list, read when the manager is made.
#include "DownloadManager.h"
#include "FuzzSupport.h"

#include <QFile>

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
    DownloadManager manager("Fuzz", root);
    for (const auto& task : manager.tasks())
        (void)manager.cache().filePath(task.url);
    return 0;
}
