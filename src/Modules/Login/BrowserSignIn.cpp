/*
 * Forms a console URL, hands it to a replaceable opener and keeps a flag, shared by the whole
 * process, that a sign-in was begun.
 */
#include "BrowserSignIn.h"

#include "AppConfig.h"

#include <QDesktopServices>

namespace {
bool started = false;
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return open;
}
}  // namespace

namespace BrowserSignIn {
bool open(const QString& pathAndQuery) {
    const QUrl url(AppConfig::current().console + pathAndQuery);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Set before the opener runs, so it stays set even when the opener returns false.
    started = true;
    return opener()(url);
}
bool wasStarted() { return started; }
void setOpener(std::function<bool(const QUrl&)> open) { opener() = std::move(open); }
void resetForTests() {
    started = false;
    opener() = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}
}  // namespace BrowserSignIn
