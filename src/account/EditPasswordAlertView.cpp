#include "EditPasswordAlertView.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "TextHelpers.h"
#include "Toast.h"

#include <QPointer>

namespace {
std::shared_ptr<UserInfoModel> storedUser() {
    const auto model = AuthManager::shared().userModel();
    return model ? model->user : nullptr;
}
bool hasPassword() {
    const auto user = storedUser();
    return user && user->hasPassword == 1;
}
// The stored number and its country code, or nothing when either is missing.
std::optional<QJsonObject> storedPhone() {
    const auto user = storedUser();
    if (!user || !user->mobile || !user->countryCode)
        return std::nullopt;
    return QJsonObject{{"mobile", *user->mobile}, {"countryCode", *user->countryCode}};
}
AttributedString maskedPhoneLine() {
    const auto user = storedUser();
    if (!user || !user->mobile || !user->countryCode)
        return AttributedString();
    const QString mobile = *user->mobile;
    const QString middle = "+(" + *user->countryCode + ")" + mobile.left(3) + "****" + mobile.right(4);
    const QString text = QString::fromUtf8("为保护账号安全，使用") + middle + QString::fromUtf8("验证身份");
    AttributedString line(text, textAttributes(hexColor("#3D3F52"), Font::regular(10)));
    line.addAttributes(textAttributes(hexColor("#4D58FE"), Font::regular(10)), text.indexOf(middle), middle.size());
    return line;
}
}  // namespace

void EditPasswordAlertView::setupContent() {
    Anchors(contentView()).center().size(390, 302);
    titleTextField_ = AccountForm::addTitle(this, hasPassword() ? QString::fromUtf8("修改密码") : QString::fromUtf8("设置密码"));
    AccountForm::addCloseButton(this);
    auto* desTextField = AccountForm::makeLabel(QString::fromUtf8("Zorvane账号同步更新"), Font::regular(10), "#7D8592");
    codeContentView_ = make<BaseView>();
    phoneContentView_ = AccountForm::makeBox();
    phoneTextField_ = AccountForm::addField(phoneContentView_, QString::fromUtf8("输入验证码"));
    getCodeBtn_ = AccountForm::makeOutlinedButton(QString::fromUtf8("获取验证码"), 12);
    desBottomTextField_ = new Label;
    desBottomTextField_->setFont(Font::regular(12));
    desBottomTextField_->setAttributedText(maskedPhoneLine());
    passWordContentView_ = make<BaseView>();
    passWordContentView1_ = AccountForm::makeBox();
    passWordTextField1_ = AccountForm::addField(passWordContentView1_, QString::fromUtf8("请输入新密码"), true);
    passWordContentView2_ = AccountForm::makeBox();
    passWordTextField2_ = AccountForm::addField(passWordContentView2_, QString::fromUtf8("请确认密码"), true);
    commitBtn_ = AccountForm::makeFilledButton(QString::fromUtf8("下一步"));

    contentView()->addSubviews({desTextField, codeContentView_, passWordContentView_, commitBtn_});
    codeContentView_->addSubviews({phoneContentView_, getCodeBtn_, desBottomTextField_});
    passWordContentView_->addSubviews({passWordContentView1_, passWordContentView2_});
    Anchors(desTextField).leading(nullptr, 34).top(bottomOf(titleTextField_), 20);
    for (View* step : {codeContentView_, passWordContentView_})
        Anchors(step).leading().top(bottomOf(desTextField), 10).size(390, 130);
    Anchors(phoneContentView_).leading(nullptr, 34).top().size(215, 35);
    Anchors(getCodeBtn_).leading(trailingOf(phoneContentView_), 14).centerY(phoneContentView_).size(94, 35);
    Anchors(desBottomTextField_).leading(nullptr, 34).top(bottomOf(phoneContentView_), 12);
    Anchors(passWordContentView1_).leading(nullptr, 34).top().size(322, 35);
    Anchors(passWordContentView2_).leading(nullptr, 34).top(bottomOf(passWordContentView1_), 20).size(322, 35);
    Anchors(commitBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(65, 34);
    passWordContentView_->hide();

    countDown_ = std::make_unique<CodeCountDown>(getCodeBtn_, QString::fromUtf8("获取验证码"), disposeBag());
    AccountForm::clearErrorOnTyping(phoneTextField_, phoneContentView_);
    AccountForm::clearErrorOnTyping(passWordTextField1_, passWordContentView1_);
    AccountForm::clearErrorOnTyping(passWordTextField2_, passWordContentView2_);
    getCodeBtn_->onTap(disposeBag(), [this] { getCode(); });
    commitBtn_->onTap(disposeBag(), [this] { commitClicked(); });
}

void EditPasswordAlertView::setCurrType(int type) {
    currType_ = type;
    if (type != 1)
        return;
    codeContentView_->hide();
    passWordContentView_->show();
    commitBtn_->setStyledTitle(Qt::white, Font::regular(13), QString::fromUtf8("保存"));
}

void EditPasswordAlertView::getCode() {
    auto body = storedPhone();
    if (!body)
        return;
    body->insert("bizType", 2);
    QPointer<EditPasswordAlertView> self(this);
    AccountForm::send(RequestType::Post, "/api/verifySmsCode/getSmsCode", *body, [self](const NetResult&) {
        Toast::show(QString::fromUtf8("验证码发送成功"));
        if (self)
            self->countDown_->start();
    });
}

void EditPasswordAlertView::commitClicked() {
    if (currType_ == 0)
        verifyCode();
    else
        confirmPasswords();
}

void EditPasswordAlertView::verifyCode() {
    auto body = storedPhone();
    if (!body || !AccountForm::check(phoneContentView_, phoneTextField_))
        return;
    body->insert("smsCode", phoneTextField_->text());
    QPointer<EditPasswordAlertView> self(this);
    AccountForm::send(RequestType::Post, "/api/verifySmsCode/verify", *body, [self](const NetResult&) {
        if (self)
            self->setCurrType(1);
    });
}

void EditPasswordAlertView::confirmPasswords() {
    const bool first = AccountForm::check(passWordContentView1_, passWordTextField1_);
    const bool second = AccountForm::check(passWordContentView2_, passWordTextField2_);
    if (!first || !second)
        return;
    if (passWordTextField1_->text() != passWordTextField2_->text())
        return Toast::show(QString::fromUtf8("两次密码不一致"));
    savePassword();
}

void EditPasswordAlertView::savePassword() {
    auto body = storedPhone();
    if (!body)
        return;
    body->insert("password", passWordTextField1_->text());
    QPointer<EditPasswordAlertView> self(this);
    AccountForm::send(RequestType::Put, "/api/user/setSelfInfo", *body, [self](const NetResult&) {
        Toast::show(hasPassword() ? QString::fromUtf8("修改成功") : QString::fromUtf8("设置成功"));
        auto model = AuthManager::shared().userModel();
        if (!model)
            return;
        if (model->user)
            model->user->hasPassword = 1;
        AuthManager::shared().setUserModel(model);
        if (!self)
            return;
        if (self->clickReloadClosure)
            self->clickReloadClosure();
        self->dismiss();
    });
}
