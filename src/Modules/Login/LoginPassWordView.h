#pragma once
// The phone + password form of the phone sign-in screen: the phone row with its country
// code and a password row. The container checks it and sends the login.

#include "PhoneSignInForm.h"

class LoginPassWordView : public PhoneSignInForm {
    Q_OBJECT
public:
    void setupUI() override;
};
