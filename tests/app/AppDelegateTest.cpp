// Start-up order, the country-list gate, the window router and the sign-in return, against
// the stand-in service.
#include "AppDelegate.h"
#include "AppFixture.h"
#include "AudioGuideController.h"
#include "LoginController.h"
#include "MainController.h"
#include "NeedLogoutAlertView.h"
#include "NetworkManager.h"
#include "SpeakerGuideController.h"
#include "ZVRtvcRequestManager.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScreen>
#include <QUrlQuery>
#include <memory>

namespace {
// The paths that count as a route's own follow-up requests. StartUpOrderAndRouteTable drops every
// other path before it compares, so the country-list call does not disturb the expected order.
const QStringList extraRequests = {"/api/client/checkVersion", "/api/user/getUserInfo", "/api/rvc/startApp"};
}

// What the window holds the first time it is shown: its controller, size and place.
class FirstShow : public QObject {
public:
    // Watches the window without owning it. The pointer is followed only inside an event of that
    // window, so it is valid whenever it is used.
    explicit FirstShow(Window* window) : window_(window) { window->installEventFilter(this); }
    QString seen;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only the first show is kept: once seen holds text, a later hide and show leaves it
        // alone. A centred login window gives "LoginController 936x666 centred".
        if (event->type() == QEvent::Show && seen.isEmpty()) {
            const ViewController* controller = window_->contentViewController();
            const QRect area = window_->screen()->availableGeometry();
            // Size and place are read during the show event itself, so a window that was filled or
            // moved only after appearing would be caught. For 936x666 the halves are 468 and 333;
            // a window elsewhere loses the " centred" suffix and the string no longer matches.
            seen = QString("%1 %2x%3%4")
                       .arg(controller ? controller->metaObject()->className() : "nothing")
                       .arg(window_->width())
                       .arg(window_->height())
                       .arg(window_->pos() == area.center() - QPoint(window_->width() / 2, window_->height() / 2)
                                ? " centred"
                                : "");
        }
        // False lets the event go on to the window, so watching does not change how it shows.
        return false;
    }

private:
    Window* window_;
};

// Runs a real AppDelegate on a real Window, with the system-facing services replaced by recorders.
// Tests read the order of start-up from steps and the window's first appearance from firstShow.
class AppDelegateTest : public AppFixture {
protected:
    void SetUp() override {
        // The base goes first: it points the defaults, the paths and the service origin at the
        // test's own before a delegate exists.
        AppFixture::SetUp();
        // StartUpOrderAndRouteTable calls SetUp again on the same object, so the steps of the row
        // before have to go.
        steps.clear();
        window = std::make_unique<Window>();
        // Installed before the delegate is made, so no show can come ahead of the filter.
        firstShow = std::make_unique<FirstShow>(window.get());
        delegate = std::make_unique<AppDelegate>(window.get(), recordingServices());
    }
    void TearDown() override {
        // The delegate was given a bare pointer to the window, so it goes first. The filter object
        // goes after the window it watches.
        delegate.reset();
        window.reset();
        firstShow.reset();
        AppFixture::TearDown();
    }
    // Each callback adds its name to steps instead of touching downloads, the engine SDK or audio.
    // They capture this, so the returned services must not be called after the fixture is gone.
    AppDelegate::Services recordingServices() {
        AppDelegate::Services services;
        services.resumeDownloads = [this] { steps << "resumeDownloads"; };
        services.setEnvironment = [this](bool production) {
            steps << (production ? "setEnvironment(production)" : "setEnvironment(test)");
        };
        // The text depends on whether the window is already up, so a plain "audio" in steps also
        // proves that audio was set up before the window showed.
        services.setupAudioDevices = [this] { steps << (window->isVisible() ? "audio after window" : "audio"); };
        services.clearCurrentVoice = [this] { steps << "clearCurrentVoice"; };
        services.switchMicrophoneOff = [this] { steps << "microphoneOff"; };
        return services;
    }
    // The window waits for the country-list reply, so launch() runs the event loop until it is
    // visible. Tests that expect no window call applicationDidFinishLaunching() themselves. A
    // failed assertion here ends only this helper, not the calling test.
    void launch() {
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(processEventsUntil([&] { return window->isVisible(); }, 10000));
    }
    // False also when the window has no controller yet, since qobject_cast of a null pointer gives
    // null.
    template <class T>
    bool shows() const { return qobject_cast<T*>(window->contentViewController()) != nullptr; }

