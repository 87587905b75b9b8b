#pragma once
// The service's hosts, the engine-SDK keys and the URL scheme: build settings,
// which tests can point at a stand-in service on another port.

#include <QString>
#include <QUrl>

struct ServiceHosts {
    QString console;      // origin, e.g. https://console.example (no trailing slash)
    QString asset;        // origin of the asset host
    QString productSite;  // origin of the product site
    QString sdkKey;       // the engine-SDK service's AES key
};

namespace AppConfig {
bool isTestEnvironment();         // the build's environment
ServiceHosts hosts(bool test);    // the hosts of one environment
ServiceHosts current();           // the hosts of the build's environment
QString urlScheme();
// Points the test environment's hosts at another origin, e.g. "http://127.0.0.1:40123".
void setTestOrigin(const QString& origin);
// Addresses handed out by the service (downloads, images, pages, upload targets) are used
// only over https, or over http when the build's own console is http (the test stand-in).
bool isAllowedRemoteUrl(const QUrl& url);
}  // namespace AppConfig
