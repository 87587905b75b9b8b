/*
 * Changes or binds the phone number in up to two steps. A user with a stored number first proves
 * it by SMS code; one without starts directly at the new number. The second step verifies the new
 * number with its own code and, on success, saves number, country code and SMS code to the user.
 * currType_ selects the visible panel and the meaning of the commit button, and currCode_ is the
 * country code that both new-number requests use. The two code buttons have separate countdowns,
 * so waiting on one does not involve the other.
 */
#include "EditPhoneAlertView.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "Toast.h"
#include "UserDefaults.h"

#include <QPointer>

QColor EditPhoneConfig::backgroundColor() const { return hexColor("#F2F4F7"); }
QFont EditPhoneConfig::itemFont() const { return Font::regular(13); }
QColor EditPhoneConfig::hoverColor() const { return hexColor("#FFFFFF"); }
QColor EditPhoneConfig::textColor() const { return hexColor("#3D3F52"); }

namespace {
const QString getCodeTitle = QString::fromUtf8("获取验证码");

// An empty number counts as none, the same as a missing model, user or field. The answer picks the
// title, the first step and the final message.
bool hasStoredMobile() {
    const auto model = AuthManager::shared().userModel();
    return model && model->user && !model->user->mobile.value_or(QString()).isEmpty();
}
}  // namespace