    std::unique_ptr<Window> window;
    std::unique_ptr<FirstShow> firstShow;
    std::unique_ptr<AppDelegate> delegate;
    QStringList steps;
};

// Does one complete launch per stored status and compares the service calls, the first show, the
// window's limits and style, and the requests that follow. A new status needs a row here and a
// branch in storeStatus().
TEST_F(AppDelegateTest, StartUpOrderAndRouteTable) {
    struct Case {
        AuthManagerStatus status;
        const char* controller;
        QSize size;
        bool resizable, minimumSet, movable;
        // Paths in the order they must be sent. An empty list means the route sends none of
        // extraRequests.
        QStringList extra;
    } cases[] = {
        {AuthManagerStatus::speakerGuide, "SpeakerGuideController", {198, 198}, false, false, true, {}},
        {AuthManagerStatus::userLogin, "LoginController", {936, 666}, false, false, false, {"/api/client/checkVersion"}},
        {AuthManagerStatus::audioGuide, "AudioGuideController", {936, 666}, false, false, false, {}},
        {AuthManagerStatus::main, "MainController", {936, 666}, true, true, false,
         {"/api/user/getUserInfo", "/api/rvc/startApp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        // The framework runs SetUp and TearDown once per test, so each row renews the fixture by
        // hand; the first pass discards the one just made. The folder dir stays the same, and with
        // it the path of defaults.json, so keep the rows in order from the status that stores
        // nothing to the one that stores most.
        TearDown();
        SetUp();
        storeStatus(c.status);
        QStringList sent;
        // Records requests as they leave the client. The hook holds a reference to sent, which
        // lives for one pass, so it has to be taken out before the pass ends.
        NetworkManager::setWillSend([&sent](const QUrl& url) { sent << url.path(); });
        launch();
        // The environment is set before downloads resume, and audio comes last, still ahead of the
        // window.
        EXPECT_EQ(steps, QStringList({"setEnvironment(test)", "resumeDownloads", "audio"}));
        // The window comes up once the router has filled, sized and centred it.
        EXPECT_EQ(firstShow->seen.toStdString(),
                  QString("%1 %2x%3 centred").arg(c.controller).arg(c.size.width()).arg(c.size.height()).toStdString());
        EXPECT_EQ(AuthManager::shared().authManagerStatus, c.status);
        ASSERT_TRUE(window->contentViewController());
        EXPECT_STREQ(window->contentViewController()->metaObject()->className(), c.controller);
        EXPECT_EQ(window->size(), c.size);
        EXPECT_EQ(bool(window->styleMask() & Window::Resizable), c.resizable);
        EXPECT_EQ(bool(window->styleMask() & Window::Titled), c.status != AuthManagerStatus::speakerGuide);
        // A titled window has the desktop's title bar and frame; the speaker guide has neither.
        EXPECT_EQ(bool(window->windowFlags() & Qt::FramelessWindowHint), c.status == AuthManagerStatus::speakerGuide);
        if (c.minimumSet) {
            EXPECT_EQ(window->minimumSize(), QSize(936, 666));
            EXPECT_GT(window->maximumSize().width(), 936) << "the user can make it larger";
        } else {
            // A maximum equal to the current size is what keeps the window from growing.
            EXPECT_EQ(window->maximumSize(), c.size) << "a fixed size";
        }
        EXPECT_EQ(window->isMovableByWindowBackground(), c.movable);
        EXPECT_EQ(window->contentViewController()->view()->size(), c.size);

        // The main window's centre runs its own version check; the router's requests are these.
        QStringList wanted = extraRequests;
        // Without this the wait below could end too early: a version check and getUserInfo would
        // already make two, while startApp was still to come.
        if (c.status == AuthManagerStatus::main)
            wanted.removeAll("/api/client/checkVersion");
        if (!c.extra.isEmpty()) {
            ASSERT_TRUE(processEventsUntil([&] { return requested(wanted).size() >= c.extra.size(); }, 10000));
        }
        // Runs what is still queued while the hook is in place, so a surplus request would show up
        // in sent.
        drainEvents();
        NetworkManager::setWillSend({});
        // In the order they are sent (the service may receive parallel ones the other way round).
        sent.removeIf([&](const QString& path) { return !wanted.contains(path); });
        EXPECT_EQ(sent, c.extra);
        EXPECT_EQ(requested({"/api/client/getCountryList"}).size(), 1);
    }
}

// A voice download that the end of the last run cut short goes on at start-up, from the test
// service over plain http: the engine SDK learns its environment before anything resumes.
TEST_F(AppDelegateTest, AnUnfinishedDownloadGoesOnAtStartUp) {
    storeStatus(AuthManagerStatus::userLogin);  // a window that downloads nothing itself
    const QString url = service->origin() + "/files/models/vocoder-b.bin";
    QDir().mkpath(ZVRtvcDownFileManager::cacheRoot());
    // Stands for the list the last run left behind: one task, still marked as running.
    QFile list(ZVRtvcDownFileManager::cacheRoot() + "/ZVDownloadSession_Tasks.plist");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QJsonDocument(QJsonObject{{"tasks", QJsonArray{QJsonObject{{"url", url}, {"status", "running"}}}}}).toJson());
    list.close();
    auto& downloads = ZVRtvcDownFileManager::shared();
    // SetUp reset the manager before this file existed, so it is reset once more to start from the
    // list just written.
    downloads.resetForTesting();
    // Starts from the opposite of what start-up should choose, so the test depends on
    // setEnvironment really being called, and before the download resumes.
    ZVRtvcEnvironment::setProduction(true);  // as a new process starts
    AppDelegate::Services services = recordingServices();
    // Only these two services are the real ones. The audio and voice callbacks stay recorders, so
    // the test needs no sound device.
    services.resumeDownloads = AppDelegate::systemServices().resumeDownloads;
    services.setEnvironment = AppDelegate::systemServices().setEnvironment;
    // Replaces the delegate from SetUp, which was never launched. The window and its filter stay.
    delegate = std::make_unique<AppDelegate>(window.get(), services);
    launch();
    EXPECT_TRUE(processEventsUntil([&] { return downloads.cache().isCached(url); }, 10000));
    EXPECT_EQ(downloads.sessionManager().tasks().value(0).status, DownloadManager::Status::Succeeded);
}

// The main window's minimum size stays through later routes.
TEST_F(AppDelegateTest, MainWindowKeepsItsMinimumSizeAcrossRoutes) {
    storeStatus(AuthManagerStatus::main);
    launch();
    EXPECT_EQ(window->minimumSize(), QSize(936, 666));
    delegate->routeWindow(AuthManagerStatus::userLogin);
    // The login route caps the window at 936x666, a limit the main route has to lift again further
    // down.
    EXPECT_EQ(window->maximumSize(), QSize(936, 666));
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    delegate->routeWindow(AuthManagerStatus::speakerGuide);
    // At 198x198 the window is below the main route's minimum of 936x666, so this route has to
    // lower the window's limit for the size to take effect.
    EXPECT_EQ(window->size(), QSize(198, 198));
    EXPECT_TRUE(window->isMovableByWindowBackground());
    delegate->routeWindow(AuthManagerStatus::main);
    EXPECT_EQ(window->contentMinSize(), QSize(936, 666));
    EXPECT_EQ(window->minimumSize(), QSize(936, 666));
    // Shows that the login and speaker guide maximums are gone after the return to the main route.
    window->resize(1200, 800);
    EXPECT_EQ(window->size(), QSize(1200, 800));
    // Asks for less than the minimum in both directions; the window stops at 936x666.
    window->resize(500, 400);
    EXPECT_EQ(window->size(), QSize(936, 666));
}

TEST_F(AppDelegateTest, EmptyCountryListStillOpensTheWindow) {
    // A list without entries still counts as an answer. Nothing is stored here, so the router
    // begins with the speaker guide.
    service->control("fault", {{"path", "/api/client/getCountryList"}, {"data", QJsonArray()}});
    launch();
    EXPECT_TRUE(shows<SpeakerGuideController>());
}

TEST_F(AppDelegateTest, ReplyWithoutListNeverOpensTheWindow) {
    // The reply succeeds, but its data is an object where a list is expected. That is neither an
    // empty list nor a failure, and start-up stops there.
    service->control("fault", {{"path", "/api/client/getCountryList"}, {"data", QJsonObject{{"x", 1}}}});
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(processEventsUntil([&] { return !requested({"/api/client/getCountryList"}).isEmpty(); }, 10000));
    // The condition is never true, so this just runs the event loop for the whole limit and gives
    // a wrongly opened window time to appear.
    processEventsUntil([] { return false; }, 300);
    EXPECT_FALSE(window->isVisible());
    // No "audio" entry: setting up audio waits for the country list as the window does.
    EXPECT_EQ(steps, QStringList({"setEnvironment(test)", "resumeDownloads"}));
}

TEST_F(AppDelegateTest, FailingCountryListOpensTheWindowOnceTheServiceRecovers) {
    // Under virtual time a scheduled retry runs only when the test calls advance(), so the window
    // cannot open between the checks. TearDown switches back to real time.
    Scheduler::shared().setVirtual(true);
    // The first two requests fail and the third gets the normal reply.
    service->control("fault", {{"path", "/api/client/getCountryList"}, {"code", 500}, {"msg", "service down"},
                               {"times", 2}});
    delegate->applicationDidFinishLaunching();
    for (int failures = 1; failures <= 2; ++failures) {
        // Waits for both the request and its printed failure, since the request is logged before
        // the client has handled the reply. On the second pass the console already holds the first
        // message, so the count decides.
        ASSERT_TRUE(processEventsUntil([&] {
            return requested({"/api/client/getCountryList"}).size() == failures && !console.filter("service down").isEmpty();
        }, 10000));
        processEventsUntil([] { return false; }, 300);  // the failure's retry gets scheduled
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(steps, QStringList({"setEnvironment(test)", "resumeDownloads"}));
        Scheduler::shared().advance(60);  // past the longest back-off
    }
    ASSERT_TRUE(processEventsUntil([&] { return window->isVisible(); }, 10000));
    // Two failures and one success; more would mean that a retry was scheduled twice.
    EXPECT_EQ(requested({"/api/client/getCountryList"}).size(), 3);
    EXPECT_TRUE(shows<SpeakerGuideController>());
}

TEST_F(AppDelegateTest, LogoutRoutesToTheLoginWindowAndChecksTheVersionAgain) {
    storeStatus(AuthManagerStatus::main);
    launch();
    ASSERT_TRUE(shows<MainController>());
    // Enlarged first, so that 936x666 after the logout shows the login route really resizing the
    // window.
    window->resize(1200, 800);
    AuthManager::shared().logout();
    EXPECT_TRUE(shows<LoginController>());
    EXPECT_EQ(window->size(), QSize(936, 666));
    EXPECT_FALSE(window->styleMask() & Window::Resizable);
    // The first three steps belong to start-up and are checked elsewhere; what follows them comes
    // from the logout.
    EXPECT_EQ(steps.mid(3), QStringList({"clearCurrentVoice", "microphoneOff"}));
    // One check comes from the main window at launch, the second from the login route.
    ASSERT_TRUE(processEventsUntil([&] { return requested({"/api/client/checkVersion"}).size() == 2; }, 10000));
}

TEST_F(AppDelegateTest, SignedInOnAnotherDeviceLogsOutAndShowsTheNotice) {
    storeStatus(AuthManagerStatus::main);
    service->control("fault", {{"path", "/api/rvc/startApp"}, {"code", 9997}, {"msg", "elsewhere"}});
    launch();
    // launch() returns as soon as the window is visible, which can be before the startApp reply
    // arrives, so the change to the login window is waited for.
    ASSERT_TRUE(processEventsUntil([&] { return shows<LoginController>(); }, 10000));
    auto* notice = window->contentView()->findChild<NeedLogoutAlertView*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->titleLabel()->text(), "Account abnormal login");
    EXPECT_EQ(notice->iconImageView()->imageName(), "main_CodeError_icon");
    EXPECT_FALSE(notice->iconImageView()->image().isNull());
    notice->okBtn()->click();
    drainEvents();
    // A notice that was merely hidden would still be found; it has to leave the window's object
    // tree.
    EXPECT_FALSE(window->contentView()->findChild<NeedLogoutAlertView*>());
}

