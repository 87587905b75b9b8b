/*
 * Builds a small popover whose three rows lead elsewhere. makeRow() gives each row its icon, title
 * and action; the row changes its look on hover, and a transparent button over it runs the action.
 * The two page rows only post a notification and close the popover, leaving the page switch to
 * whoever observes it, while Log Out opens its own dialog. The user's name and avatar are read
 * once, at setup.
 */
#include "UserAccuntAlertView.h"

#include "AccountForm.h"
#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "EditLogOutAlertView.h"
#include "Fonts.h"
#include "NotificationCenter.h"

#include <QPointer>

namespace {
BaseView* makeLine() {
    auto* line = make<BaseView>();
    line->setLayerBackgroundColor(hexColor("#E9E9EB"));
    return line;
}
}  // namespace

void UserMouseView::setupUI() {
    setCornerRadius(7);
    imageView_ = new ImageView;
    imageView_->setScaling(ImageView::Scaling::AxesIndependently);
    imageView_->setImageNamed("main_recode_icon");
    titleLabel_ = AccountForm::makeLabel(QString(), Font::regular(13), "#94919E");
    // Covers the whole row and is added last, so a click on the icon or the title also lands on
    // this button.
    btn_ = new Button;
    btn_->setLayerBackgroundColor(Qt::transparent);
    addSubviews({imageView_, titleLabel_, btn_});
    Anchors(imageView_).leading(nullptr, 10).centerY().size(20, 20);
    Anchors(titleLabel_).leading(trailingOf(imageView_), 12).centerY();
    Anchors(btn_).edges();
    btn_->onTap(disposeBag(), [this] {
        if (clickTouchClosure)
            clickTouchClosure();
    });
}

// A null name leaves the current picture in place but clears imageString_, which also turns the
// hover look off in setHovered().
void UserMouseView::setImageString(const std::optional<QString>& name) {
    imageString_ = name;
    if (name)
        imageView_->setImageNamed(*name);
}

void UserMouseView::setTitleString(const std::optional<QString>& title) {
    if (title)
        titleLabel_->setText(*title);
}

void UserMouseView::enterEvent(QEnterEvent* event) {
    BaseView::enterEvent(event);
    setHovered(true);
}

void UserMouseView::leaveEvent(QEvent* event) {
    BaseView::leaveEvent(event);
    setHovered(false);
}

// Hover pictures are found by name: main_people_icon becomes main_people_iconSelect, so each row
// icon needs a second image with that suffix. Without a base name the row does not react at all,
// colours included.
void UserMouseView::setHovered(bool hovered) {
    if (!imageString_)
        return;
    imageView_->setImageNamed(*imageString_ + (hovered ? "Select" : ""));
    titleLabel_->setTextColor(hexColor(hovered ? "#4D58FE" : "#94919E"));
    setLayerBackgroundColor(hexColor(hovered ? "#F2F4F7" : "#FFFFFF"));
}

void UserAccuntAlertView::setupContent() {
    isDisMiss = true;
    setLayerBackgroundColor(Qt::transparent);
    contentView()->setCornerRadius(7);
    contentView()->setBorderColor(hexColor("#B3B6E5", 0.4));
    contentView()->setBorderWidth(1);
    // The height of 190 has to hold the chain laid out below: 10 + 27 for the avatar, 10 + 1 + 10
    // around the upper line, 31 + 4 + 31 for two rows, 10 + 1 + 10 around the lower line and 31
    // for the last row make 176, leaving 14 at the bottom. Another row needs a taller box.
    Anchors(contentView()).trailing(nullptr, -10).top(nullptr, 60).size(176, 190);

    const auto model = AuthManager::shared().userModel();
    const auto user = model ? model->user : nullptr;
    headerImageView_ = new ImageView;
    headerImageView_->setScaling(ImageView::Scaling::ProportionallyUpOrDown);
    headerImageView_->setImageNamed("main_setheader_icon");
    // Half of the 27 given to the avatar below, which makes it round.
    headerImageView_->setCornerRadius(13.5);
    nameLabel_ = AccountForm::makeLabel(user ? user->nickName.value_or(QString()) : QString(), Font::medium(13), "#000000");
    auto* lineTop = makeLine();
    QPointer<UserAccuntAlertView> self(this);
    userMouseView_ = makeRow("main_people_icon", "My Account", [self] {
        // Posted before the check, so the notification goes out even if the popover has already
        // been deleted.
        NotificationCenter::defaultCenter().post(selectMyAccountNotification);
        if (self)
            self->dismiss();
    });
    recodeMouseView_ = makeRow("main_recode_icon", "Purchase History", [self] {
        NotificationCenter::defaultCenter().post(selectPurchaseRecordNotification);
        if (self)
            self->dismiss();
    });
    auto* lineBottom = makeLine();
    logMouseView_ = makeRow("main_logout_icon", "Log Out", [self] {
        // Here the check comes first: with the popover gone, no log-out dialog opens.
        if (!self)
            return;
        make<EditLogOutAlertView>()->show();
        self->dismiss();
    });

    contentView()->addSubviews({headerImageView_, nameLabel_, lineTop, userMouseView_, recodeMouseView_, lineBottom,
                                logMouseView_});
    Anchors(headerImageView_).leading(nullptr, 17).top(nullptr, 10).size(27, 27);
    Anchors(nameLabel_).leading(trailingOf(headerImageView_), 8).trailing(nullptr, -10).centerY(headerImageView_);
    Anchors(lineTop).leading(nullptr, 12).trailing(nullptr, -12).top(bottomOf(headerImageView_), 10).height(1);
    Anchors(userMouseView_).leading(nullptr, 12).trailing(nullptr, -12).top(bottomOf(lineTop), 10).height(31);
    Anchors(recodeMouseView_).leading(nullptr, 12).trailing(nullptr, -12).top(bottomOf(userMouseView_), 4).height(31);
    Anchors(lineBottom).leading(nullptr, 12).trailing(nullptr, -12).top(bottomOf(recodeMouseView_), 10).height(1);
    Anchors(logMouseView_).leading(nullptr, 12).trailing(nullptr, -12).top(bottomOf(lineBottom), 10).height(31);
    headerImageView_->setImageURL(user ? user->headerImg.value_or(QString()) : QString());
}

UserMouseView* UserAccuntAlertView::makeRow(const QString& image, const QString& title, std::function<void()> action) {
    auto* row = make<UserMouseView>();
    row->setImageString(image);
    row->setTitleString(title);
    row->clickTouchClosure = std::move(action);
    return row;
}
