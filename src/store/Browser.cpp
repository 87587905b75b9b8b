/*
 * Opens a URL through the function kept in `opener()`, or through QDesktopServices while that
 * function is empty.
 */
#include "Browser.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open;
    return open;
}
}  // namespace

namespace Browser {
bool open(const QUrl& url) { return opener() ? opener()(url) : QDesktopServices::openUrl(url); }
void setOpener(std::function<bool(const QUrl&)> open) { opener() = std::move(open); }
}  // namespace Browser
