/*
 * Lays out the account page and fills it from the stored user in AuthManager. The labels do not
 * watch that user: loadUserInfo() fills them at setup, and an edit dialog calls the matching
 * reload method through its clickReloadClosure. The avatar works on its own and reloads whenever
 * the user-info notification arrives. A missing user or field is read as an empty string.
 */
#include "MyAccountView.h"

#include "AccountForm.h"
#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "EditEmailAlertView.h"
#include "EditHeaderAlertView.h"
#include "EditLogOutAlertView.h"
#include "EditUserNameAlertView.h"
#include "Fonts.h"
#include "NotificationCenter.h"

#include <QPointer>

namespace {
// Shared by the avatar, its Edit overlay and the page layout. Half of it, 28.5, is the corner
// radius that turns the square into a circle.
constexpr double avatarSize = 57;

// Folds a missing model and a model without a user into one null result, so callers need a single
// test. The shared pointer keeps the user alive while the caller reads it.
std::shared_ptr<UserInfoModel> storedUser() {
    const auto model = AuthManager::shared().userModel();
    return model ? model->user : nullptr;
}

Button* makeEditButton() {
    auto* button = new Button;
    button->setStyledTitle(hexColor("#4D58FE"), Font::regular(12), "Edit");
    button->setLayerBackgroundColor(hexColor("#F4F5FF"));
    button->setBorderWidth(1);
    button->setBorderColor(hexColor("#4D58FE"));
    button->setCornerRadius(7);
    return button;
}
}  // namespace

void MyHeaderImageView::setupUI() {
    setCornerRadius(avatarSize / 2);
    headerImageView_ = new ImageView;
    headerImageView_->setScaling(ImageView::Scaling::ProportionallyUpOrDown);
    // Gives the view a picture before reloadHeaderImage() asks for the user's own image.
    headerImageView_->setImageNamed("main_setheader_icon");
    headerImageView_->setCornerRadius(avatarSize / 2);
    editBtn_ = new Button;
    editBtn_->setStyledTitle(Qt::white, Font::regular(12), "Edit");
    editBtn_->setLayerBackgroundColor(hexColor("#000000", 0.6));
    editBtn_->setCornerRadius(avatarSize / 2);
    editBtn_->hide();
    // The overlay is listed after the picture so that it lies on top and receives the clicks.
    addSubviews({headerImageView_, editBtn_});
    Anchors(headerImageView_).center().size(avatarSize, avatarSize);
    Anchors(editBtn_).center().size(avatarSize, avatarSize);
    editBtn_->onTap(disposeBag(), [] { make<EditHeaderAlertView>()->show(); });
    reloadHeaderImage();
    // The handler captures a raw this, which is why the observation is registered with this view's
    // own disposeBag().
    NotificationCenter::defaultCenter().addObserver(disposeBag(), AuthManager::updataUserInfoNotification,
                                                    [this](const QVariant&) { reloadHeaderImage(); });
}

void MyHeaderImageView::reloadHeaderImage() {
    const auto user = storedUser();
    headerImageView_->setImageURL(user ? user->headerImg.value_or(QString()) : QString());
}

void MyHeaderImageView::enterEvent(QEnterEvent* event) {
    BaseView::enterEvent(event);
    editBtn_->show();
}

void MyHeaderImageView::leaveEvent(QEvent* event) {
    BaseView::leaveEvent(event);
    editBtn_->hide();
}

