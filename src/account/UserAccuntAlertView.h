#pragma once
// The account popover opened from the top bar's avatar: the user's avatar and nickname and
// the rows "My Account", "Purchase History" and "Log Out". The window behind stays undimmed;
// a click outside the box closes it.

#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"

#include <functional>
#include <optional>

// A hover row: icon and title that turn to their "Select" look while the pointer is inside.
class UserMouseView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    std::function<void()> clickTouchClosure;
    void setImageString(const std::optional<QString>& name);
    void setTitleString(const std::optional<QString>& title);

    ImageView* imageView() const { return imageView_; }
    Label* titleLabel() const { return titleLabel_; }
    Button* btn() const { return btn_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    std::optional<QString> imageString_;
    ImageView* imageView_ = nullptr;
    Label* titleLabel_ = nullptr;
    Button* btn_ = nullptr;
};

class UserAccuntAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    ImageView* headerImageView() const { return headerImageView_; }
    Label* nameLabel() const { return nameLabel_; }
    UserMouseView* userMouseView() const { return userMouseView_; }
    UserMouseView* recodeMouseView() const { return recodeMouseView_; }
    UserMouseView* logMouseView() const { return logMouseView_; }

    static inline const QString selectMyAccountNotification = "SelectMyAccount";
    static inline const QString selectPurchaseRecordNotification = "SelectPurchaseRecord";

protected:
    void setupContent() override;

private:
    UserMouseView* makeRow(const QString& image, const QString& title, std::function<void()> action);

    ImageView* headerImageView_ = nullptr;
    Label* nameLabel_ = nullptr;
    UserMouseView* userMouseView_ = nullptr;
    UserMouseView* recodeMouseView_ = nullptr;
    UserMouseView* logMouseView_ = nullptr;
};
