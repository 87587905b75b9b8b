/*
 * Draws one cell and maps its status to a look: the border colour, whether the blue bar shows and
 * whether it blinks. setupUI has to run before setStatus, which works on the views made there. The
 * blink is one long animation whose id is kept so that a later status can stop it.
 */
#include "VerifyCodeView.h"

#include "Anchors.h"
#include "Colors.h"
#include "Fonts.h"

#include <cmath>

namespace {
BaseView* bar(const QString& color, double alpha) {
    auto* bar = make<BaseView>();
    bar->setLayerBackgroundColor(hexColor(color, alpha));
    bar->setCornerRadius(2);
    return bar;
}
}  // namespace

void VerifyCodeView::setupUI() {
    contentView_ = make<BaseView>();
    contentView_->setLayerBackgroundColor(hexColor("#F2F4F7"));
    contentView_->setBorderWidth(1);
    contentView_->setBorderColor(hexColor("#E9E9EB"));
    contentView_->setCornerRadius(7);
    line_ = bar("#94919E", 0.3);
    line1_ = bar("#5058F5", 1);
    numTextField_ = new Label;
    numTextField_->setFont(Font::semibold(31));
    numTextField_->setTextColor(hexColor("#000000"));
    addSubview(contentView_);
    // The two bars share one spot, so the order matters: the blue one is added later and covers
    // the grey one.
    contentView_->addSubviews({line_, line1_, numTextField_});
    Anchors(contentView_).edges();
    Anchors(line_).centerX().bottom(nullptr, -6).size(30, 2);
    Anchors(line1_).centerX().bottom(nullptr, -6).size(30, 2);
    Anchors(numTextField_).center();
}

void VerifyCodeView::setStatus(int status) {
    status_ = status;
    contentView_->setBorderColor(hexColor(status == empty ? "#E9E9EB" : "#5058F5"));
    line1_->setVisible(status != empty);
    if (status == waiting)
        addBlink();
    else
        removeBlink();
}

// One animation over all the repeats: each repeat fades the bar from 1 to 0.3 with an
// ease-in curve and plays the same fade backwards; the last one ends at full opacity.
void VerifyCodeView::addBlink() {
    // Setting the waiting status again restarts the blink instead of running a second one.
    removeBlink();
    blinking_ = true;
    const double cycle = 2 * blinkDuration;
    blink_ = Animator::run(
        line1_, cycle * blinkRepeatCount, TimingFunction::Linear,
        [this, cycle](double t) {
            // phase runs from 0 to 2 in each 1.6 s cycle. At t = 0.00075 of the 1600 s, 1.2 s have
            // passed: phase is 1.5 and fade 0.5, on the way back.
            const double phase = std::fmod(t * cycle * blinkRepeatCount, cycle) / blinkDuration;
            const double fade = phase <= 1 ? phase : 2 - phase;
            line1_->layer().setOpacity(lerp(1, 0.3, applyTiming(TimingFunction::EaseIn, fade)));
        },
        [this] {
            blinking_ = false;
            line1_->layer().setOpacity(1);
        });
}

void VerifyCodeView::removeBlink() {
    Animator::cancel(blink_);
    blink_ = 0;
    blinking_ = false;
    // A blink cut short may leave the bar half faded, so full opacity is put back.
    line1_->setAlphaValue(1);
}
