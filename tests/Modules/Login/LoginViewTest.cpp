// The phone sign-in screen and its four forms against the stand-in service: tabs, the
// agreement, the box marks, the SMS code and its countdown, the country menu, the requests
// and their replies.
#include "LoginFixture.h"
#include "LoginInput.h"
#include "LoginView.h"

// Shows LoginView in the window and drives its SMS, password, user ID and password reset forms as
// a user would, then compares the boxes' look, the request bodies and the stored session. Two
// kinds of time are at work: slides and countdowns run on the Scheduler in virtual mode and move
// when a test advances it, while replies come through the real event loop and have to be waited
// for. Country entries and stored defaults are read when the screen is built, so a test sets them
// before makeScreen.
class LoginViewTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        Scheduler::shared().setVirtual(true);
        // linkOpener() returns a reference to a shared function, so this replaces it for every
        // LoginView; addresses land in the fixture's list and nothing is opened.
        LoginView::linkOpener() = [this](const QUrl& url) { opened.append(url); return true; };
    }
    void TearDown() override {
        // The recording function holds `this`, so it has to be replaced before the fixture is
        // gone.
        LoginView::linkOpener() = [](const QUrl&) { return false; };
        LoginFixture::TearDown();
    }
    LoginView* makeScreen() {
        auto* screen = make<LoginView>();
        showContent(screen);
        return screen;
    }
    // Replaces the list shared through AuthManager. Order and duplicates are kept, which the menu
    // test depends on, and a code may be missing.
    static void setCountries(const QList<std::pair<std::optional<QString>, QString>>& entries) {
        AuthManager::shared().CountryCodeData.clear();
        for (const auto& [code, name] : entries) {
            auto model = std::make_shared<CountryCodeModel>();
            model->countryCode = code;
            model->name = name;
            AuthManager::shared().CountryCodeData.append(model);
        }
    }
    // Ticks the agreement box the way a user does.
    static void agree(LoginView* screen) {
        // A click toggles the box, so clicking one that is already ticked would take the agreement
        // back.
        if (!screen->isSelectAgree())
            screen->rememberBtn()->click();
    }
    // The service answers with codes keyed by mobile number; a number without a code gives an
    // empty string.
    QString smsCode(const QString& mobile) { return service->control("smsCode").toObject().value(mobile).toString(); }
    static bool red(View* box) { return LoginInput::hasErrorLook(box); }
};

TEST_F(LoginViewTest, TabsMoveTheUnderlineAndRestoreTheOtherFormsLook) {
    LoginView* screen = makeScreen();
    // The start position is 20, but coming back to this tab later puts the line at 24, as the
    // table's last row expects.
    EXPECT_EQ(screen->lineX(), 20);
    EXPECT_EQ(screen->line()->geometry(), QRect(20, 39, 62, 3));
    struct Step {
        Button* tab;
        double lineX;
        QWidget* shown;
        QList<QString> colours;  // code / password / ID
    };
    const QString a = "#4D58FE", p = "#3D3F52";
    // The code tab comes last because it is the one shown at the start: clicking it first would
    // not be a switch.
    const Step steps[] = {
        {screen->passwordBtn(), 125, screen->passwordView(), {p, a, p}},
        {screen->idBtn(), 229, screen->idLoginView(), {p, p, a}},
        {screen->codeBtn(), 24, screen->codeView(), {a, p, p}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.lineX);
        step.tab->click();
        // Lets the underline finish its slide before its position is read.
        Scheduler::shared().advance(0.3);
        EXPECT_EQ(screen->line()->x(), step.lineX);
        for (QWidget* form : {static_cast<QWidget*>(screen->codeView()), static_cast<QWidget*>(screen->passwordView()),
                              static_cast<QWidget*>(screen->idLoginView())})
            EXPECT_EQ(form->isVisible(), form == step.shown);
        const QList<Button*> tabs = {screen->codeBtn(), screen->passwordBtn(), screen->idBtn()};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tabs[i]->attributedTitle().attributesAt(0).foregroundColor.value_or(QColor()), QColor(step.colours[i])) << i;
    }

    // Marks stay on a click of the tab already shown; a switch restores the form the table names.
    screen->loginBtn()->click();
    // The form is empty, so pressing the login button marks its boxes without sending anything;
    // the marks are what the tab clicks below are tested against.
    ASSERT_TRUE(red(screen->codeView()->codeContentView()));
    screen->codeBtn()->click();
    EXPECT_TRUE(red(screen->codeView()->codeContentView()));
    screen->passwordBtn()->click();
    EXPECT_FALSE(red(screen->codeView()->codeContentView()));
    screen->loginBtn()->click();
    ASSERT_TRUE(red(screen->passwordView()->codeContentView()));
    // Going on to the ID tab instead of back to the SMS tab shows that the restored form depends
    // on the tab clicked, not on the form being left: the password tab restores the SMS form, the
    // SMS tab restores the password form, and the ID tab restores neither.
    screen->idBtn()->click();
    EXPECT_TRUE(red(screen->passwordView()->codeContentView())) << "only the SMS tab restores this form";
    screen->loginBtn()->click();
    ASSERT_TRUE(red(screen->idLoginView()->codeContentView()));
    screen->codeBtn()->click();
    EXPECT_FALSE(red(screen->passwordView()->codeContentView()));
    EXPECT_TRUE(red(screen->idLoginView()->codeContentView())) << "the ID form is never restored";
}

