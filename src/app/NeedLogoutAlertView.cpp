/*
 * Builds the notice's title, message, icon and button from the shared text constants. The message
 * hangs below the title and the icon follows the end of the message, so both shift with the text;
 * the button keeps to the lower right corner.
 */
#include "NeedLogoutAlertView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"
#include "NeedLogoutAlertTexts.h"

void NeedLogoutAlertView::setupContent() {
    namespace T = NeedLogoutAlertTexts;
    titleLabel_ = new Label(T::title);
    titleLabel_->setFont(Font::medium(14));
    titleLabel_->setTextColor(hexColor(T::titleColor));
    messageLabel_ = new Label(T::message);
    messageLabel_->setFont(Font::regular(12));
    messageLabel_->setTextColor(hexColor(T::messageColor));
    messageLabel_->setNumberOfLines(0);
    iconImageView_ = new ImageView;
    iconImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    iconImageView_->setImageNamed(T::iconName);
    okBtn_ = new Button;
    okBtn_->setStyledTitle(Qt::white, Font::regular(13), T::button);
    okBtn_->setLayerBackgroundColor(hexColor(T::buttonColor));
    okBtn_->setCornerRadius(7);
    okBtn_->onTap(disposeBag(), [this] { dismiss(); });

    // The views are made without a parent and join the content view here, before the anchors that
    // tie them to it and to each other.
    contentView()->addSubviews({titleLabel_, messageLabel_, iconImageView_, okBtn_});
    Anchors(contentView()).center().size(T::width, T::height);
    Anchors(titleLabel_).leading(nullptr, 30).top(nullptr, 30);
    Anchors(messageLabel_).leading(nullptr, 30).top(bottomOf(titleLabel_), 20);
    Anchors(iconImageView_).leading(trailingOf(messageLabel_), 2).centerY(messageLabel_).size(14, 14);
    // Negative offsets point inwards: the button's top lies 34 + 34 = 68 points above the bottom
    // edge.
    Anchors(okBtn_).trailing(nullptr, -20).bottom(nullptr, -34).size(65, 34);
}
