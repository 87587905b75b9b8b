#pragma once
// Runs the application: single-instance hand-over, the window, the tray icon, the start-up.
int runApplication(int argc, char** argv);
