/*
 * Stacks the header button, a short accent line directly above a grey rule, and the settings panel
 * in the remaining height. The title's colour follows currSelectType. That field is a plain
 * integer, so updateSelectStyle has to run after each change to it.
 */
#include "AudioSetupView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

void AudioSetupView::setupUI() {
    voiceBtn_ = new Button;
    auto* lineBottom = make<BaseView>();
    lineBottom->setLayerBackgroundColor(hexColor("#E9E9EB"));
    line_ = make<BaseView>();
    line_->setLayerBackgroundColor(hexColor("#4D58FE"));
    line_->setCornerRadius(1);
    audioSetupLeftView_ = make<AudioSetupLeftView>();
    addSubviews({voiceBtn_, lineBottom, line_, audioSetupLeftView_});
    Anchors(voiceBtn_).leading().top(nullptr, 10).size(66, 33);
    Anchors(line_).leading(nullptr, 20).top(nullptr, 44).size(26, 1);
    Anchors(lineBottom).leading(nullptr, 20).top(nullptr, 45).size(515, 1);
    Anchors(audioSetupLeftView_).leading().top(bottomOf(lineBottom)).width(515).bottom();
    updateSelectStyle();
    voiceBtn_->onTap(disposeBag(), [this] {
        if (currSelectType == 1) {
            currSelectType = 0;
            updateSelectStyle();
        }
    });
}

// Type 0 gives the dark title and any other value the grey one; the colour is applied by setting
// the title again.
void AudioSetupView::updateSelectStyle() {
    voiceBtn_->setStyledTitle(hexColor(currSelectType == 0 ? "#3D3F52" : "#94919E"), Font::regular(13), "AUDIO");
}
