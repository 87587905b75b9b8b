// The login window against the stand-in service: e-mail sign-in with the magic code, the
// browser sign-in and its return through a second process, the replies that carry no
// session, and the window's look.
#include "AppDelegate.h"
#include "AudioGuideController.h"
#include "LoginController.h"
#include "LoginFixture.h"
#include "MainController.h"
#include "MicrophoneAuthorization.h"
#include "SingleInstance.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
// Runs the application's start through AppDelegate up to the login window and signs in there by
// e-mail code or browser, using the page's own fields and buttons. Results are read in three
// places: the requests the service has logged, the token and user data in UserDefaults, and the
// controller the window shows, which tells where a sign-in was routed. Replies arrive through the
// event loop, so tests wait for a visible result; where nothing may happen, they let events run
// for a fixed time and then check that nothing did.
const QString email = "new.user+voice@mail-box.example.org";
}

class LoginControllerTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        // Needs the window that LoginFixture::SetUp has just made, so the base set-up runs first.
        delegate = std::make_unique<AppDelegate>(window.get(), quietServices());
    }
    void TearDown() override {
        // The delegate holds a plain pointer to the window, which LoginFixture::TearDown destroys,
        // so the delegate goes first.
        delegate.reset();
        // The fake status is static and would otherwise carry over into the next test.
        MicrophoneAuthorization::setFakeStatus(std::nullopt);
        LoginFixture::TearDown();
    }
    // Replaces the start-up work on downloads, environment, audio devices, voice and microphone
    // with empty functions, so that a launch in these tests is left with routing and sign-in.
    static AppDelegate::Services quietServices() {
        AppDelegate::Services services;
        services.resumeDownloads = [] {};
        services.setEnvironment = [](bool) {};
        services.setupAudioDevices = [] {};
        services.clearCurrentVoice = [] {};
        services.switchMicrophoneOff = [] {};
        return services;
    }
    // Starts the application at the login window.
    LoginController* launchAtLogin() {
        // Stored before the launch, since the launch picks its first window from this status.
        storeStatus(AuthManagerStatus::userLogin);
        delegate->applicationDidFinishLaunching();
        // ASSERT macros need a function returning void, so a timeout is recorded here and the
        // function goes on to return null; callers check the pointer before using it.
        EXPECT_TRUE(processEventsUntil([&] { return login() != nullptr; }, 10000));
        drainEvents();
        return login();
    }
    // Null as soon as another kind of controller fills the window, which the tests use as the sign
    // that a sign-in has been routed.
    LoginController* login() const { return qobject_cast<LoginController*>(window->contentViewController()); }
    template <class T>
    bool shows() const { return qobject_cast<T*>(window->contentViewController()) != nullptr; }

    // Types the address, presses "Continue with Email" and waits for the magic-code page.
    void requestCode(LoginController* controller, const QString& address) {
        controller->loginView()->emailTextField()->setText(address);
        controller->loginView()->emailBtn()->click();
        // A failed ASSERT leaves this helper only; the calling test runs on.
        ASSERT_TRUE(processEventsUntil([&] { return controller->magicCodeView()->isVisible(); }, 10000));
    }
    // Asks the service which code it issued for the address, in place of reading a mailbox. An
    // unknown address gives an empty string, so check the length before use.
    QString sentCode(const QString& address) {
        return service->control("emailCode", {{"email", address}}).toObject().value("code").toString();
    }

    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(LoginControllerTest, EmailSignInRoutesToTheAudioGuideOrTheMainWindow) {
    struct Case {
        bool guideDone;
        const char* expected;
    };
    for (const Case& c : {Case{false, "AudioGuideController"}, Case{true, "MainController"}}) {
        SCOPED_TRACE(c.expected);
        // The checks for "no request yet" need an empty log; without the reset the second pass
        // would find the requests of the first.
        service->reset();
        // The first pass ends signed in and overwrites the stored address, so token and address
        // are both set back here.
        UserDefaults::standard().remove(AuthManager::tokenKey);
        UserDefaults::standard().setString("email", "stored@example.com");
        if (c.guideDone)
            UserDefaults::standard().setString(AuthManager::loadGuideVideoKey, "loadGuideVideoValus");
        else
            UserDefaults::standard().remove(AuthManager::loadGuideVideoKey);
        delegate = std::make_unique<AppDelegate>(window.get(), quietServices());
        LoginController* controller = launchAtLogin();
        ASSERT_NE(controller, nullptr);
        VoiceLoginView* page = controller->loginView();
        EXPECT_EQ(page->emailTextField()->text(), "stored@example.com");

        page->emailTextField()->setText("not an address");
        page->emailBtn()->click();
        EXPECT_TRUE(page->emailErrorContentView()->isVisible());
        EXPECT_EQ(page->emailErrorTextField()->text(), "Sorry, the email is invalid. ");
        // The condition is never true, so this simply runs events for 200 ms. A request sent by
        // mistake gets time to reach the log before the check.
        processEventsUntil([] { return false; }, 200);
        EXPECT_TRUE(requested({"/api/userAuth/emailGetCode"}).isEmpty());

        // The address has a dot, a plus sign, hyphens and a subdomain: the check must accept all
        // of them, and the body below must carry them unchanged.
        requestCode(controller, email);
        EXPECT_FALSE(page->isVisible());
        EXPECT_FALSE(page->emailErrorContentView()->isVisible());
        EXPECT_EQ(controller->magicCodeView()->desTextField2()->text(), email);
        const QJsonObject body = lastRequestTo("/api/userAuth/emailGetCode").value("json").toObject();
        EXPECT_EQ(body, QJsonObject({{"email", email}, {"bizType", 20}}));

        const QString code = sentCode(email);
        ASSERT_EQ(code.size(), 6);
        QTest::keyClicks(controller->magicCodeView()->numTextField(), code);
        processEventsUntil([] { return false; }, 200);
        EXPECT_TRUE(requested({"/api/userAuth/emailVerifyLogin"}).isEmpty()) << "six digits send nothing by themselves";
        controller->magicCodeView()->verifyBtn()->click();
        // The login controller leaves the window once the session is stored and the next page is
        // chosen; the class name below tells which one it was.
        ASSERT_TRUE(processEventsUntil([&] { return !login(); }, 10000));
        EXPECT_EQ(QString(window->contentViewController()->metaObject()->className()), c.expected);
        EXPECT_TRUE(hasToken());
        EXPECT_EQ(UserDefaults::standard().string("email"), email);
        // Ends this launch before the next pass changes the stored values and starts another one.
        delegate.reset();
    }
}

