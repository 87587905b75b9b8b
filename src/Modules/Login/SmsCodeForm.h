#pragma once
// A phone form whose second box takes a code sent by SMS: "获取验证码" asks the service for
// the code and then counts down 60 seconds (on the scheduler) before it can be used again.

#include "PhoneSignInForm.h"
#include "Scheduler.h"

class SmsCodeForm : public PhoneSignInForm {
    Q_OBJECT
public:
    static constexpr int countDownSeconds = 60;

    Button* getCodeBtn() const { return getCodeBtn_; }

    void getCodeBtnClicked();

protected:
    // bizType of the code request: 0 sign-in, 1 password reset.
    explicit SmsCodeForm(int bizType) : bizType_(bizType) {}
    // The rows and the code button; the code box is placed 27 below the phone box, left of
    // the button.
    void makeCodeRows();

private:
    void requestSmsCode();
    void startCountDown();
    void countDownTick(int remaining);
    void countDownFinished();

    int bizType_;
    Button* getCodeBtn_ = nullptr;
    Scheduler::TimerId countDown_ = 0;
};