void MyAccountView::setupUI() {
    contentView_ = make<BaseView>();
    auto* titleLabel = AccountForm::makeLabel("My Account", Font::medium(13), "#3D3F52");
    headerImageView_ = make<MyHeaderImageView>();
    nameLabel_ = AccountForm::makeLabel(QString(), Font::regular(12), "#000000");
    IDLabel_ = AccountForm::makeLabel(QString(), Font::regular(10), "#91929E");
    editBtn_ = makeEditButton();
    auto* lineTop = make<BaseView>();
    lineTop->setLayerBackgroundColor(hexColor("#7C7899", 0.2));
    auto* emailTitleLabel = AccountForm::makeLabel("Email", Font::regular(12), "#000000");
    emailLabel_ = AccountForm::makeLabel(QString(), Font::regular(10), "#91929E");
    changeEmailBtn_ = makeEditButton();
    loginOutbtn_ = new Button;
    loginOutbtn_->setStyledTitle(Qt::white, Font::medium(13), "Log out");
    loginOutbtn_->setLayerBackgroundColor(hexColor("#4D58FE"));
    loginOutbtn_->setCornerRadius(7);

    addSubview(contentView_);
    contentView_->addSubviews({titleLabel, headerImageView_, nameLabel_, IDLabel_, editBtn_, lineTop, emailTitleLabel,
                               emailLabel_, changeEmailBtn_, loginOutbtn_});
    Anchors(contentView_).leading().top().bottom().width(535);
    Anchors(titleLabel).leading(nullptr, 20).top(nullptr, 20);
    Anchors(headerImageView_).leading(nullptr, 20).top(bottomOf(titleLabel), 30).size(avatarSize, avatarSize);
    Anchors(nameLabel_).leading(nullptr, 20).trailing(nullptr, -70).top(bottomOf(headerImageView_), 25);
    Anchors(IDLabel_).leading(nullptr, 20).top(bottomOf(nameLabel_), 4);
    // The identifier starts 4 below the name, so an offset of 2 is the middle of that gap and puts
    // the button's centre between the two lines.
    Anchors(editBtn_).trailing().centerY(bottomOf(nameLabel_), 2).size(53, 26);
    Anchors(lineTop).leading(nullptr, 20).trailing().top(bottomOf(editBtn_), 20).height(1);
    Anchors(emailTitleLabel).leading(nullptr, 20).top(bottomOf(lineTop), 30);
    Anchors(emailLabel_).leading(nullptr, 20).top(bottomOf(emailTitleLabel), 4);
    Anchors(changeEmailBtn_).trailing().centerY(bottomOf(emailTitleLabel), 3).size(53, 26);
    Anchors(loginOutbtn_).trailing().top(bottomOf(emailLabel_), 30).size(122, 34);

    // Each edit button names its own reload method, so a changed name does not touch the e-mail
    // label, and the reverse.
    editBtn_->onTap(disposeBag(), [this] { presentEditAlert<EditUserNameAlertView>(&MyAccountView::reloadNickName); });
    changeEmailBtn_->onTap(disposeBag(), [this] { presentEditAlert<EditEmailAlertView>(&MyAccountView::reloadEmail); });
    loginOutbtn_->onTap(disposeBag(), [] { make<EditLogOutAlertView>()->show(); });
    loadUserInfo();
}

// Without a model the labels keep the empty text they were built with. The identifier has no
// reload method of its own, so it is written only here.
void MyAccountView::loadUserInfo() {
    if (!AuthManager::shared().userModel())
        return;
    reloadNickName();
    const auto user = storedUser();
    IDLabel_->setText("ID：" + (user ? user->uid.value_or(QString()) : QString()));
    reloadEmail();
}

void MyAccountView::reloadNickName() {
    const auto user = storedUser();
    nameLabel_->setText(user ? user->nickName.value_or(QString()) : QString());
}

void MyAccountView::reloadEmail() {
    const auto user = storedUser();
    emailLabel_->setText(user ? user->email.value_or(QString()) : QString());
}

// Dialog must offer show() and a clickReloadClosure that accepts a callable without arguments. The
// template is defined in this source file, so other source files cannot instantiate it.
template <class Dialog>
void MyAccountView::presentEditAlert(void (MyAccountView::*reload)()) {
    auto* dialog = make<Dialog>();
    // The closure belongs to the dialog, which may outlive the page, so it holds a QPointer and
    // skips the reload once the page is deleted. It is set before show() so that it is in place
    // when the user can first act.
    dialog->clickReloadClosure = [page = QPointer<MyAccountView>(this), reload] {
        if (page)
            (page.data()->*reload)();
    };
    dialog->show();
}