TEST_F(LoginControllerTest, FailedCodeRequestOrVerificationKeepsThePage) {
    LoginController* controller = launchAtLogin();
    ASSERT_NE(controller, nullptr);
    // "times" limits the fault to one reply, so the same request goes through normally when
    // requestCode repeats it below.
    service->control("fault", {{"path", "/api/userAuth/emailGetCode"}, {"code", 1001}, {"msg", "Too many codes"},
                               {"times", 1}});
    controller->loginView()->emailTextField()->setText(email);
    controller->loginView()->emailBtn()->click();
    ASSERT_TRUE(waitForToast("Too many codes"));
    EXPECT_TRUE(controller->loginView()->isVisible());
    EXPECT_FALSE(controller->magicCodeView()->isVisible());

    requestCode(controller, email);
    MagicCodeView* page = controller->magicCodeView();
    struct Case {
        QString typed;
        QJsonObject fault;
        QString message;
    };
    const QString right = sentCode(email);
    // Picks a code that is certain to differ from the issued one, even if that happens to be
    // "000000".
    const QString wrong = right == "000000" ? "111111" : "000000";
    // The first case is refused by the service itself, with no fault set. The second sends the
    // right code into a failing service, so the page must also survive an error the user did not
    // cause.
    for (const Case& c : {Case{wrong, {}, "Verification code error"},
                          Case{right, {{"code", 500}, {"msg", "Service busy"}, {"times", 1}}, "Service busy"}}) {
        SCOPED_TRACE(c.message.toStdString());
        // A toast left from the previous case could satisfy the wait below too early.
        Toast::shared().hide();
        if (!c.fault.isEmpty()) {
            QJsonObject fault = c.fault;
            fault["path"] = "/api/userAuth/emailVerifyLogin";
            service->control("fault", fault);
        }
        page->numTextField()->setText(c.typed);
        page->verifyBtn()->click();
        ASSERT_TRUE(waitForToast(c.message));
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(page->numTextField()->text(), c.typed);
        // The single-digit boxes mirror the hidden text field, so after a failure the last box
        // must still show the last digit typed.
        EXPECT_EQ(page->verifyCodeArray.last()->numTextField()->text(), c.typed.right(1));
        EXPECT_FALSE(hasToken());
    }

    // Back keeps the address; a new request for it resets the page.
    page->backBtn()->click();
    EXPECT_TRUE(controller->loginView()->isVisible());
    EXPECT_EQ(controller->loginView()->emailTextField()->text(), email);
    requestCode(controller, email);
    EXPECT_EQ(page->numTextField()->text(), "");
    // One refused request, one accepted, and one more after going back: the refused one counts
    // too.
    EXPECT_EQ(requested({"/api/userAuth/emailGetCode"}).size(), 3);
}

