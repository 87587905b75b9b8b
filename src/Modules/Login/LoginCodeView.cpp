#include "LoginCodeView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

void LoginCodeView::setupUI() {
    makeCodeRows();
    desTextField_ = new Label("未注册的手机号码将自动创建账号");
    desTextField_->setFont(Font::regular(12));
    desTextField_->setTextColor(hexColor("#94919E"));
    addSubview(desTextField_);
    Anchors(phoneContentView()).leading().top().trailing().height(44);
    Anchors(desTextField_).leading().top(bottomOf(codeContentView()), 5);
    setupCountryCode();
}
