/*
 * Answers where service requests go, whether they may be sent and which headers identify the
 * client. isReachable() collects the platform's network state and leaves the decision to
 * reachableFrom(), which depends on its arguments alone; an override kept in this file comes
 * before both. headers() builds its list anew on each call.
 */
#include "NetworkConfig.h"

#include "AppConfig.h"
#include "BuildSettings.h"
#include "SystemInfo.h"
#include "UserDefaults.h"

#include <QHostAddress>

namespace {
std::optional<bool> reachableOverride;
}

QString environmentText(Environment environment) {
    switch (environment) {
    case Environment::qa: return "qa";
    case Environment::prod: return "prod";
    case Environment::test: return "test";
    }
    return {};
}

Environment currentEnvironment() { return AppConfig::isTestEnvironment() ? Environment::test : Environment::prod; }

namespace NetworkConfig {
QString baseURL() { return AppConfig::hosts(currentEnvironment() == Environment::test).console; }

QString appVersion() {
    static const QString version = QString::fromLatin1(zv::build::appVersion);
    return version;
}

bool reachableFrom(const QUrl& url, bool backendLoaded, QNetworkInformation::Reachability reachability) {
    const QString host = url.host();
    if (host.compare("localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
        return true;
    return !backendLoaded || reachability != QNetworkInformation::Reachability::Disconnected;
}

bool isReachable(const QUrl& url) {
    if (reachableOverride)
        return *reachableOverride;
    // Loaded once, on the first call that no override answers. If info is null, reachableFrom()
    // gets false and lets the request through.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* info = QNetworkInformation::instance();
    return reachableFrom(url, loaded && info, info ? info->reachability() : QNetworkInformation::Reachability::Unknown);
}

void setReachableOverride(std::optional<bool> reachable) { reachableOverride = reachable; }
}  // namespace NetworkConfig

namespace Host {
QString consoleURL() { return NetworkConfig::baseURL(); }
}

namespace NetWorkParamConfig {
QString clientInfo() {
    return "zorvane:client/v" + NetworkConfig::appVersion() + ";os:" + SystemInfo::productName() + "/" +
           SystemInfo::productVersion() + "/64;sdkra:v2.0.0";
}

QString serialNumber() { return SystemInfo::deviceIdentifier().trimmed(); }

HeaderList headers() {
    HeaderList list{{"User-Agent", clientInfo() + ";h:" + serialNumber()},
                    {"Content-Type", "application/json; charset=utf-8"}};
    // Read at each call, so a changed token reaches the next request; without one the header is
    // left out.
    if (auto token = UserDefaults::standard().string("TokenKey"))
        list.append({"x-token", *token});
    return list;
}
}  // namespace NetWorkParamConfig