TEST_F(LoginViewTest, FormChecksMarkEveryEmptyBox) {
    LoginView* screen = makeScreen();
    IDLoginView* id = screen->idLoginView();
    ForgotPasswordView* reset = screen->forgotPasswordView();
    // Fields, boxes, texts and marks belong together by index: text i goes into field i, and box i
    // must then be marked or not as entry i says.
    struct Case {
        const char* name;
        std::function<bool()> check;
        QList<TextField*> fields;
        QList<View*> boxes;
        QStringList texts;
        QList<bool> marked;
    };
    // A single space counts as filled, so the check looks for empty text and does not trim. With
    // several boxes empty all of them must be marked, so it may not stop at the first one.
    const Case cases[] = {
        {"ID, both empty", [id] { return id->checkInput(); }, {id->phoneTextField(), id->codeTextField()},
         {id->phoneContentView(), id->codeContentView()}, {"", ""}, {true, true}},
        {"ID, a space", [id] { return id->checkInput(); }, {id->phoneTextField(), id->codeTextField()},
         {id->phoneContentView(), id->codeContentView()}, {" ", "pw"}, {false, false}},
        {"reset, all empty", [reset] { return reset->checkInput(); },
         {reset->phoneTextField(), reset->codeTextField(), reset->passwordTextField()},
         {reset->phoneContentView(), reset->codeContentView(), reset->passwordContentView()}, {"", "", ""},
         {true, true, true}},
        {"reset, no code", [reset] { return reset->checkInput(); },
         {reset->phoneTextField(), reset->codeTextField(), reset->passwordTextField()},
         {reset->phoneContentView(), reset->codeContentView(), reset->passwordContentView()}, {"5550100", "", "new"},
         {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.fields.size(); ++i)
            c.fields[i]->setText(c.texts[i]);
        // The check passes exactly when no box is expected to be marked.
        EXPECT_EQ(c.check(), !c.marked.contains(true));
        for (int i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(red(c.boxes[i]), c.marked[i]) << i;
    }

    // Typing restores only the box typed into; clearing it again does not mark it.
    reset->setVisible(true);
    for (TextField* field : {reset->phoneTextField(), reset->codeTextField(), reset->passwordTextField()})
        field->clear();
    reset->checkInput();
    // Real key presses go into one of three marked boxes, so the other two show that a mark is
    // lifted box by box.
    QTest::keyClicks(reset->codeTextField(), "1");
    EXPECT_FALSE(red(reset->codeContentView()));
    EXPECT_TRUE(red(reset->phoneContentView()));
    EXPECT_TRUE(red(reset->passwordContentView()));
    // Marks are set by checkInput, not by a change of text, so an emptied box stays unmarked until
    // the next check.
    reset->codeTextField()->clear();
    EXPECT_FALSE(red(reset->codeContentView()));
    EXPECT_EQ(reset->passwordTextField()->echoMode(), QLineEdit::Password) << "the new password is hidden too";
    EXPECT_EQ(id->codeTextField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->passwordView()->codeTextField()->echoMode(), QLineEdit::Password);
}

TEST_F(LoginViewTest, AgreementGatesTheRequest) {
    LoginView* screen = makeScreen();
    EXPECT_FALSE(screen->tipImageView()->isVisible()) << "hidden at start although unticked";
    // The ID form is filled in first, so the unticked agreement is the only thing that can hold
    // the request back.
    screen->idBtn()->click();
    screen->idLoginView()->phoneTextField()->setText("10001");
    screen->idLoginView()->codeTextField()->setText("wrong");
    screen->loginBtn()->click();
    EXPECT_TRUE(screen->tipImageView()->isVisible());
    screen->rememberBtn()->click();
    EXPECT_TRUE(screen->isSelectAgree());
    EXPECT_FALSE(screen->tipImageView()->isVisible());
    // Unticking shows the tip at once, without another press of the login button.
    screen->rememberBtn()->click();
    EXPECT_TRUE(screen->tipImageView()->isVisible());
    // Gives a request sent by mistake 200 ms to reach the service's log.
    processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(requested({"/api/base/login"}).isEmpty());

    agree(screen);
    screen->loginBtn()->click();
    ASSERT_TRUE(waitForToast("Wrong account or password"));
    // The ID form sends loginType 2 and no country code; the password form sends loginType 1
    // together with one.
    EXPECT_EQ(lastRequestTo("/api/base/login").value("json").toObject(),
              QJsonObject({{"username", "10001"}, {"password", "wrong"}, {"loginType", 2}}));
    EXPECT_FALSE(hasToken());

    screen->userBtn()->click();
    screen->privteBtn()->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), AppConfig::current().productSite + "/static-assets/rule/vc-service-protocol.pdf");
    EXPECT_EQ(opened[1].toString(), AppConfig::current().productSite + "/static-assets/rule/rvc-privacy-policy.pdf");
}

