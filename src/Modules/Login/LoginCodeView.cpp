/*
 * Places the account note 5 below the code row; the rows are made first because the anchors refer
 * to them.
 */
#include "LoginCodeView.h"

#include "Anchors.h"
#include "Fonts.h"
#include "LoginInput.h"

void LoginCodeView::setupUI() {
    makeCodeRows();
    desTextField_ = LoginInput::makeLabel("未注册的手机号码将自动创建账号", Font::regular(12), "#94919E");
    addSubview(desTextField_);
    Anchors(phoneContentView()).leading().top().trailing().height(44);
    Anchors(desTextField_).leading().top(bottomOf(codeContentView()), 5);
    setupCountryCode();
}
