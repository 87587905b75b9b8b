#pragma once
// The user-ID + password form of the phone sign-in screen. The user ID starts from the
// stored "uid". The container checks it and sends the login.

#include "BaseView.h"
#include "ImageView.h"
#include "TextField.h"

class IDLoginView : public BaseView {
    Q_OBJECT
public:
    void setupUI() override;
    // Marks each empty box and answers whether both fields hold text.
    bool checkInput();

    BaseView* phoneContentView() const { return phoneContentView_; }
    ImageView* phoneImageView() const { return phoneImageView_; }
    TextField* phoneTextField() const { return phoneTextField_; }
    BaseView* codeContentView() const { return codeContentView_; }
    ImageView* codeImageView() const { return codeImageView_; }
    TextField* codeTextField() const { return codeTextField_; }

private:
    BaseView* phoneContentView_ = nullptr;
    ImageView* phoneImageView_ = nullptr;
    TextField* phoneTextField_ = nullptr;
    BaseView* codeContentView_ = nullptr;
    ImageView* codeImageView_ = nullptr;
    TextField* codeTextField_ = nullptr;
};
