#pragma once
// The account tab of the main window: a 535-point column with the avatar (hover "Edit"), the
// nickname, the user identifier and the e-mail address read from the stored user, the
// buttons that open the name and e-mail dialogs, and "Log out".

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"

// The round avatar of the page; "Edit" shows over it while the pointer is inside and opens
// the avatar dialog. Reloads on "UpdataUserInfo".
class MyHeaderImageView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;
    void reloadHeaderImage();
    ImageView* headerImageView() const { return headerImageView_; }
    Button* editBtn() const { return editBtn_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ImageView* headerImageView_ = nullptr;
    Button* editBtn_ = nullptr;
};

class MyAccountView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    BaseView* contentView() const { return contentView_; }
    MyHeaderImageView* headerImageView() const { return headerImageView_; }
    Label* nameLabel() const { return nameLabel_; }
    Label* IDLabel() const { return IDLabel_; }
    Label* emailLabel() const { return emailLabel_; }
    Button* editBtn() const { return editBtn_; }
    Button* changeEmailBtn() const { return changeEmailBtn_; }
    Button* loginOutbtn() const { return loginOutbtn_; }

    void loadUserInfo();
    void reloadNickName();
    void reloadEmail();

private:
    template <class Dialog>
    void presentEditAlert(void (MyAccountView::*reload)());

    BaseView* contentView_ = nullptr;
    MyHeaderImageView* headerImageView_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* IDLabel_ = nullptr;
    Label* emailLabel_ = nullptr;
    Button* editBtn_ = nullptr;
    Button* changeEmailBtn_ = nullptr;
    Button* loginOutbtn_ = nullptr;
};
