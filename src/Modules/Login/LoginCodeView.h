#pragma once
// The phone + SMS-code form of the phone sign-in screen, with the note that a number without
// an account gets one. The container checks it and sends the sign-in.

#include "SmsCodeForm.h"

class LoginCodeView : public SmsCodeForm {
    Q_OBJECT
public:
    LoginCodeView() : SmsCodeForm(0) {}
    void setupUI() override;

    Label* desTextField() const { return desTextField_; }

private:
    Label* desTextField_ = nullptr;
};
