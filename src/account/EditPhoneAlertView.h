/*
 * Declares a phone form that works in two steps, together with the look of its country menu.
 * Callers read the step, the country code and the widgets through getters, while the step and the
 * code are changed by private members. The widget pointers start null, so a getter called before
 * the content is built returns null. Two separate countdowns serve the two SMS codes, and the
 * dialog owns both.
 */
#pragma once
// Changes the account's phone number, or binds one to an account without a number. Step 0
// proves the stored number with an SMS code; step 1 takes the new number with a country code
// from a menu, proves it with a second code and saves it. An account without a stored number
// starts at step 1. No screen opens it yet.

#include "AccountForm.h"
#include "Configuration.h"
#include "Menu.h"

#include <functional>
#include <memory>

// The style of the country-code menu.
class EditPhoneConfig : public MenuConfiguration {
public:
    QColor backgroundColor() const override;
    double cornerRadius() const override { return 7; }
    double verticalOffset() const override { return -35; }
    EdgeInsets contentInsets() const override { return {7, 4, 7, 0}; }
    // Caps the menu's height at 140. With rows of 40, three full rows take 120, so at most three
    // fit whole and a fourth would pass the cap.
    std::optional<double> maxHeight() const override { return 140; }
    QFont itemFont() const override;
    double itemHeight() const override { return 40; }
    QColor hoverColor() const override;
    QColor textColor() const override;
    // This and the checkmark, image tint and selected colours all forward to textColor(), so
    // changing that one colour recolours all of them together.
    QColor hoverTextColor() const override { return textColor(); }
    QColor checkmarkColor() const override { return textColor(); }
    std::optional<QColor> imageTintColor() const override { return textColor(); }
    QColor selectedColor() const override { return textColor(); }
};

class EditPhoneAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    // Empty until the opener sets it. Calling an empty std::function throws
    // std::bad_function_call, so test it before the call.
    std::function<void()> clickReloadClosure;
    // Both counters start from the same CodeCountDown::seconds but are separate values, one for
    // each SMS code, so one can run down without changing the other.
    int countDownSeconds = CodeCountDown::seconds;
    int countDownNewSeconds = CodeCountDown::seconds;
    QString currCode() const { return currCode_; }
    int currType() const { return currType_; }
    Menu* filterMenu() const { return filterMenu_; }

    Label* titleTextField() const { return titleTextField_; }
    Button* closeBtn() const { return closeBtn_; }
    Label* desTextField() const { return desTextField_; }
    View* codeContentView() const { return codeContentView_; }
    BaseView* phoneContentView() const { return phoneContentView_; }
    TextField* phoneTextField() const { return phoneTextField_; }
    Button* getCodeBtn() const { return getCodeBtn_; }
    Label* desBottomTextField() const { return desBottomTextField_; }
    View* mobileContentView() const { return mobileContentView_; }
    BaseView* passWordContentView() const { return passWordContentView_; }
    BaseView* countryCodeView() const { return countryCodeView_; }
    Button* countryCodeBtn() const { return countryCodeBtn_; }
    Label* countryTextField() const { return countryTextField_; }
    TextField* passWordTextField() const { return passWordTextField_; }
    BaseView* passWordCodeContentView() const { return passWordCodeContentView_; }
    TextField* passWordCodeTextField() const { return passWordCodeTextField_; }
    Button* getCodePassWordCodeBtn() const { return getCodePassWordCodeBtn_; }
    Button* commitBtn() const { return commitBtn_; }

    void getCode();
    void getNewCode();
    void commitClicked();
    void showCountryMenu();

protected:
    void setupContent() override;

private:
    void setupCodeStep();
    void setupMobileStep();
    void setupCountryMenu();
    void bindTextFields();
    void setCurrType(int type);
    void selectCountry(const std::optional<QString>& code);
    void verifyCode();
    void verifyNewMobile();
    void saveMobile();

    // Held as bare digits in text, without a plus sign. 86, the calling code of mainland China,
    // applies until another code is stored.
    QString currCode_ = "86";
    Menu* filterMenu_ = nullptr;
    int currType_ = 0;
    Label* titleTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
    Label* desTextField_ = nullptr;
    View* codeContentView_ = nullptr;
    BaseView* phoneContentView_ = nullptr;
    TextField* phoneTextField_ = nullptr;
    Button* getCodeBtn_ = nullptr;
    Label* desBottomTextField_ = nullptr;
    View* mobileContentView_ = nullptr;
    BaseView* passWordContentView_ = nullptr;
    BaseView* countryCodeView_ = nullptr;
    Button* countryCodeBtn_ = nullptr;
    Label* countryTextField_ = nullptr;
    TextField* passWordTextField_ = nullptr;
    BaseView* passWordCodeContentView_ = nullptr;
    TextField* passWordCodeTextField_ = nullptr;
    Button* getCodePassWordCodeBtn_ = nullptr;
    Button* commitBtn_ = nullptr;
    // Owned here and destroyed with the dialog, unlike the raw widget pointers above. Both are
    // null until a countdown is created.
    std::unique_ptr<CodeCountDown> countDown_, newCountDown_;
};