TEST_F(LoginViewTest, SmsCodeSignInWithCountdown) {
    // "86" appears twice on purpose, to show which entry the menu selects when a code is not
    // unique.
    setCountries({{"1", "United States"}, {"86", "China"}, {"44", "United Kingdom"}, {"86", "China (again)"}});
    LoginView* screen = makeScreen();
    LoginCodeView* form = screen->codeView();
    // With no country code stored, the form starts with 86.
    EXPECT_EQ(form->countryTextField()->text(), "+86");
    EXPECT_FALSE(form->getCodeBtn()->layerBackgroundColor().isValid()) << "no fill before the first countdown";
    ASSERT_EQ(form->filterMenu()->items.size(), 4);
    EXPECT_EQ(form->filterMenu()->items[0].title, "United States（+1）");
    // The later of the two "86" entries wins, index 3 and not 1.
    EXPECT_EQ(form->filterMenu()->selectedId, form->filterMenu()->items[3].id) << "the last matching entry";

    form->getCodeBtn()->click();
    EXPECT_TRUE(waitForToast("请输入手机号"));
    EXPECT_TRUE(red(form->phoneContentView()));
    EXPECT_TRUE(requested({"/api/verifySmsCode/getSmsCode"}).isEmpty());

    Toast::shared().hide();
    // Called directly in place of a click on the country button; the menu then needs 0.3 s to
    // finish opening before the picture is taken.
    form->countryCodeBtnClicked();
    ASSERT_NE(form->filterMenu()->window(), nullptr);
    Scheduler::shared().advance(0.3);
    screenshot("login-phone-country-menu");
    // Index 2 is the United Kingdom. The label shows "+44", while countryCode() and the requests
    // carry "44" without the plus sign.
    form->filterMenu()->selectItem(2, true);
    EXPECT_EQ(form->countryTextField()->text(), "+44");
    EXPECT_EQ(form->countryCode(), "44");

    const QString mobile = "7700900123";
    QTest::keyClicks(form->phoneTextField(), mobile);
    EXPECT_FALSE(red(form->phoneContentView()));

    // A refused request says why; the button stays ready and nothing counts down.
    service->control("fault", {{"path", "/api/verifySmsCode/getSmsCode"}, {"code", 1001}, {"msg", "Too many codes"}, {"times", 1}});
    form->getCodeBtn()->click();
    ASSERT_TRUE(waitForToast("Too many codes"));
    // A countdown started by mistake would have changed the title within these 2 s.
    Scheduler::shared().advance(2);
    EXPECT_EQ(form->getCodeBtn()->title(), "获取验证码");
    EXPECT_TRUE(form->getCodeBtn()->isEnabled());
    EXPECT_FALSE(form->getCodeBtn()->layerBackgroundColor().isValid()) << "no countdown ran";
    Toast::shared().hide();

    form->getCodeBtn()->click();
    ASSERT_TRUE(waitForToast("验证码发送成功"));
    EXPECT_EQ(lastRequestTo("/api/verifySmsCode/getSmsCode").value("json").toObject(),
              QJsonObject({{"mobile", mobile}, {"bizType", 0}, {"countryCode", "44"}}));

    // Each advance is added to the ones before: 0, 1, 59 and 60 s give "60s", "59s", "1s" and the
    // ready title.
    struct Tick {
        double advance;
        QString title;
        bool enabled;
    };
    Button* button = form->getCodeBtn();
    for (const Tick& t : {Tick{0, "60s", false}, Tick{1, "59s", false}, Tick{58, "1s", false},
                          Tick{1, "获取验证码", true}}) {
        Scheduler::shared().advance(t.advance);
        EXPECT_EQ(button->title(), t.title);
        EXPECT_EQ(button->isEnabled(), t.enabled);
    }
    // The fill was unset before the first countdown and is set to white at its end, so the button
    // does not return to its exact first look.
    EXPECT_EQ(button->layerBackgroundColor(), QColor("#FFFFFF"));
    EXPECT_EQ(button->borderColor(), QColor("#4D58FE"));

    // The reset form counts down on its own and asks with bizType 1.
    screen->forgotBtnClicked();
    EXPECT_EQ(screen->forgotBtn()->title(), "返回登录");
    screen->forgotPasswordView()->phoneTextField()->setText(mobile);
    screen->forgotPasswordView()->getCodeBtn()->click();
    ASSERT_TRUE(waitForRequests("/api/verifySmsCode/getSmsCode", 2));
    // Disabled means that the reset form's own countdown has begun; the SMS form's button, checked
    // below, must stay ready meanwhile.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->forgotPasswordView()->getCodeBtn()->isEnabled(); }));
    EXPECT_EQ(lastRequestTo("/api/verifySmsCode/getSmsCode").value("json").toObject().value("bizType").toInt(), 1);
    EXPECT_TRUE(button->isEnabled());
    screen->forgotBtnClicked();
    EXPECT_EQ(screen->forgotBtn()->title(), "忘记密码");

    // Read only now, after both forms have asked for a code for the same number, so it is the one
    // the service holds at the time of the sign-in.
    const QString code = smsCode(mobile);
    form->codeTextField()->setText(code);
    agree(screen);
    screen->loginBtn()->click();
    ASSERT_TRUE(waitForToast(LoginView::signedInMessage));
    EXPECT_TRUE(hasToken());
    // The number is kept for the next time: the forms are filled from this key when a screen is
    // built, as the next test shows.
    EXPECT_EQ(UserDefaults::standard().string("mobile"), mobile);
    EXPECT_EQ(lastRequestTo("/api/verifySmsCode/verifySmsCode").value("json").toObject(),
              QJsonObject({{"mobile", mobile}, {"smsCode", code}, {"countryCode", "44"}}));
    EXPECT_TRUE(console.filter("tk-").isEmpty()) << "the printed result holds no token";
}

