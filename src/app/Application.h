#pragma once
// Runs the application: single-instance hand-over, the window, the tray icon, the start-up; it
// quits as its "Quit" does on SIGTERM and SIGINT.

#include <QIcon>

class AppDelegate;
class QMenu;
class SingleInstance;

int runApplication(int argc, char** argv);
// The tray menu: "Open ZorvaneAI" shows and raises the window, "Quit" ends the application.
void fillStatusMenu(QMenu* menu, AppDelegate* delegate);
// What later starts hand over: the window comes back, then a sign-in URL goes to the delegate.
void receiveHandOvers(SingleInstance* instance, AppDelegate* delegate);
// The application's own icon: from the icon theme ("zorvane-ai"), else drawn from "AppIcon".
QIcon applicationIcon();