TEST_F(AppDelegateTest, GuidesMoveTheSessionOn) {
    ZVRtvcEnvironment::setProduction(false);  // the guide voices come from the stand-in
    launch();
    ASSERT_TRUE(shows<SpeakerGuideController>());
    // The speaker guide ends once the guide voices are downloaded.
    EXPECT_TRUE(processEventsUntil([&] { return shows<LoginController>(); }, 30000));
    signIn();
    // signIn() only writes the token to the defaults. Passing it to saveToken() is what moves the
    // route, and it does so before the call returns, as the next line checks without waiting.
    AuthManager::shared().saveToken(UserDefaults::standard().string(AuthManager::tokenKey).value_or(""));
    ASSERT_TRUE(shows<AudioGuideController>());
    // The cast relies on the check above having found this controller.
    static_cast<AudioGuideController*>(window->contentViewController())->finishGuide();
    EXPECT_TRUE(shows<MainController>());
}

TEST_F(AppDelegateTest, ReopenBringsTheWindowBack) {
    launch();
    // Only hidden, not closed, so the same window and controller come back without another launch.
    window->hide();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_TRUE(window->isVisible());
}

// A code the service accepts, as its sign-in page would put into the return URL.
static QString thirdCode(const QString& origin) {
    // Fetches the page and blocks in a local event loop until the reply has finished. Without a
    // code in the page the result is an empty string. The manager is declared before the reply, so
    // the reply is destroyed first.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(origin + "/api/userAuth/thirdPrepare?thirdType=4"))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const auto match = QRegularExpression("code=([A-Za-z0-9_-]+)").match(QString::fromUtf8(reply->readAll()));
    return match.captured(1);
}

