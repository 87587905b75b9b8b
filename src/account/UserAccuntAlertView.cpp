#include "UserAccuntAlertView.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"

void UserAccuntAlertView::setupContent() {
    isDisMiss = true;
    setLayerBackgroundColor(Qt::transparent);
    const auto user = AuthManager::shared().userModel();
    const auto info = user ? user->user : nullptr;
    nameLabel_ = new Label(info ? info->nickName.value_or(info->userName.value_or(QString())) : QString());
    nameLabel_->setFont(Font::medium(14));
    nameLabel_->setTextColor(hexColor("#222222"));
    contentView()->addSubview(nameLabel_);
    Anchors(contentView()).trailing(nullptr, -20).top(nullptr, 62).size(220, 60);
    Anchors(nameLabel_).leading(nullptr, 20).centerY();
}
