/*
 * Builds each folder path from a standard location, or from the test root while one is set.
 */
#include "Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString testRoot;

// A test root wins over the system's folder and takes testName as subfolder: with root "/tmp/t",
// userCaches is "/tmp/t/cache". Without one, a location the system cannot name falls back to the
// home folder.
QString located(QStandardPaths::StandardLocation location, const char* testName) {
    if (!testRoot.isEmpty())
        return testRoot + "/" + testName;
    QString path = QStandardPaths::writableLocation(location);
    return path.isEmpty() ? QDir::homePath() : path;
}
}  // namespace

namespace Paths {
QString userCaches() { return located(QStandardPaths::GenericCacheLocation, "cache"); }
QString appCaches() { return userCaches() + "/" + appFolder; }
QString config() { return located(QStandardPaths::GenericConfigLocation, "config") + "/" + appFolder; }
QString documents() { return located(QStandardPaths::DocumentsLocation, "Documents"); }
QString pictures() { return located(QStandardPaths::PicturesLocation, "Pictures"); }
QString userScripts() {
    return located(QStandardPaths::GenericDataLocation, "share") + "/" + appFolder + "/Scripts";
}
QString home() { return testRoot.isEmpty() ? QDir::homePath() : testRoot; }
void setTestRoot(const QString& root) { testRoot = root; }
}  // namespace Paths
