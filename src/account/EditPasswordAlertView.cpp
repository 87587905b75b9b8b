/*
 * Runs the password dialog as two steps that share one frame and one commit button. currType_
 * decides what a tap on that button means: at 0 it verifies the SMS code, and success moves on to
 * 1, where the two password fields are checked, compared and saved. The stored phone number feeds
 * both the code request and the final save. AccountForm does the sending and the field checks,
 * while this class keeps the order of the steps.
 */
#include "EditPasswordAlertView.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "Toast.h"

#include <QPointer>

namespace {
// False as well when no model or user is stored, so the dialog then offers to set a password
// rather than change one.
bool hasPassword() {
    const auto model = AuthManager::shared().userModel();
    return model && model->user && model->user->hasPassword == 1;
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
    desBottomTextField_->setAttributedText(AccountForm::maskedPhoneLine());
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
    // Both steps occupy the same 390 by 130 area below the subtitle, so moving on is just a change
    // of visibility.
    for (View* step : {codeContentView_, passWordContentView_})
        Anchors(step).leading().top(bottomOf(desTextField), 10).size(390, 130);
    Anchors(phoneContentView_).leading(nullptr, 34).top().size(215, 35);
    Anchors(getCodeBtn_).leading(trailingOf(phoneContentView_), 14).centerY(phoneContentView_).size(94, 35);
    Anchors(desBottomTextField_).leading(nullptr, 34).top(bottomOf(phoneContentView_), 12);
    Anchors(passWordContentView1_).leading(nullptr, 34).top().size(322, 35);
    Anchors(passWordContentView2_).leading(nullptr, 34).top(bottomOf(passWordContentView1_), 20).size(322, 35);
    Anchors(commitBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(65, 34);
    passWordContentView_->hide();

    // Needs getCodeBtn_ to exist, and must itself exist before a tap reaches getCode, which passes
    // it on.
    countDown_ = std::make_unique<CodeCountDown>(getCodeBtn_, QString::fromUtf8("获取验证码"), disposeBag());
    AccountForm::clearErrorOnTyping(phoneTextField_, phoneContentView_);
    AccountForm::clearErrorOnTyping(passWordTextField1_, passWordContentView1_);
    AccountForm::clearErrorOnTyping(passWordTextField2_, passWordContentView2_);
    getCodeBtn_->onTap(disposeBag(), [this] { getCode(); });
    commitBtn_->onTap(disposeBag(), [this] { commitClicked(); });
}

// Moves one way: type 1 swaps the panels and retitles the button, while any other value is
// recorded without restoring the first step.
void EditPasswordAlertView::setCurrType(int type) {
    currType_ = type;
    if (type != 1)
        return;
    codeContentView_->hide();
    passWordContentView_->show();
    commitBtn_->setStyledTitle(Qt::white, Font::regular(13), QString::fromUtf8("保存"));
}

// Does nothing when there is no stored phone number to send to.
void EditPasswordAlertView::getCode() {
    if (const auto phone = AccountForm::storedPhone())
        AccountForm::sendSmsCode(*phone, this, countDown_.get());
}

void EditPasswordAlertView::commitClicked() {
    if (currType_ == 0)
        verifyCode();
    else
        confirmPasswords();
}

void EditPasswordAlertView::verifyCode() {
    AccountForm::verifyStoredPhone(phoneContentView_, phoneTextField_, this, [this] { setCurrType(1); });
}

void EditPasswordAlertView::confirmPasswords() {
    // Both results are taken before the test, so a bad first field does not keep the second from
    // being checked too.
    const bool first = AccountForm::check(passWordContentView1_, passWordTextField1_);
    const bool second = AccountForm::check(passWordContentView2_, passWordTextField2_);
    if (!first || !second)
        return;
    if (passWordTextField1_->text() != passWordTextField2_->text())
        return Toast::show(QString::fromUtf8("两次密码不一致"));
    savePassword();
}

// Relies on confirmPasswords having compared the fields, and sends the first. The body starts as
// the stored phone data and gains the password.
void EditPasswordAlertView::savePassword() {
    auto body = AccountForm::storedPhone();
    if (!body)
        return;
    body->insert("password", passWordTextField1_->text());
    QPointer<EditPasswordAlertView> self(this);
    AccountForm::send(RequestType::Put, "/api/user/setSelfInfo", *body, [self](const NetResult&) {
        // The message is chosen before the next line sets the flag to 1; the other way round, a
        // first password would be reported as a change.
        Toast::show(hasPassword() ? QString::fromUtf8("修改成功") : QString::fromUtf8("设置成功"));
        AccountForm::storeUserThenClose(self, [](UserInfoModel& user) { user.hasPassword = 1; });
    });
}
