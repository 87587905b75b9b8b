/*
 * Builds the phone box, the country menu and the second box, and keeps the chosen country code in
 * step with its label. makeRows has to run first, since setupCountryCode writes to the label and
 * the menu made there. A tap on the country button opens the menu, and picking an entry ends in
 * selectCountry, which sets the code that countryCode() hands out.
 */
#include "PhoneSignInForm.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "LoginInput.h"
#include "UserDefaults.h"

#include <QPointer>

QColor CountryCodeConfig::backgroundColor() const { return hexColor("#F2F4F7"); }
QFont CountryCodeConfig::itemFont() const { return Font::regular(13); }
QColor CountryCodeConfig::hoverColor() const { return hexColor("#FFFFFF"); }
QColor CountryCodeConfig::textColor() const { return hexColor("#3D3F52"); }

void PhoneSignInForm::makeRows(const QString& codeIcon, const QString& codePlaceholder, bool secureCode) {
    filterMenu_ = new Menu(std::nullopt, {}, std::make_shared<CountryCodeConfig>(), this);
    phoneContentView_ = LoginInput::makeContentView();
    countryCodeView_ = LoginInput::makeContentView("#FFFFFF");
    countryCodeBtn_ = new Button;
    countryCodeBtn_->setImage(Image::named("login_country_icon"));
    countryTextField_ = LoginInput::makeLabel(QString(), Font::regular(12), "#94919E");
    phoneTextField_ = LoginInput::makeField("输入注册手机号码");
    phoneTextField_->setText(LoginInput::storedText("mobile"));
    codeContentView_ = LoginInput::makeContentView();
    codeTextField_ = LoginInput::makeField(codePlaceholder, secureCode);

    phoneContentView_->addSubviews({countryCodeView_, phoneTextField_});
    countryCodeView_->addSubviews({countryCodeBtn_, countryTextField_});
    codeImageView_ = LoginInput::addIconAndField(codeContentView_, codeIcon, codeTextField_);
    Anchors(countryCodeView_).leading().centerY().size(70, 44);
    Anchors(countryCodeBtn_).trailing(nullptr, -4).centerY().size(26, 26);
    Anchors(countryTextField_).trailing(leadingOf(countryCodeBtn_)).centerY();
    Anchors(phoneTextField_).leading(trailingOf(countryCodeView_), 10).trailing(nullptr, -8).centerY();

    LoginInput::clearErrorOnTyping(phoneTextField_, phoneContentView_);
    LoginInput::clearErrorOnTyping(codeTextField_, codeContentView_);
    countryCodeBtn_->onTap(disposeBag(), [this] { countryCodeBtnClicked(); });
}

// Run it once per form: the entries are appended to the menu, so a second call would list the
// countries twice.
void PhoneSignInForm::setupCountryCode() {
    countryCode_ = UserDefaults::standard().string("countryCode").value_or("86");
    countryTextField_->setText("+" + countryCode_);
    for (const auto& entry : AuthManager::shared().CountryCodeData) {
        const std::optional<QString> code = entry->countryCode;
        // An entry named X with code 44 reads "X（+44）"; a missing name or code leaves its place
        // blank.
        const QString title = entry->name.value_or(QString()) + "（+" + code.value_or(QString()) + "）";
        QPointer<PhoneSignInForm> self(this);
        const MenuItem item(title, Image(), nullptr, true, [self, code] {
            if (self)
                self->selectCountry(code);
        });
        filterMenu_->items.append(item);
        // A missing code matches nothing here. When several entries share the current code, the
        // last of them ends up selected.
        if (code == countryCode_)
            filterMenu_->selectedId = item.id;
    }
}

void PhoneSignInForm::countryCodeBtnClicked() { filterMenu_->show(phoneContentView_, true); }

void PhoneSignInForm::selectCountry(const std::optional<QString>& code) {
    // An entry without a code keeps the current choice.
    if (!code)
        return;
    countryCode_ = *code;
    countryTextField_->setText("+" + countryCode_);
}

bool PhoneSignInForm::checkInput() {
    // Both checks run before their results are joined; in a single && expression an empty phone
    // would leave an empty code box unmarked.
    const bool phone = LoginInput::check(phoneContentView_, phoneTextField_->text());
    const bool code = LoginInput::check(codeContentView_, codeTextField_->text());
    return phone && code;
}

void PhoneSignInForm::resetInputStyle() {
    LoginInput::setErrorLook(phoneContentView_, false);
    LoginInput::setErrorLook(codeContentView_, false);
}
