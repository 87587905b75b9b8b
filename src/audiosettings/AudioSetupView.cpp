#include "AudioSetupView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

void AudioSetupView::setupUI() {
    setLayerBackgroundColor(hexColor("#F7F8FA"));
    titleLabel_ = new Label("Audio settings");
    titleLabel_->setFont(Font::medium(14));
    titleLabel_->setTextColor(hexColor("#94919E"));
    addSubview(titleLabel_);
    Anchors(titleLabel_).center();
}
