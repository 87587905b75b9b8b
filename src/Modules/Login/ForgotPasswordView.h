#pragma once
// The password reset form: the SMS-code form with an intro line on top and a box for the
// new password below. The container checks it and sends the reset.

#include "SmsCodeForm.h"

class ForgotPasswordView : public SmsCodeForm {
    Q_OBJECT
public:
    ForgotPasswordView() : SmsCodeForm(1) {}
    void setupUI() override;

    // All three boxes are marked; true when all three fields hold text.
    bool checkInput() override;
    void resetInputStyle() override;

    Label* desTextField() const { return desTextField_; }
    BaseView* passwordContentView() const { return passwordContentView_; }
    ImageView* passwordImageView() const { return passwordImageView_; }
    TextField* passwordTextField() const { return passwordTextField_; }

private:
    Label* desTextField_ = nullptr;
    BaseView* passwordContentView_ = nullptr;
    ImageView* passwordImageView_ = nullptr;
    TextField* passwordTextField_ = nullptr;
};
