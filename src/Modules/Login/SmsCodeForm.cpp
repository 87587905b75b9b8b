/*
 * Adds a code button to the phone form and runs its cycle: a tap checks that a phone number is
 * present and posts the request, and a successful reply starts the countdown. countDownTick keeps
 * the button disabled and countDownFinished frees it again. makeCodeRows must run before any of
 * this, as it creates the button.
 */
#include "SmsCodeForm.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "LoginInput.h"
#include "Toast.h"

#include <QPointer>

namespace {
const QString accent = "#4D58FE";
}

void SmsCodeForm::makeCodeRows() {
    makeRows("login_code_icon", "输入验证码", false);
    getCodeBtn_ = new Button;
    getCodeBtn_->setStyledTitle(hexColor(accent), Font::regular(13), "获取验证码");
    getCodeBtn_->setBorderWidth(1);
    getCodeBtn_->setBorderColor(hexColor(accent));
    getCodeBtn_->setCornerRadius(7);
    addSubviews({phoneContentView(), codeContentView(), getCodeBtn_});
    Anchors(codeContentView()).leading().top(bottomOf(phoneContentView()), 27).trailing(leadingOf(getCodeBtn_), -20)
        .height(44);
    Anchors(getCodeBtn_).trailing().centerY(codeContentView()).size(104, 44);
    getCodeBtn_->onTap(disposeBag(), [this] { getCodeBtnClicked(); });
}

void SmsCodeForm::getCodeBtnClicked() {
    // Only the phone is tested here, because the code is what the user is asking for.
    if (phoneTextField()->text().isEmpty()) {
        LoginInput::setErrorLook(phoneContentView(), true);
        Toast::show("请输入手机号");
        return;
    }
    requestSmsCode();
}

void SmsCodeForm::requestSmsCode() {
    const QJsonObject body{{"mobile", phoneTextField()->text()}, {"bizType", bizType_}, {"countryCode", countryCode()}};
    // The reply may arrive after the form is gone: the toast is still shown, but no countdown
    // starts.
    QPointer<SmsCodeForm> self(this);
    LoginInput::post(
        "/api/verifySmsCode/getSmsCode", body,
        [self](const NetResult&) {
            Toast::show("验证码发送成功");
            if (self)
                self->startCountDown();
        },
        [](const NetError& error) { Toast::show(error.message); });
}

// The full count at once, then one tick a second down to 0, which ends the countdown.
// A newer countdown replaces a running one.
void SmsCodeForm::startCountDown() {
    Scheduler::shared().cancel(countDown_);
    countDownTick(countDownSeconds);
    // The count is shared so that it lives on between ticks: 60 is shown at once, the first tick
    // shows 59 and the sixtieth reaches 0.
    auto remaining = std::make_shared<int>(countDownSeconds);
    countDown_ = Scheduler::shared().every(1, disposeBag(), [this, remaining] {
        countDownTick(--*remaining);
        // countDownTick has just disabled the button for 0 as well, so countDownFinished has to
        // come after it.
        if (*remaining <= 0) {
            Scheduler::shared().cancel(countDown_);
            countDown_ = 0;
            countDownFinished();
        }
    });
}

void SmsCodeForm::countDownTick(int remaining) {
    getCodeBtn_->setStyledTitle(hexColor(accent), Font::regular(13), QString::number(remaining) + "s");
    getCodeBtn_->setBorderColor(hexColor("#E9E9EB"));
    getCodeBtn_->setEnabled(false);
    getCodeBtn_->setLayerBackgroundColor(hexColor("#F2F4F7"));
}

void SmsCodeForm::countDownFinished() {
    getCodeBtn_->setStyledTitle(hexColor(accent), Font::regular(13), "获取验证码");
    getCodeBtn_->setBorderColor(hexColor(accent));
    getCodeBtn_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    getCodeBtn_->setEnabled(true);
}
