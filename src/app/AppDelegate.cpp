/*
 * Starts the application and decides which screen fills its single window. Launching prepares the
 * services and session hooks, then waits for the country list; its callback runs the setup that
 * shows the window. From then on the sign-in status drives everything: a closure stored in
 * AuthManager passes each status to the router, which replaces the content and reshapes the
 * window. Reopening and incoming URLs enter separately and do not route by themselves.
 */
#include "AppDelegate.h"

#include "AppConfig.h"
#include "AudioGuideController.h"
#include "BrowserSignIn.h"
#include "LoginController.h"
#include "MainController.h"
#include "NeedLogoutAlertView.h"
#include "SpeakerGuideController.h"
#include "Toast.h"
#include "UpdateManager.h"


AppDelegate::AppDelegate(Window* window, Services services, QObject* parent)
    : QObject(parent), window_(window), services_(std::move(services)) {
    Window::setApplicationWindow(window);
}

// Created on the first call and reused afterwards, so the window gets one controller however often
// this is called.
BaseWindowController* AppDelegate::windowController() {
    if (!windowController_)
        windowController_ = new BaseWindowController(window_, this);
    return windowController_;
}

void AppDelegate::applicationDidFinishLaunching() {
    // The engine SDK's environment first: what resumes fetches from its service (plain http only
    // from a test build's).
    if (services_.setEnvironment)
        services_.setEnvironment(!AppConfig::isTestEnvironment());
    if (services_.resumeDownloads)
        services_.resumeDownloads();
    AuthManager& auth = AuthManager::shared();
    // Installed before the first request, so that a forced logout or a message arising during it
    // already has something to present it.
    installSessionHooks();
    QPointer<AppDelegate> self(this);
    // Nothing is on screen until this calls back, because the window is first shown in setup. The
    // guarded pointer covers a delegate destroyed in the meantime.
    auth.getCountryList([self] {
        if (self)
            self->onCountryListLoaded();
    });
}

void AppDelegate::installSessionHooks() {
    AuthManager& auth = AuthManager::shared();
    auth.setForcedLogoutPresenter([] { make<NeedLogoutAlertView>()->show(); });
    auth.setMessagePresenter([](const QString& text) { Toast::show(text); });
    auth.setClearCurrentVoice(services_.clearCurrentVoice);
    auth.setSwitchMicrophoneOff(services_.switchMicrophoneOff);
}

void AppDelegate::onCountryListLoaded() { setup(); }

void AppDelegate::setup() {
    configureEnvironment();
    AuthManager& auth = AuthManager::shared();
    QPointer<AppDelegate> self(this);
    auth.clickReloadAuthManagerStatusClosure = [self](AuthManagerStatus status) {
        if (self)
            self->routeWindow(status);
    };
    // Storing the status is followed by an explicit call of the closure, which does the first
    // routing. The closure has to be assigned before this point, as calling an empty one throws.
    auth.authManagerStatus = auth.currentStatus();
    auth.clickReloadAuthManagerStatusClosure(auth.authManagerStatus);
    // Shown only now, sized, centred and filled by the router: shown earlier, it would come up
    // empty at the toolkit's default size and then jump to its place.
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::configureEnvironment() {
    configureWindow();
    if (services_.setupAudioDevices)
        services_.setupAudioDevices();
}

void AppDelegate::configureWindow() {
    window_->setWindowTitle(QString());
    attachWindowController();
}

// Called for its side effect: the first call creates the controller, and the returned pointer is
// not needed.
void AppDelegate::attachWindowController() { windowController(); }

bool AppDelegate::applicationShouldHandleReopen() {
    if (!window_)
        return true;
    // A window that the desktop unmapped on its own is still shown to the toolkit, which would
    // not map it again: hidden first, it is shown anew. One on its way to the screen is left be.
    if (window_->isWithdrawn())
        window_->hide();
    // Also brings back a minimised window, and returns a maximised one to its normal size.
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
    return true;
}

// A pure lookup that touches no window: style, content size, whether that size is also the
// minimum, and whether the background drags the window.
AppDelegate::Route AppDelegate::route(AuthManagerStatus status) {
    const auto titled = Window::StyleMask(Window::Titled | Window::Closable | Window::Miniaturizable |
                                          Window::FullSizeContentView);
    switch (status) {
    case AuthManagerStatus::speakerGuide:
        // This shape has no title bar to hold, so it is the one that can be dragged by its
        // background.
        return {Window::StyleMask(Window::FullSizeContentView), QSize(198, 198), false, true};
    case AuthManagerStatus::userLogin:
    case AuthManagerStatus::audioGuide:
        return {titled, QSize(936, 666), false, false};
    case AuthManagerStatus::main:
        return {titled | Window::Resizable, QSize(936, 666), true, false};
    }
    // Reached only by a value outside the listed cases. The switch has no default, so the compiler
    // can warn when a new status is left out.
    return {titled, QSize(936, 666), false, false};
}

void AppDelegate::routeWindow(AuthManagerStatus status) {
    if (!window_)
        return;
    const Route shape = route(status);
    window_->setStyleMask(shape.style);
    // Every routing creates a new controller, even for the status already shown, so what the old
    // screen held in its views is lost. A new status needs a case here as well as in route().
    switch (status) {
    case AuthManagerStatus::speakerGuide: window_->setContentViewController(new SpeakerGuideController); break;
    case AuthManagerStatus::userLogin: window_->setContentViewController(new LoginController); break;
    case AuthManagerStatus::audioGuide: window_->setContentViewController(new AudioGuideController); break;
    case AuthManagerStatus::main: window_->setContentViewController(new MainController); break;
    }
    window_->setContentSize(shape.contentSize);
    if (shape.setsMinimumSize)
        window_->setContentMinSize(shape.contentSize);
    window_->setMovableByWindowBackground(shape.movableByBackground);
    // Centring depends on the final size, so it comes after the content size is set.
    window_->center();
    // Only these two statuses start further work; the guide screens just appear.
    if (status == AuthManagerStatus::userLogin)
        UpdateManager::shared().checkVersion();
    else if (status == AuthManagerStatus::main)
        showMainWindow();
}

void AppDelegate::showMainWindow() {
    // The empty callback means that nobody waits for the user info: startApp follows at once and
    // must not count on it having arrived.
    AuthManager::shared().getUserInfo([] {});
    AuthManager::shared().startApp();
}

void AppDelegate::handleOpenURLs(const QList<QUrl>& urls) {
    // Whether a browser sign-in was started is read when the URLs arrive and passed along; this
    // method does not filter the URLs itself.
    AuthManager::shared().signInReturned(urls, BrowserSignIn::wasStarted());
}
