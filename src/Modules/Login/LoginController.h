#pragma once
// The login window's content: for now the two browser sign-ins (Google, Discord) on a
// white panel beside the title.

#include "BaseViewController.h"
#include "Button.h"
#include "Label.h"

class LoginController : public BaseViewController {
    Q_OBJECT
public:
    using BaseViewController::BaseViewController;

    Label* titleLabel() const { return titleLabel_; }
    Button* ggBtn() const { return ggBtn_; }
    Button* discordBtn() const { return discordBtn_; }

    static inline const QString googlePath = "/api/userAuth/thirdPrepare?thirdType=4";
    static inline const QString discordPath = "/api/userAuth/thirdPrepare?thirdType=7";

protected:
    void setupUI() override;

private:
    Label* titleLabel_ = nullptr;
    Button* ggBtn_ = nullptr;
    Button* discordBtn_ = nullptr;
};
