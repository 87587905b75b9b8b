#pragma once
// What the phone forms share: the phone box with its country-code part (a label "+code" and
// a button that opens the country menu) and the phone field, and a second box with an icon
// and a field below it. The chosen code starts from the stored "countryCode" (else "86")
// and is not stored.

#include "BaseView.h"
#include "Button.h"
#include "Configuration.h"
#include "ImageView.h"
#include "Label.h"
#include "Menu.h"
#include "Models.h"
#include "TextField.h"

// The style of the country menus.
class CountryCodeConfig : public MenuConfiguration {
public:
    QColor backgroundColor() const override;
    double cornerRadius() const override { return 7; }
    double verticalOffset() const override { return -40; }
    EdgeInsets contentInsets() const override { return {7, 4, 7, 0}; }
    std::optional<double> maxHeight() const override { return 320; }
    QFont itemFont() const override;
    double itemHeight() const override { return 40; }
    QColor hoverColor() const override;
    QColor textColor() const override;
    QColor hoverTextColor() const override { return textColor(); }
    QColor selectedColor() const override { return textColor(); }
    QColor checkmarkColor() const override { return textColor(); }
    std::optional<QColor> imageTintColor() const override { return textColor(); }
};

class PhoneSignInForm : public BaseView {
    Q_OBJECT
public:
    QString countryCode() const { return countryCode_; }
    Menu* filterMenu() const { return filterMenu_; }

    BaseView* phoneContentView() const { return phoneContentView_; }
    BaseView* countryCodeView() const { return countryCodeView_; }
    Button* countryCodeBtn() const { return countryCodeBtn_; }
    Label* countryTextField() const { return countryTextField_; }
    TextField* phoneTextField() const { return phoneTextField_; }
    BaseView* codeContentView() const { return codeContentView_; }
    ImageView* codeImageView() const { return codeImageView_; }
    TextField* codeTextField() const { return codeTextField_; }

    void countryCodeBtnClicked();
    // Marks each empty box and answers whether both fields hold text.
    virtual bool checkInput();
    virtual void resetInputStyle();

protected:
    // Makes the phone box and the second box (not yet placed) and their contents.
    void makeRows(const QString& codeIcon, const QString& codePlaceholder, bool secureCode);
    void setupCountryCode();
    void selectCountry(const std::optional<QString>& code);

private:
    QString countryCode_ = "86";
    Menu* filterMenu_ = nullptr;
    BaseView* phoneContentView_ = nullptr;
    BaseView* countryCodeView_ = nullptr;
    Button* countryCodeBtn_ = nullptr;
    Label* countryTextField_ = nullptr;
    TextField* phoneTextField_ = nullptr;
    BaseView* codeContentView_ = nullptr;
    ImageView* codeImageView_ = nullptr;
    TextField* codeTextField_ = nullptr;
};
