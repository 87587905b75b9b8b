/*
 * Makes the rows first, then stacks them: 44 + 27 + 44 = 115 high, within LoginView's 150 for a
 * form.
 */
#include "LoginPassWordView.h"

#include "Anchors.h"

void LoginPassWordView::setupUI() {
    makeRows("login_password_icon", "输入密码", true);
    addSubviews({phoneContentView(), codeContentView()});
    Anchors(phoneContentView()).leading().top().trailing().height(44);
    Anchors(codeContentView()).leading().trailing().top(bottomOf(phoneContentView()), 27).height(44);
    setupCountryCode();
}
