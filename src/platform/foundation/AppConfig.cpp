/*
 * Chooses between two sets of hosts by the build's environment name, and checks remote addresses
 * against the chosen console's scheme. In the test set one origin, replaceable at run time, serves
 * as all three hosts.
 */
#include "AppConfig.h"

#include "BuildSettings.h"

namespace {
QString testOrigin = QString::fromLatin1(zv::build::testOrigin);
}

namespace AppConfig {
bool isTestEnvironment() { return QLatin1String(zv::build::environment) == QLatin1String("test"); }

ServiceHosts hosts(bool test) {
    if (test)
        return {testOrigin, testOrigin, testOrigin, QString::fromLatin1(zv::build::testSdkKey)};
    return {QString::fromLatin1(zv::build::prodConsoleHost), QString::fromLatin1(zv::build::prodAssetHost),
            QString::fromLatin1(zv::build::prodProductSite), QString::fromLatin1(zv::build::prodSdkKey)};
}

ServiceHosts current() { return hosts(isTestEnvironment()); }
QString urlScheme() { return QString::fromLatin1(zv::build::urlScheme); }
void setTestOrigin(const QString& origin) { testOrigin = origin; }

bool isAllowedRemoteUrl(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // The console is looked up on each call, so in a test build a new origin from setTestOrigin()
    // changes at once whether http passes.
    return scheme == QLatin1String("http") && QUrl(current().console).scheme().toLower() == QLatin1String("http");
}
}  // namespace AppConfig
