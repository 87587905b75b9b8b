/*
 * Extends the code form's rows with an intro line and a password box, and widens its check and
 * reset to that box. Each override calls the base version for the rows it inherits.
 */
#include "ForgotPasswordView.h"

#include "Anchors.h"
#include "Fonts.h"
#include "LoginInput.h"

void ForgotPasswordView::setupUI() {
    desTextField_ =
        LoginInput::makeLabel("输入你的注册手机号，输入收到的验证码，我们将为你进行密码重置", Font::regular(10), "#94919E");
    addSubview(desTextField_);
    // Needed before the layout below, which anchors to the phone and code rows.
    makeCodeRows();
    passwordContentView_ = LoginInput::makeContentView();
    // Hidden like every password field: a new password on screen is as exposed as an old one.
    passwordTextField_ = LoginInput::makeField("输入密码", true);
    passwordImageView_ = LoginInput::addIconAndField(passwordContentView_, "login_password_icon", passwordTextField_);
    addSubview(passwordContentView_);
    Anchors(desTextField_).leading().trailing().top(nullptr, 10);
    Anchors(phoneContentView()).leading().trailing().top(bottomOf(desTextField_), 5).height(44);
    Anchors(passwordContentView_).leading().trailing().top(bottomOf(codeContentView()), 27).height(44);
    LoginInput::clearErrorOnTyping(passwordTextField_, passwordContentView_);
    setupCountryCode();
}

bool ForgotPasswordView::checkInput() {
    const bool rows = SmsCodeForm::checkInput();
    // The row check has already run and the password check stands left of &&, so each box gets
    // marked; with the operands swapped, a failed row would skip the password box.
    return LoginInput::check(passwordContentView_, passwordTextField_->text()) && rows;
}

void ForgotPasswordView::resetInputStyle() {
    SmsCodeForm::resetInputStyle();
    LoginInput::setErrorLook(passwordContentView_, false);
}
