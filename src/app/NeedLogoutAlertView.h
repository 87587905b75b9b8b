#pragma once
// The notice that the account was signed in on another device (shown after a forced logout).
// Only its button closes it.

#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"

class NeedLogoutAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    Label* titleLabel() const { return titleLabel_; }
    Label* messageLabel() const { return messageLabel_; }
    ImageView* iconImageView() const { return iconImageView_; }
    Button* okBtn() const { return okBtn_; }

protected:
    void setupContent() override;

private:
    Label* titleLabel_ = nullptr;
    Label* messageLabel_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    Button* okBtn_ = nullptr;
};
