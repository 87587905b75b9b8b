#pragma once
// Opens addresses in the user's default browser.

#include <QString>
#include <QUrl>
#include <functional>

namespace Workspace {
// An absolute address with a host; other text opens nothing. Returns whether it was handed over.
bool openURL(const QString& text);
// An address the service handed out: only https (http while the service itself is on http).
bool openRemoteURL(const QString& text);
// Tests: what opens an address (the desktop's browser by default; an empty function restores it).
void setOpener(std::function<bool(const QUrl&)> opener);
}  // namespace Workspace
