#pragma once
// Runs the application: single-instance hand-over, the window, the tray icon, the start-up.

#include <QIcon>

int runApplication(int argc, char** argv);
// The application's own icon: from the icon theme ("zorvane-ai"), else drawn from "AppIcon".
QIcon applicationIcon();
