/*
 * Holds two pages in the same place and shows one at a time: the sign-in choices and the e-mail
 * code entry. Each page reports clicks through a closure, and the controller turns them into a
 * browser page, a request or a page switch. The e-mail address stays in the first page's field and
 * is read again when the code is verified, so that page is hidden, not destroyed. Replies reach
 * the controller through a QPointer, since it may be gone by then.
 */
#include "LoginController.h"

#include "Anchors.h"
#include "AppConfig.h"
#include "BrowserSignIn.h"
#include "Colors.h"
#include "Fonts.h"
#include "LoginInput.h"
#include "MicrophoneAuthorization.h"
#include "NetworkConfig.h"
#include "NetworkLoggerPlugin.h"
#include "SignInReply.h"
#include "Toast.h"

#include <QPointer>

// Version 1.2.0 gives "v1.2.0", or "v1.2.0-test" in the test environment; an unknown version gives
// an empty label instead of a lone "v".
QString LoginController::versionText() {
    const QString version = NetworkConfig::appVersion();
    if (version.isEmpty())
        return QString();
    return "v" + version + (currentEnvironment() == Environment::test ? "-test" : "");
}

void LoginController::setupUI() {
    View* root = baseView();
    root->setLayerBackgroundColor(hexColor("#FFE700"));

    versionTextField_ = LoginInput::makeLabel(versionText(), Font::regular(12), "#94919E");
    bgImageView_ = new ImageView;
    bgImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    bgImageView_->setImageNamed("loginBg");
    loginView_ = make<VoiceLoginView>();
    loginView_->clickTouchClosure = [this](VoiceLoginClickType type) { loginViewClicked(type); };
    magicCodeView_ = make<MagicCodeView>();
    magicCodeView_->clickTouchClosure = [this](MagicCodeClickType type) { magicCodeViewClicked(type); };
    // The casts give both entries one type, without which the braced list could not be deduced.
    for (BaseView* page : {static_cast<BaseView*>(loginView_), static_cast<BaseView*>(magicCodeView_)}) {
        page->setLayerBackgroundColor(hexColor("#FFFFFF"));
        page->setCornerRadius(26);
    }

    root->addSubviews({versionTextField_, bgImageView_, loginView_, magicCodeView_});
    // Both pages get the same anchors below, so one of them has to start hidden.
    magicCodeView_->hide();
    Anchors(versionTextField_).top(nullptr, 20).trailing(nullptr, -20);
    Anchors(bgImageView_).leading(nullptr, 42).centerY().size(463, 243);
    Anchors(loginView_).trailing(nullptr, -20).centerY().size(365, 538);
    Anchors(magicCodeView_).trailing(nullptr, -20).centerY().size(365, 538);

    checkMicrophoneAuthorization();
}

// The answer is only printed; sign-in goes on whatever the status is. The system is asked only
// while the user has not decided yet.
void LoginController::checkMicrophoneAuthorization() {
    using MicrophoneAuthorization::Status;
    switch (MicrophoneAuthorization::status()) {
    case Status::Authorized: Console::print("接受"); break;
    case Status::NotDetermined:
        MicrophoneAuthorization::request([](bool granted) { Console::print(granted ? "用户第一次接受" : "用户拒绝"); });
        break;
    case Status::Denied: Console::print("用户需要开启"); break;
    }
}

void LoginController::loginViewClicked(VoiceLoginClickType type) {
    switch (type) {
    case VoiceLoginClickType::ggLogin: openThirdPrepare(googlePath); break;
    case VoiceLoginClickType::discordLogin: openThirdPrepare(discordPath); break;
    case VoiceLoginClickType::getEmailCode: getEmailCode(loginView_->emailTextField()->text()); break;
    }
}

void LoginController::magicCodeViewClicked(MagicCodeClickType type) {
    switch (type) {
    case MagicCodeClickType::verifyTheCode: emailVerifyLogin(); break;
    case MagicCodeClickType::back:
        magicCodeView_->hide();
        loginView_->show();
        break;
    }
}

// A page that cannot be formed is not opened, silently; when no browser takes it, the user
// learns that the e-mail way remains.
void LoginController::openThirdPrepare(const QString& path) {
    const QUrl url(AppConfig::current().console + path);
    // The same test as in BrowserSignIn::open, made first so that a false from there means the
    // opener failed and the message about the browser fits.
    if (!url.isValid() || url.host().isEmpty())
        return;
    if (!BrowserSignIn::open(path))
        Toast::show(noBrowserMessage);
}

// The page changes only when the request succeeds; on an error the user stays on the first page
// with the message. The address is captured by value, so the code page gets the one the request
// was sent for.
void LoginController::getEmailCode(const QString& email) {
    QPointer<LoginController> self(this);
    LoginInput::post(
        "/api/userAuth/emailGetCode", {{"email", email}, {"bizType", 20}},
        [self, email](const NetResult&) {
            if (!self)
                return;
            self->loginView_->hide();
            self->magicCodeView_->show();
            self->magicCodeView_->resetCode(email);
        },
        [](const NetError& error) { Toast::show(error.message); });
}

// Pairs the typed code with the address in the hidden first page's field.
void LoginController::emailVerifyLogin() {
    const QJsonObject body{{"email", loginView_->emailTextField()->text()},
                           {"code", magicCodeView_->numTextField()->text()}};
    QPointer<LoginController> self(this);
    LoginInput::post(
        "/api/userAuth/emailVerifyLogin", body,
        [self](const NetResult& result) {
            // Of the outcomes of storing the reply, only a missing token is reported here.
            if (!self)
                return;
            // On success the router replaces this controller; nothing may touch it afterwards.
            if (SignInReply::store(result) == SignInReply::Outcome::noToken)
                Toast::show(noSessionMessage);
        },
        [](const NetError& error) { Toast::show(error.message); });
}