// A success reply must carry a session: without a record nothing happens (as before), and a
// record without a token stores nothing and says so, instead of an empty session.
TEST_F(LoginControllerTest, ReplyWithoutASessionStoresNothing) {
    LoginController* controller = launchAtLogin();
    ASSERT_NE(controller, nullptr);
    requestCode(controller, email);
    // An empty message means that the reply is passed over silently; the others must produce that
    // exact toast.
    struct Case {
        const char* name;
        QJsonObject fault;
        QString message;
    };
    // A user without a token. Reusing it beside an empty token shows that "" is treated like a
    // missing token.
    const QJsonObject userOnly{{"user", QJsonObject{{"uid", "777"}, {"email", email}}}};
    for (const Case& c : {Case{"no data", {{"omitData", true}}, ""},
                          Case{"data not an object", {{"data", QJsonArray{1, 2}}}, ""},
                          Case{"record without token", {{"data", userOnly}}, LoginController::noSessionMessage},
                          Case{"empty token", {{"data", QJsonObject{{"token", ""}, {"user", userOnly["user"]}}}},
                               LoginController::noSessionMessage}}) {
        SCOPED_TRACE(c.name);
        Toast::shared().hide();
        QJsonObject fault = c.fault;
        fault["path"] = "/api/userAuth/emailVerifyLogin";
        // Code 0 marks the reply as a success, so the sign-in can fail only because of what the
        // data holds.
        fault["code"] = 0;
        fault["times"] = 1;
        service->control("fault", fault);
        // The log keeps growing over the cases, so each one waits for one request more than it
        // found.
        const int before = requested({"/api/userAuth/emailVerifyLogin"}).size();
        controller->magicCodeView()->numTextField()->setText("123456");
        controller->magicCodeView()->verifyBtn()->click();
        ASSERT_TRUE(waitForRequests("/api/userAuth/emailVerifyLogin", before + 1));
        // A silent case has no toast to wait for, so events run for 300 ms to let a wrong toast or
        // a wrong page change show itself.
        if (c.message.isEmpty())
            processEventsUntil([] { return false; }, 300);
        else
            ASSERT_TRUE(waitForToast(c.message));
        EXPECT_EQ(toast(), c.message);
        EXPECT_FALSE(hasToken());
        // Two of the replies do contain a user; it must not be stored without its token.
        EXPECT_FALSE(UserDefaults::standard().contains(AuthManager::userInfoKey));
        // Compares the pointer, so a login window that was closed and opened again would fail as
        // well.
        EXPECT_EQ(login(), controller);
        EXPECT_TRUE(controller->magicCodeView()->isVisible());
    }
}

