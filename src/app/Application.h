#pragma once
// Runs the application: single-instance hand-over, the window, the tray icon, the start-up; it
// quits as its "Quit" does on SIGTERM and SIGINT.

#include <QIcon>

class AppDelegate;
class QMenu;

int runApplication(int argc, char** argv);
// The tray menu: "Open ZorvaneAI" shows and raises the window, "Quit" ends the application.
void fillStatusMenu(QMenu* menu, AppDelegate* delegate);
// The application's own icon: from the icon theme ("zorvane-ai"), else drawn from "AppIcon".
QIcon applicationIcon();
