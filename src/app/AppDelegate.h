#pragma once
// The application's start-up and its one window: sets the engine SDK's environment, resumes
// unfinished downloads, waits for the country list, then styles the window, opens the audio
// devices and installs the window router, which fills the window with the content of the session
// status; then shows the window.
// Main thread only.

#include "AuthManager.h"
#include "BaseViewController.h"
#include "Window.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <functional>

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The steps that reach the engine SDK and the sound system; tests replace them.
    struct Services {
        std::function<void()> resumeDownloads;
        std::function<void(bool isProduction)> setEnvironment;
        std::function<void()> setupAudioDevices;  // observers, default devices, outputs
        std::function<void()> clearCurrentVoice;
        std::function<void()> switchMicrophoneOff;
    };
    static Services systemServices();

    explicit AppDelegate(Window* window, Services services = systemServices(), QObject* parent = nullptr);

    Window* window() const { return window_; }
    BaseWindowController* windowController();

    void applicationDidFinishLaunching();
    void applicationWillTerminate() {}
    bool applicationSupportsSecureRestorableState() const { return true; }
    bool applicationShouldHandleReopen();
    // The browser sign-in return.
    void handleOpenURLs(const QList<QUrl>& urls);

    void routeWindow(AuthManagerStatus status);

    struct Route {
        Window::StyleMask style;
        QSize contentSize;
        bool setsMinimumSize;
        bool movableByBackground;
    };
    static Route route(AuthManagerStatus status);

private:
    void onCountryListLoaded();
    void setup();
    void configureEnvironment();
    void configureWindow();
    void attachWindowController();
    void showMainWindow();
    void installSessionHooks();

    QPointer<Window> window_;
    Services services_;
    BaseWindowController* windowController_ = nullptr;
};