TEST_F(LoginControllerTest, BrowserSignInReturnsThroughASecondProcess) {
    // A private runtime folder, so the hand-over socket is this test's own.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Puts the variable back in its destructor, so that it also happens when an ASSERT leaves the
    // test early.
    struct RestoreRuntime {
        QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        ~RestoreRuntime() { qputenv("XDG_RUNTIME_DIR", saved); }
    } restore;
    // Must be set before listen(), and the second process below gets the same folder; otherwise
    // the two would not meet at the same socket.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    // Queued, so that the addresses are handled from the event loop after the signal's sender has
    // returned. With the delegate as context, Qt drops the connection when the delegate is
    // destroyed.
    QObject::connect(&instance, &SingleInstance::urlsReceived, delegate.get(),
                     [this](const QList<QUrl>& urls) { delegate->handleOpenURLs(urls); }, Qt::QueuedConnection);

    LoginController* controller = launchAtLogin();
    ASSERT_NE(controller, nullptr);
    // An opener that returns false stands for a system without a browser: the page has to say so
    // instead of waiting for a return.
    BrowserSignIn::setOpener([](const QUrl&) { return false; });
    controller->loginView()->ggBtn()->click();
    EXPECT_TRUE(waitForToast(LoginController::noBrowserMessage));
    // Records the address and reports success, so no browser is started.
    BrowserSignIn::setOpener([this](const QUrl& url) { opened.append(url); return true; });
    controller->loginView()->discordBtn()->click();
    controller->loginView()->ggBtn()->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), service->origin() + "/api/userAuth/thirdPrepare?thirdType=7");
    EXPECT_EQ(opened[1].toString(), service->origin() + "/api/userAuth/thirdPrepare?thirdType=4");

    // The browser: the service's page sends it back to our scheme with a one-time code.
    QNetworkAccessManager manager;
    // Only the second address is followed, so the sign-in completed below must carry thirdType 4
    // and not the 7 of the first button.
    std::unique_ptr<QNetworkReply> page(manager.get(QNetworkRequest(opened[1])));
    ASSERT_TRUE(processEventsUntil([&] { return page->isFinished(); }, 10000));
    const auto match = QRegularExpression("content=\"0; url=([^\"]+)\"").match(QString::fromUtf8(page->readAll()));
    ASSERT_TRUE(match.hasMatch());
    // The address was taken from an HTML attribute, where "&" is written "&amp;"; left like that,
    // the query would be split wrongly.
    const QString returnUrl = match.captured(1).replace("&amp;", "&");
    EXPECT_TRUE(returnUrl.startsWith(AppConfig::urlScheme() + "://"));

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the second process run without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    second.setProcessEnvironment(environment);
    // Started with the return address as its argument, the second process passes it to the
    // listening one and ends with code 0.
    second.start(ZV_APP_BINARY, {returnUrl});
    ASSERT_TRUE(second.waitForStarted());
    // The sign-in completes in this process, not in the one just started; the longer limit also
    // covers that program's start.
    ASSERT_TRUE(processEventsUntil([&] { return !login(); }, 15000));
    EXPECT_TRUE(shows<AudioGuideController>());
    EXPECT_TRUE(hasToken());
    const QJsonObject body = lastRequestTo("/api/userAuth/thirdLogin").value("json").toObject();
    EXPECT_EQ(body.value("thirdType").toInt(), 4);
    EXPECT_EQ(body.value("code").toString(), QUrlQuery(QUrl(returnUrl)).queryItemValue("code"));
    // Waits by running events, so this process can still answer the other one while it finishes.
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(LoginControllerTest, WindowLookVersionAndMicrophoneLines) {
    struct Case {
        MicrophoneAuthorization::Status status;
        QString line;
    };
    using S = MicrophoneAuthorization::Status;
    for (const Case& c : {Case{S::Authorized, "接受"}, Case{S::Denied, "用户需要开启"},
                          Case{S::NotDetermined, "用户拒绝"}}) {
        MicrophoneAuthorization::setFakeStatus(c.status);
        console.clear();
        auto controller = std::make_unique<LoginController>();
        // The line is printed when the view is first asked for, so the status has to be faked
        // before that; this controller is not put into the window.
        controller->view();
        EXPECT_TRUE(console.contains(c.line)) << console.join(" | ").toStdString();
    }
    MicrophoneAuthorization::setFakeStatus(std::nullopt);

    LoginController* controller = launchAtLogin();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->versionTextField()->text().endsWith("-test"));
    EXPECT_EQ(controller->versionTextField()->text(), "v" + NetworkConfig::appVersion() + "-test");
    EXPECT_EQ(controller->bgImageView()->imageName(), "loginBg");
    EXPECT_EQ(controller->bgImageView()->size(), QSize(463, 243));
    const QRect card = controller->loginView()->geometry();
    EXPECT_EQ(card.size(), QSize(365, 538));
    // QRect::right() is the last pixel inside the card, hence the extra 1: with a left edge of 551
    // it is 551 + 365 - 1 = 915, and 936 - 915 - 1 = 20.
    EXPECT_EQ(window->contentView()->width() - card.right() - 1, 20);
    EXPECT_EQ(controller->magicCodeView()->geometry(), card);
    EXPECT_EQ(controller->loginView()->cornerRadius(), 26);
    EXPECT_EQ(window->contentView()->size(), QSize(936, 666));
    screenshot("login-window");

    controller->loginView()->emailTextField()->setText("wrong@");
    controller->loginView()->emailBtn()->click();
    screenshot("login-window-invalid-email");
    requestCode(controller, email);
    // Three of six digits, so the picture shows filled and empty boxes side by side.
    QTest::keyClicks(controller->magicCodeView()->numTextField(), "381");
    screenshot("login-magic-code");
}