TEST_F(LoginViewTest, ResetFormSendsWhateverTabIsShown) {
    // All three values are stored before the screen is built, because the forms take their first
    // texts from them.
    UserDefaults::standard().setString("mobile", "5550100");
    UserDefaults::standard().setString("countryCode", "1");
    UserDefaults::standard().setString("uid", "10001");
    // Without countries the menu is empty, but the label must still show the stored code.
    setCountries({});
    LoginView* screen = makeScreen();
    EXPECT_EQ(screen->idLoginView()->phoneTextField()->text(), "10001");
    EXPECT_EQ(screen->passwordView()->phoneTextField()->text(), "5550100");
    EXPECT_EQ(screen->passwordView()->countryTextField()->text(), "+1");
    EXPECT_TRUE(screen->passwordView()->filterMenu()->items.isEmpty());
    ForgotPasswordView* reset = screen->forgotPasswordView();
    EXPECT_EQ(reset->phoneTextField()->text(), "5550100");
    // Leaves the ID tab selected under the reset form, so the login button has two forms it could
    // send. The open reset form must win.
    screen->idBtn()->click();
    screen->forgotBtnClicked();
    reset->getCodeBtn()->click();
    ASSERT_TRUE(waitForToast("验证码发送成功"));
    reset->codeTextField()->setText(smsCode("5550100"));
    reset->passwordTextField()->setText("fresh password");
    agree(screen);
    screen->loginBtn()->click();
    ASSERT_TRUE(waitForToast(LoginView::signedInMessage));
    // No request to the ordinary login address proves that the ID form underneath was not sent as
    // well.
    EXPECT_TRUE(requested({"/api/base/login"}).isEmpty());
    EXPECT_EQ(lastRequestTo("/api/verifySmsCode/forgetPassword").value("json").toObject().value("newPassword"),
              "fresh password");
    EXPECT_TRUE(hasToken());
    EXPECT_EQ(AuthManager::shared().userModel()->user->uid, "10001");
}

