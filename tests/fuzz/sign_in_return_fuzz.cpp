// The browser sign-in return: a message from a second instance (one URL per line) or a single
// URL, its query as parameters, and the sign-in request built from them (the network is held
// unreachable, so nothing is sent and an attempt shows as the unreachable message). Properties:
// only the login window, after this run started a browser sign-in, takes the first URL, and
// only with both "code" and "thirdType"; its console line names every key the return carries,
// shows no value but thirdType's, and holds no control character (they are shown escaped).
#include "AuthManager.h"
#include "FuzzSupport.h"
#include "NetResult.h"
#include "NetworkConfig.h"
#include "NetworkLoggerPlugin.h"
#include "SingleInstance.h"
#include "TextFormats.h"

namespace {
QStringList printed;
int attempts = 0;

bool hasBothKeys(const QUrl& url) {
    const auto query = queryParameters(url);
    return query && query->contains("code") && query->contains("thirdType");
}

void signInReturned(const QList<QUrl>& urls, AuthManagerStatus status, bool started) {
    printed.clear();
    attempts = 0;
    AuthManager::shared().authManagerStatus = status;
    AuthManager::shared().signInReturned(urls, started);
    const bool taken = status == AuthManagerStatus::userLogin && started && !urls.isEmpty() && hasBothKeys(urls.first());
    require(attempts == (taken ? 1 : 0), "a sign-in return is taken only by the login window, after a sign-in started");
    require(printed.size() == attempts, "one console line for a return taken");
    if (!taken)
        return;
    QStringList items;
    const auto query = *queryParameters(urls.first());
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        items << "\"" + it.key() + "\": \"" + (it.key() == "thirdType" ? it.value() : "<redacted>") + "\"";
    }
    require(printed.first() == Console::escaped("[" + items.join(", ") + "]"),
            "the console shows no credential of the return");
    require(std::none_of(printed.first().begin(), printed.first().end(),
                         [](QChar c) { return c.category() == QChar::Other_Control; }),
            "the console line holds no control character");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ensureApplication();
    NetworkConfig::setReachableOverride(false);
    static const bool hooked = [] {
        Console::setSink([](const QString& line) { printed.append(line); });
        AuthManager::shared().setMessagePresenter([](const QString& text) {
            if (text == networkUnreachableMessage)
                ++attempts;
        });
        return true;
    }();
    (void)hooked;
    const QByteArray message = bytesOf(data, size);
    const QList<QUrl> urls = SingleInstance::messageUrls(message);
    signInReturned(urls, AuthManagerStatus::userLogin, true);
    signInReturned(urls, AuthManagerStatus::userLogin, false);
    signInReturned(urls, AuthManagerStatus::main, true);

    const QUrl single(QString::fromUtf8(message));
    attempts = 0;
    if (const auto query = queryParameters(single))
        AuthManager::shared().thirdLogin(*query);
    require(attempts == (hasBothKeys(single) ? 1 : 0), "a sign-in request only with both keys");
    return 0;
}
