/*
 * Plays the reward popup as a chain in which each step starts the next. Content setup creates the
 * views, layout places them after 0.25 s, and the slide starts 0.1 s later. The slide and the
 * shrinking of the icon take 0.25 s each, so the two labels appear after about 0.85 s and the
 * blinking begins. The constraints stored during layout are what the later steps animate, so
 * layout has to come first.
 */
#include "ActivitySucessAlertView.h"

#include "ActivityViews.h"
#include "Scheduler.h"

using namespace ActivityViews;

void ActivitySucessAlertView::setupContent() {
    isDisMiss = true;
    bgImageView_ = picture("main_buySucessBg_icon");
    animationView_ = new LottieView;
    animationView_->setAnimationNamed("main_activitySucess_title");
    animationView_->loopMode = LottieView::LoopMode::loop;
    animationView_->animationSpeed = 1.0;
    iconImageView_ = picture("main_coupon_icon");
    nameTextField_ = label("Coupon", Font::medium(16), "#000000");
    desTextField_ = label("Click elsewhere to close", Font::semibold(14), "#FFFFFF");

    contentView()->setLayerBackgroundColor(Qt::transparent);
    contentView()->setCornerRadius(0);
    Anchors(contentView()).leading().trailing().height(400).centerY();
    // The views made above are not in the band yet; setupLayout adds them, because their start
    // positions need the band's real width.
    Scheduler::shared().after(0.25, this, [this] { setupLayout(); });
}

void ActivitySucessAlertView::setupLayout() {
    BaseView* band = contentView();
    // Applies the pending anchors now; without this the width read next could still be the one
    // from before the layout.
    layoutIfNeeded(this);
    const double width = band->width();
    band->addSubviews({bgImageView_, animationView_, iconImageView_, nameTextField_, desTextField_});
    for (QWidget* later : std::initializer_list<QWidget*>{animationView_, iconImageView_, nameTextField_, desTextField_})
        later->hide();
    Anchors background(bgImageView_);
    background.size(width, 269).centerY();  // the band is centred on the popup
    // An offset of one full band width puts the background just beyond the right edge. In a band
    // 800 wide it starts at 800 and slides to 0.
    popupConstraintLeft_ = background.leadingC(Anchor{}, width);
    Anchors(animationView_).centerX().centerY(topOf(bgImageView_)).size(650, 156);
    Anchors icon(iconImageView_);
    icon.center();
    // Only the size is animated, and the icon is anchored by its centre, so going from 146 to 122
    // draws every edge in by 12 without moving the icon.
    popupConstrainWidth_ = icon.widthC(146);
    popupConstrainHeight_ = icon.heightC(146);
    Anchors(nameTextField_).centerX(iconImageView_).top(bottomOf(iconImageView_), -5);
    Anchors(desTextField_).centerX(bgImageView_).top(bottomOf(bgImageView_), 25);
    Scheduler::shared().after(0.1, this, [this] { startPopupAnimation(); });
}

void ActivitySucessAlertView::startPopupAnimation() {
    popupConstraintLeft_->animateConstant(0, 0.25, TimingFunction::Default, [this] {
        animationView_->show();
        animationView_->play();
        iconImageView_->show();
        startSizeAnimation();
    });
}

void ActivitySucessAlertView::startSizeAnimation() {
    popupConstrainHeight_->animateConstant(122, 0.25, TimingFunction::Default);
    // Both sides run for the same time, but only the width carries the completion, so the labels
    // and the blinking start once.
    popupConstrainWidth_->animateConstant(122, 0.25, TimingFunction::Default, [this] {
        nameTextField_->show();
        desTextField_->show();
        blinkAnimation(0.5, blinkCycles);
    });
}

// One cycle is a fade to 0.3 and a fade back to 1, each lasting the given duration, so a cycle at
// 0.5 takes a second. The count drops after the fade back, so the label ends fully visible.
void ActivitySucessAlertView::blinkAnimation(double duration, int cycles) {
    if (cycles <= 0)
        return;
    desTextField_->animateAlpha(0.3, duration, TimingFunction::EaseIn, [this, duration, cycles] {
        desTextField_->animateAlpha(1, duration, TimingFunction::EaseIn,
                                    [this, duration, cycles] { blinkAnimation(duration, cycles - 1); });
    });
}
