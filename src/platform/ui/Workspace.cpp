/*
 * Checks address text and hands what passes to an opener, either the one set through setOpener or
 * the desktop's own. Both public functions parse with absoluteUrl; openRemoteURL also asks
 * AppConfig before opening.
 */
#include "Workspace.h"

#include "AppConfig.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open;
    return open;
}

std::optional<QUrl> absoluteUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // A relative text such as "page/one" is refused, and so is a "mailto:" address, which has no
    // host.
    if (text.isEmpty() || !url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool open(const QUrl& url) { return opener() ? opener()(url) : QDesktopServices::openUrl(url); }
}  // namespace

namespace Workspace {
bool openURL(const QString& text) {
    const auto url = absoluteUrl(text);
    return url && open(*url);
}

bool openRemoteURL(const QString& text) {
    const auto url = absoluteUrl(text);
    return url && AppConfig::isAllowedRemoteUrl(*url) && open(*url);
}

void setOpener(std::function<bool(const QUrl&)> open) { opener() = std::move(open); }
}  // namespace Workspace
