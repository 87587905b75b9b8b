#pragma once
// Where requests go and what identifies the client: environment, hosts, reachability
// and the common headers sent with every service request.

#include <QList>
#include <QNetworkInformation>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

enum class Environment { qa, prod, test };
QString environmentText(Environment environment);
Environment currentEnvironment();  // the build's environment

namespace NetworkConfig {
QString baseURL();  // the console origin of the current environment, no path
QString appVersion();

// Whether a request to `url` is sent. A loopback host is always tried: the system's monitor says
// "disconnected" on a machine whose only network is loopback. For other hosts only
// "disconnected" counts as unreachable; no backend or an unknown state count as reachable.
bool isReachable(const QUrl& url);
bool reachableFrom(const QUrl& url, bool backendLoaded, QNetworkInformation::Reachability reachability);
// Tests force the answer of isReachable() for every host; nullopt goes back to the rule above.
void setReachableOverride(std::optional<bool> reachable);
}  // namespace NetworkConfig

namespace Host {
QString consoleURL();
}

using HeaderList = QList<QPair<QString, QString>>;

namespace NetWorkParamConfig {
// "zorvane:client/v<version>;os:<name>/<version>/64;sdkra:v2.0.0"
QString clientInfo();
QString serialNumber();  // the device identifier, trimmed
// "User-Agent", "Content-Type" and, when a token is stored, "x-token" — in this order.
HeaderList headers();
}  // namespace NetWorkParamConfig
