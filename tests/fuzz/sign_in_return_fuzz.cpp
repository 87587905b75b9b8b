// The browser sign-in return: a message from a second instance (one URL per line) or a single
// URL, its query as parameters, and the sign-in request built from them (the network is held
// unreachable, so nothing is sent).
#include "AuthManager.h"
#include "FuzzSupport.h"
#include "NetworkConfig.h"
#include "SingleInstance.h"
#include "TextFormats.h"

namespace {
void signIn(const QUrl& url) {
    if (const auto query = queryParameters(url))
        AuthManager::shared().thirdLogin(*query);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    NetworkConfig::setReachableOverride(false);
    const QByteArray message = bytesOf(data, size);
    const QList<QUrl> urls = SingleInstance::messageUrls(message);
    if (!urls.isEmpty())
        signIn(urls.first());
    signIn(QUrl(QString::fromUtf8(message)));
    return 0;
}
