/*
 * Stacks two input boxes, wires each to drop its error look on typing, and checks both on request.
 * The members named phone hold the user ID and those named code hold the password.
 */
#include "IDLoginView.h"

#include "Anchors.h"
#include "LoginInput.h"

void IDLoginView::setupUI() {
    phoneContentView_ = LoginInput::makeContentView();
    phoneTextField_ = LoginInput::makeField("请输入用户ID");
    phoneTextField_->setText(LoginInput::storedText("uid"));
    phoneImageView_ = LoginInput::addIconAndField(phoneContentView_, "login_phone_icon", phoneTextField_);
    codeContentView_ = LoginInput::makeContentView();
    // The true flag hides the typed text, as for the other password fields.
    codeTextField_ = LoginInput::makeField("输入密码", true);
    codeImageView_ = LoginInput::addIconAndField(codeContentView_, "login_password_icon", codeTextField_);
    addSubviews({phoneContentView_, codeContentView_});
    Anchors(phoneContentView_).leading().top().trailing().height(44);
    Anchors(codeContentView_).leading().trailing().top(bottomOf(phoneContentView_), 27).height(44);
    LoginInput::clearErrorOnTyping(phoneTextField_, phoneContentView_);
    LoginInput::clearErrorOnTyping(codeTextField_, codeContentView_);
}

bool IDLoginView::checkInput() {
    // Both results are stored before they are combined; a direct && would leave the second box
    // unmarked when the first is empty.
    const bool id = LoginInput::check(phoneContentView_, phoneTextField_->text());
    const bool password = LoginInput::check(codeContentView_, codeTextField_->text());
    return id && password;
}
