#include "AudioGuideController.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"

void AudioGuideController::setupUI() {
    titleLabel_ = new Label("Set up your audio");
    titleLabel_->setFont(Font::semibold(16));
    titleLabel_->setTextColor(hexColor("#0A1629"));
    finishBtn_ = new Button;
    finishBtn_->setStyledTitle(Qt::white, Font::regular(13), "Finish");
    finishBtn_->setLayerBackgroundColor(hexColor("#4D58FE"));
    finishBtn_->setCornerRadius(7);
    finishBtn_->onTap(this, [] { AuthManager::shared().finishAudioGuide(); });
    baseView()->addSubviews({titleLabel_, finishBtn_});
    Anchors(titleLabel_).centerX().centerY(nullptr, -24);
    Anchors(finishBtn_).centerX().top(bottomOf(titleLabel_), 20).size(120, 34);
}