TEST_F(AppDelegateTest, SignInReturnRules) {
    storeStatus(AuthManagerStatus::main);
    launch();
    // Carries a code from the service itself, so the sign-in at the end can succeed. The other URL
    // differs in both values, which shows which of the two was used.
    const QUrl good("zorvaneai://login?code=" + thirdCode(service->origin()) + "&thirdType=4");
    const QUrl other("zorvaneai://login?code=other&thirdType=7");

    delegate->handleOpenURLs({good});  // the main window shows
    AuthManager::shared().logout();
    ASSERT_EQ(AuthManager::shared().authManagerStatus, AuthManagerStatus::userLogin);
    delegate->handleOpenURLs({good});  // no sign-in started in this run
    auto* login = static_cast<LoginController*>(window->contentViewController());
    // Starts a browser sign-in, from which point a return URL may be used. The fixture's opener
    // records the address instead of opening a browser.
    login->loginView()->ggBtn()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), service->origin() + LoginController::googlePath);
    // None of these returns is complete: no URL, no code, no thirdType, a code without a value,
    // and neither parameter. They also must not use up the started sign-in, because the good URL
    // below still has to work.
    delegate->handleOpenURLs({});
    delegate->handleOpenURLs({QUrl("zorvaneai://login?thirdType=4")});
    delegate->handleOpenURLs({QUrl("zorvaneai://login?code=abc")});
    delegate->handleOpenURLs({QUrl("zorvaneai://login?code&thirdType=4")});  // no value: no code
    delegate->handleOpenURLs({QUrl("zorvaneai://login")});
    processEventsUntil([] { return false; }, 300);
    // Covers the two early returns too: the one over the main window and the one before a sign-in
    // was started.
    EXPECT_TRUE(requested({"/api/userAuth/thirdLogin"}).isEmpty());

    // Two URLs in one call lead to one request, made from the first: the body carries thirdType 4,
    // not 7.
    delegate->handleOpenURLs({good, other});
    ASSERT_TRUE(processEventsUntil([&] { return !shows<LoginController>(); }, 10000));
    EXPECT_EQ(requested({"/api/userAuth/thirdLogin"}).size(), 1);
    const QJsonObject body = lastRequestTo("/api/userAuth/thirdLogin").value("json").toObject();
    EXPECT_EQ(body.value("thirdType").toInt(), 4);
    EXPECT_EQ(body.value("code").toString(), QUrlQuery(good).queryItemValue("code"));
    EXPECT_TRUE(shows<MainController>());
    EXPECT_TRUE(console.filter(QUrlQuery(good).queryItemValue("code")).isEmpty()) << "the code is not printed";
}
