#pragma once
// Changes the e-mail address in two steps: a code mailed to the stored address proves it
// (step 0), then the new address and a code mailed to it are sent together (step 1). On
// success the stored user takes the address and the opener is told before the dialog closes.

#include "AccountForm.h"

#include <functional>
#include <memory>

class EditEmailAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    std::function<void()> clickReloadClosure;
    int currType() const { return currType_; }

    Label* titleTextField() const { return titleTextField_; }
    View* fristContentView() const { return fristContentView_; }
    BaseView* codeContentView() const { return codeContentView_; }
    TextField* codeTextField() const { return codeTextField_; }
    Button* getCodeBtn() const { return getCodeBtn_; }
    Label* desCodeTextField() const { return desCodeTextField_; }
    View* lastContentView() const { return lastContentView_; }
    BaseView* passWordContentView() const { return passWordContentView_; }
    TextField* passWordTextField() const { return passWordTextField_; }
    BaseView* passWordCodeContentView() const { return passWordCodeContentView_; }
    TextField* passWordCodeTextField() const { return passWordCodeTextField_; }
    Button* getCodePassWordCodeBtn() const { return getCodePassWordCodeBtn_; }
    Button* commitBtn() const { return commitBtn_; }

    void requestOldEmailCode();
    void sendNewEmailCode();
    void commit();

protected:
    void setupContent() override;

private:
    void setupFirstStep();
    void showSecondStep();
    void verifyOldEmail();
    void setEmail();
    void requestCode(const QString& email, CodeCountDown* countDown);

    int currType_ = 0;
    Label* titleTextField_ = nullptr;
    BaseView* mobileContentView_ = nullptr;
    View* fristContentView_ = nullptr;
    BaseView* codeContentView_ = nullptr;
    TextField* codeTextField_ = nullptr;
    Button* getCodeBtn_ = nullptr;
    Label* desCodeTextField_ = nullptr;
    View* lastContentView_ = nullptr;
    BaseView* passWordContentView_ = nullptr;
    TextField* passWordTextField_ = nullptr;
    BaseView* passWordCodeContentView_ = nullptr;
    TextField* passWordCodeTextField_ = nullptr;
    Button* getCodePassWordCodeBtn_ = nullptr;
    Label* desTextField_ = nullptr;
    Button* commitBtn_ = nullptr;
    std::unique_ptr<CodeCountDown> oldCountDown_, newCountDown_;
};
