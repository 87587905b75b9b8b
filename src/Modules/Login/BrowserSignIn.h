#pragma once
// The browser sign-in (Google, Discord): opens the service's page in the browser and
// remembers, for this run, that a sign-in was started, so that only then a return URL is
// taken. Main thread only.

#include <QString>
#include <QUrl>
#include <functional>

namespace BrowserSignIn {
// Opens the console host's path (e.g. "/api/userAuth/thirdPrepare?thirdType=4"); a URL that
// cannot be formed is not opened and starts nothing.
bool open(const QString& pathAndQuery);
bool wasStarted();
// Tests: what opens a URL (the desktop's browser by default), and a fresh run.
void setOpener(std::function<bool(const QUrl&)> opener);
void resetForTests();
}  // namespace BrowserSignIn
