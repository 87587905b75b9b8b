/*
 * Declares a dialog whose commit button serves both steps, with currType_ holding the step and
 * countDown_ tied to the code button. The widget pointers stay null until setupContent has run, so
 * the getters are useful only after that.
 */
#pragma once
// Sets or changes the password after an SMS code to the stored phone number: step 0 sends
// and verifies the code, step 1 takes the new password twice and saves it. No screen opens
// it yet.

#include "AccountForm.h"

#include <functional>
#include <memory>

class EditPasswordAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    std::function<void()> clickReloadClosure;
    // 0 while the SMS code is awaited, 1 once it has been accepted and the new password is being
    // entered.
    int currType() const { return currType_; }

    Label* titleTextField() const { return titleTextField_; }
    Label* desBottomTextField() const { return desBottomTextField_; }
    View* codeContentView() const { return codeContentView_; }
    BaseView* phoneContentView() const { return phoneContentView_; }
    TextField* phoneTextField() const { return phoneTextField_; }
    Button* getCodeBtn() const { return getCodeBtn_; }
    View* passWordContentView() const { return passWordContentView_; }
    BaseView* passWordContentView1() const { return passWordContentView1_; }
    TextField* passWordTextField1() const { return passWordTextField1_; }
    BaseView* passWordContentView2() const { return passWordContentView2_; }
    TextField* passWordTextField2() const { return passWordTextField2_; }
    Button* commitBtn() const { return commitBtn_; }

    void getCode();
    // Acts according to currType_: verifies the code at 0, otherwise checks and saves the
    // passwords.
    void commitClicked();

protected:
    void setupContent() override;

private:
    void setCurrType(int type);
    void verifyCode();
    // Continues to savePassword only when both fields pass their check and match.
    void confirmPasswords();
    // Does not compare the fields itself, so it should be reached through confirmPasswords.
    void savePassword();

    int currType_ = 0;
    Label* titleTextField_ = nullptr;
    Label* desBottomTextField_ = nullptr;
    View* codeContentView_ = nullptr;
    BaseView* phoneContentView_ = nullptr;
    TextField* phoneTextField_ = nullptr;
    Button* getCodeBtn_ = nullptr;
    View* passWordContentView_ = nullptr;
    BaseView* passWordContentView1_ = nullptr;
    TextField* passWordTextField1_ = nullptr;
    BaseView* passWordContentView2_ = nullptr;
    TextField* passWordTextField2_ = nullptr;
    Button* commitBtn_ = nullptr;
    // Owned here; requests for a code receive the bare pointer.
    std::unique_ptr<CodeCountDown> countDown_;
};