// "登录成功" only after a session was stored; a reply without one says it failed and keeps
// everything as it was.
TEST_F(LoginViewTest, ReplyWithoutASessionIsNoSignIn) {
    // The form is filled in and the agreement ticked once, ahead of the cases: a failed sign-in
    // has to leave both as they are, so that each case needs no more than another press of the
    // button.
    LoginView* screen = makeScreen();
    screen->passwordBtn()->click();
    screen->passwordView()->phoneTextField()->setText("5550100");
    screen->passwordView()->codeTextField()->setText("demo-password");
    agree(screen);
    struct Case {
        const char* name;
        QJsonObject fault;
    };
    // The first two replies look like a success but hold no token; the third is an ordinary
    // refusal with its own text.
    for (const Case& c : {Case{"no data", {{"omitData", true}}}, Case{"no token", {{"data", QJsonObject{{"user",
                                                                    QJsonObject{{"uid", "10001"}}}}}}},
                          Case{"service error", {{"code", 1003}, {"msg", "密码错误"}}}}) {
        SCOPED_TRACE(c.name);
        // Two cases in a row expect the same message, so the old toast must be gone before the
        // next wait.
        Toast::shared().hide();
        QJsonObject fault = c.fault;
        fault["path"] = "/api/base/login";
        fault["times"] = 1;
        service->control("fault", fault);
        screen->loginBtn()->click();
        // The service's own text is shown if the case has one; otherwise the page's fixed message
        // for a missing session is expected.
        const QString expected = c.fault.contains("msg") ? c.fault["msg"].toString() : LoginView::noSessionMessage;
        ASSERT_TRUE(waitForToast(expected));
        EXPECT_FALSE(hasToken());
        EXPECT_FALSE(UserDefaults::standard().contains(AuthManager::userInfoKey));
        EXPECT_EQ(screen->passwordView()->codeTextField()->text(), "demo-password");
    }
    // The last fault was good for one reply and is used up. The same input now signs in, so the
    // failures above came from the replies and not from the form.
    Toast::shared().hide();
    screen->loginBtn()->click();
    ASSERT_TRUE(waitForToast(LoginView::signedInMessage));
    EXPECT_TRUE(hasToken());
    // No country was chosen or stored here, so the form's starting code 86 is sent.
    EXPECT_EQ(lastRequestTo("/api/base/login").value("json").toObject(),
              QJsonObject({{"username", "5550100"}, {"password", "demo-password"}, {"loginType", 1},
                           {"countryCode", "86"}}));
}

TEST_F(LoginViewTest, Screenshots) {
    // Filled before the screen is built, since the menus take their entries from this list.
    setCountries({{"86", "China"}, {"1", "United States"}});
    LoginView* screen = makeScreen();
    EXPECT_EQ(screen->versionTextField()->text(), "v" + NetworkConfig::appVersion() + "-test");
    EXPECT_EQ(screen->contentView()->size(), QSize(365, 538));
    EXPECT_EQ(screen->logoImageView()->imageName(), "loginLogo");
    EXPECT_EQ(screen->betaImageView()->imageName(), "loginLogo_beta");
    screenshot("login-phone-sms-code");
    screen->codeView()->phoneTextField()->setText("13800000000");
    screen->codeView()->getCodeBtn()->click();
    ASSERT_TRUE(waitForToast("验证码发送成功"));
    // Three seconds into the countdown the button reads "57s"; the toast is then hidden so that it
    // does not cover the picture.
    Scheduler::shared().advance(3);
    Toast::shared().hide();
    screenshot("login-phone-sms-code-countdown");
    screen->passwordBtn()->click();
    Scheduler::shared().advance(0.3);
    // Pressed with the password form still empty, so the picture shows its boxes marked.
    screen->loginBtn()->click();
    screenshot("login-phone-password-marked");
    screen->idBtn()->click();
    Scheduler::shared().advance(0.3);
    screen->idLoginView()->phoneTextField()->setText("10001");
    screen->idLoginView()->codeTextField()->setText("secret");
    // Both fields are filled but the agreement was not ticked, so the press brings up the tip and
    // sends nothing.
    screen->loginBtn()->click();
    screenshot("login-phone-user-id-tip");
    screen->forgotBtnClicked();
    screenshot("login-phone-password-reset");
}