// Order matters: the title and subtitle come first because the panels are anchored below them, and
// both panels and the commit button must exist before setCurrType switches them.
void EditPhoneAlertView::setupContent() {
    filterMenu_ = new Menu(std::nullopt, {}, std::make_shared<EditPhoneConfig>(), this);
    Anchors(contentView()).center().size(390, 302);
    titleTextField_ = AccountForm::addTitle(this, hasStoredMobile() ? QString::fromUtf8("修改手机号") : QString::fromUtf8("绑定手机号"));
    closeBtn_ = AccountForm::addCloseButton(this);
    desTextField_ = AccountForm::makeLabel(QString::fromUtf8("Zorvane账号同步更新"), Font::regular(10), "#7D8592");
    commitBtn_ = AccountForm::makeFilledButton(QString::fromUtf8("下一步"));
    contentView()->addSubviews({desTextField_, commitBtn_});
    Anchors(desTextField_).leading(nullptr, 34).top(bottomOf(titleTextField_), 20);
    Anchors(commitBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(65, 34);

    setupCodeStep();
    setupMobileStep();
    setupCountryMenu();
    bindTextFields();
    // Without a stored number there is nothing to prove, so the dialog opens on the second step.
    setCurrType(hasStoredMobile() ? 0 : 1);
    commitBtn_->onTap(disposeBag(), [this] { commitClicked(); });
}

// Builds the panel for the stored number's code. It is left hidden, since setCurrType decides
// which panel shows.
void EditPhoneAlertView::setupCodeStep() {
    codeContentView_ = make<BaseView>();
    phoneContentView_ = AccountForm::makeBox();
    phoneTextField_ = AccountForm::addField(phoneContentView_, QString::fromUtf8("输入验证码"));
    getCodeBtn_ = AccountForm::makeOutlinedButton(getCodeTitle, 12);
    desBottomTextField_ = AccountForm::makeLabel(QString(), Font::regular(12), "#94919E");
    desBottomTextField_->setAttributedText(AccountForm::maskedPhoneLine());

    contentView()->addSubview(codeContentView_);
    codeContentView_->addSubviews({phoneContentView_, getCodeBtn_, desBottomTextField_});
    Anchors(codeContentView_).leading().top(bottomOf(desTextField_), 10).size(390, 130);
    Anchors(phoneContentView_).leading(nullptr, 34).top().size(215, 35);
    Anchors(getCodeBtn_).leading(trailingOf(phoneContentView_), 14).centerY(phoneContentView_).size(94, 35);
    Anchors(desBottomTextField_).leading(nullptr, 34).top(bottomOf(phoneContentView_), 12);
    codeContentView_->hide();
    countDown_ = std::make_unique<CodeCountDown>(getCodeBtn_, getCodeTitle, disposeBag());
    getCodeBtn_->onTap(disposeBag(), [this] { getCode(); });
}

// Builds the panel for the new number. Here passWordTextField_ holds the phone number and
// passWordCodeTextField_ the code sent to it, whatever their names suggest.
void EditPhoneAlertView::setupMobileStep() {
    mobileContentView_ = make<BaseView>();
    passWordContentView_ = AccountForm::makeBox();
    passWordCodeContentView_ = AccountForm::makeBox();
    countryCodeView_ = make<BaseView>();
    countryCodeView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    countryCodeView_->setCornerRadius(7);
    countryCodeView_->setBorderWidth(1);
    countryCodeView_->setBorderColor(hexColor("#E9E9EB"));
    countryCodeBtn_ = new Button;
    countryCodeBtn_->setImage(Image::named("login_country_icon"));
    countryTextField_ = AccountForm::makeLabel(QString(), Font::regular(12), "#94919E");
    // The number starts 10 right of the 70-point country box at the box's left edge.
    passWordTextField_ = AccountForm::addField(passWordContentView_, QString::fromUtf8("请输入手机号码"), false, 70 + 10);
    passWordCodeTextField_ = AccountForm::addField(passWordCodeContentView_, QString::fromUtf8("输入验证码"));
    getCodePassWordCodeBtn_ = AccountForm::makeOutlinedButton(getCodeTitle, 12);

    contentView()->addSubview(mobileContentView_);
    mobileContentView_->addSubviews({passWordContentView_, passWordCodeContentView_});
    passWordContentView_->addSubview(countryCodeView_);
    countryCodeView_->addSubviews({countryCodeBtn_, countryTextField_});
    passWordContentView_->addSubview(passWordTextField_);
    mobileContentView_->addSubview(getCodePassWordCodeBtn_);
    Anchors(mobileContentView_).leading().top(bottomOf(desTextField_), 10).size(390, 130);
    Anchors(passWordContentView_).leading(nullptr, 34).top().size(322, 35);
    Anchors(countryCodeView_).leading().centerY().size(70, 35);
    Anchors(countryCodeBtn_).trailing(nullptr, -4).centerY().size(26, 26);
    // The label ends where the icon begins and grows to the left. Of the 70-point box the icon and
    // its margin take 26 + 4 = 30, which leaves 40 for a text such as "+86".
    Anchors(countryTextField_).trailing(leadingOf(countryCodeBtn_)).centerY();
    Anchors(passWordCodeContentView_).leading(nullptr, 34).top(bottomOf(passWordContentView_), 20).size(215, 35);
    Anchors(getCodePassWordCodeBtn_).leading(trailingOf(passWordCodeContentView_), 14).centerY(passWordCodeContentView_)
        .size(94, 35);
    mobileContentView_->hide();
    newCountDown_ = std::make_unique<CodeCountDown>(getCodePassWordCodeBtn_, getCodeTitle, disposeBag());
    getCodePassWordCodeBtn_->onTap(disposeBag(), [this] { getNewCode(); });
    countryCodeBtn_->onTap(disposeBag(), [this] { showCountryMenu(); });
}

// Fills the menu from the country list and preselects the current code, which is the saved
// "countryCode" or "86" when none is saved.
void EditPhoneAlertView::setupCountryMenu() {
    currCode_ = UserDefaults::standard().string("countryCode").value_or("86");
    countryTextField_->setText("+" + currCode_);
    for (const auto& entry : AuthManager::shared().CountryCodeData) {
        const std::optional<QString> code = entry->countryCode;
        // A name with code 86 reads "name（+86）". An entry without a code still gets a row with a
        // bare plus, but choosing it changes nothing because selectCountry returns early.
        const QString title = entry->name.value_or(QString()) + "（+" + code.value_or(QString()) + "）";
        QPointer<EditPhoneAlertView> self(this);
        const MenuItem item(title, Image(), nullptr, true, [self, code] {
            if (self)
                self->selectCountry(code);
        });
        filterMenu_->items.append(item);
        // A missing code never equals currCode_. Where several entries share the code, the last
        // one in the list ends up selected.
        if (code == currCode_)
            filterMenu_->selectedId = item.id;
    }
}

void EditPhoneAlertView::bindTextFields() {
    AccountForm::clearErrorOnTyping(phoneTextField_, phoneContentView_);
    AccountForm::clearErrorOnTyping(passWordTextField_, passWordContentView_);
    AccountForm::clearErrorOnTyping(passWordCodeTextField_, passWordCodeContentView_);
}

// Shows exactly one of the two panels: type 1 is the new number with a save button, any other
// value the stored number's code with a next button.
void EditPhoneAlertView::setCurrType(int type) {
    currType_ = type;
    codeContentView_->setVisible(type != 1);
    mobileContentView_->setVisible(type == 1);
    commitBtn_->setStyledTitle(Qt::white, Font::regular(13), type == 1 ? QString::fromUtf8("保存") : QString::fromUtf8("下一步"));
}

void EditPhoneAlertView::showCountryMenu() { filterMenu_->show(passWordContentView_, true); }

// Updates the code and its label together, so what is displayed is what getNewCode and the save
// will send.
void EditPhoneAlertView::selectCountry(const std::optional<QString>& code) {
    if (!code)
        return;
    currCode_ = *code;
    countryTextField_->setText("+" + currCode_);
}

// Sends to the stored number, and does nothing when there is none.
void EditPhoneAlertView::getCode() {
    if (const auto phone = AccountForm::storedPhone())
        AccountForm::sendSmsCode(*phone, this, countDown_.get(), countDownSeconds);
}

// Unlike getCode, this takes the number from the field and the country from the menu, because the
// new number is not stored yet.
void EditPhoneAlertView::getNewCode() {
    AccountForm::sendSmsCode({{"mobile", passWordTextField_->text()}, {"countryCode", currCode_}}, this,
                             newCountDown_.get(), countDownNewSeconds);
}

void EditPhoneAlertView::commitClicked() {
    if (currType_ == 0)
        verifyCode();
    else
        verifyNewMobile();
}

// Success leads to the second step in the same dialog; nothing is saved at this point.
void EditPhoneAlertView::verifyCode() {
    AccountForm::verifyStoredPhone(phoneContentView_, phoneTextField_, this, [this] { setCurrType(1); });
}

void EditPhoneAlertView::verifyNewMobile() {
    // Both checks run before the test, so an invalid number does not keep the code field from
    // being checked.
    const bool mobile = AccountForm::check(passWordContentView_, passWordTextField_);
    const bool code = AccountForm::check(passWordCodeContentView_, passWordCodeTextField_);
    if (!mobile || !code)
        return;
    const QJsonObject body{{"mobile", passWordTextField_->text()},
                           {"countryCode", currCode_},
                           {"smsCode", passWordCodeTextField_->text()}};
    QPointer<EditPhoneAlertView> self(this);
    // The save depends on this reply: saveMobile is called from the success handler, and not at
    // all once the dialog has gone, since it reads the fields.
    AccountForm::send(RequestType::Post, "/api/verifySmsCode/verify", body, [self](const NetResult&) {
        if (self)
            self->saveMobile();
    });
}

// The number and code sent are the ones the service now holds, so the stored user takes them
// even when the dialog has closed before the reply.
void EditPhoneAlertView::saveMobile() {
    // Copies are taken before sending, so the stored user receives exactly what was sent even if
    // the fields are edited before the reply.
    const QString mobile = passWordTextField_->text();
    const QString countryCode = currCode_;
    const QJsonObject body{{"mobile", mobile}, {"countryCode", countryCode}, {"code", passWordCodeTextField_->text()}};
    QPointer<EditPhoneAlertView> self(this);
    AccountForm::send(RequestType::Put, "/api/user/setSelfInfo", body, [self, mobile, countryCode](const NetResult&) {
        // Asked before the stored user takes the new number; afterwards a first binding would look
        // like a change.
        Toast::show(hasStoredMobile() ? QString::fromUtf8("修改成功") : QString::fromUtf8("绑定成功"));
        AccountForm::storeUserThenClose(self, [&](UserInfoModel& user) {
            user.mobile = mobile;
            user.countryCode = countryCode;
        });
    });
}
