#pragma once
// Where the application keeps its files (XDG folders).

#include <QString>

namespace Paths {
inline constexpr const char* appFolder = "zorvane-ai";

QString userCaches();   // the user's caches folder, ~/.cache
QString appCaches();    // ~/.cache/zorvane-ai
QString config();       // ~/.config/zorvane-ai
QString documents();    // the user's documents folder
QString pictures();     // the user's pictures folder
QString userScripts();  // ~/.local/share/zorvane-ai/Scripts
QString home();         // the user's home folder

// Tests: every folder above lives below `root`, which stands for the home folder (empty: back
// to the real ones).
void setTestRoot(const QString& root);
}  // namespace Paths
