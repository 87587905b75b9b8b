#pragma once
// Opens web pages (payment pages, documents) in the user's default browser.

#include <QUrl>
#include <functional>

namespace Browser {
bool open(const QUrl& url);
// Tests: what opens a URL; an empty function goes back to the desktop's browser.
void setOpener(std::function<bool(const QUrl&)> opener);
}  // namespace Browser
