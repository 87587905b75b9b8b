/*
 * Runs a chain of timed steps, each started by the timer or completion callback of the one before.
 * setupContent makes the views; setupLayout attaches them and keeps three constraints, which the
 * slide and the icon's change of size then animate before the hint blinks. The order matters,
 * since those constraints exist only after setupLayout. Added up, the name shows about 0.85 s
 * after setupContent: 0.25 + 0.1 + 0.25 + 0.25.
 */
#include "SuccessPopupAlertView.h"

#include "Colors.h"
#include "Fonts.h"
#include "Scheduler.h"

namespace {
ImageView* picture(const QString& name) {
    auto* view = new ImageView;
    view->setScaling(ImageView::Scaling::AxesIndependently);
    if (!name.isEmpty())
        view->setImageNamed(name);
    return view;
}

Label* centredLabel(const QString& text, const QFont& font, const QString& hex) {
    auto* label = new Label(text);
    label->setFont(font);
    label->setTextColor(hexColor(hex));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}
}  // namespace

void SuccessPopupAlertView::setupContent() {
    isDisMiss = true;
    bgImageView_ = picture(style_.background);
    animationView_ = new LottieView;
    animationView_->setAnimationNamed(style_.titleAnimation);
    animationView_->loopMode = LottieView::LoopMode::loop;
    animationView_->animationSpeed = 1.0;
    iconImageView_ = picture(style_.icon);
    nameTextField_ = centredLabel(style_.name, Font::medium(16), "#000000");
    desTextField_ = centredLabel("Click elsewhere to close", Font::semibold(14), "#FFFFFF");
    for (QWidget* later : std::initializer_list<QWidget*>{animationView_, iconImageView_, nameTextField_, desTextField_})
        later->hide();

    contentView()->setLayerBackgroundColor(Qt::transparent);
    contentView()->setCornerRadius(0);
    Anchors(contentView()).leading().trailing().height(400).centerY();
    Scheduler::shared().after(0.25, this, [this] { setupLayout(); });
}

void SuccessPopupAlertView::setupLayout() {
    BaseView* band = contentView();
    // The width is read on the next line, so pending layout has to be done first; with an old
    // width the band would get the wrong size and starting point.
    layoutIfNeeded(this);
    const double width = band->width();
    band->addSubviews({bgImageView_, animationView_, iconImageView_, nameTextField_, desTextField_});
    Anchors background(bgImageView_);
    background.size(width, 269).centerY();
    popupConstraintLeft_ = background.leadingC(Anchor{}, width);  // waits just right of the popup
    // The title is centred on the band's top edge, so half of it stands above. The band is 269
    // high and centred in the 400-point content, which leaves (400 - 269) / 2 = 65.5 points above
    // and below it.
    Anchors(animationView_).centerX().centerY(topOf(bgImageView_)).size(style_.titleSize.width(), style_.titleSize.height());
    Anchors icon(iconImageView_);
    icon.center();
    popupConstrainWidth_ = icon.widthC(style_.iconStartSide);
    popupConstrainHeight_ = icon.heightC(style_.iconStartSide);
    Anchors(nameTextField_).centerX(iconImageView_).top(bottomOf(iconImageView_), style_.nameGap);
    Anchors(desTextField_).centerX(style_.hintUnderIcon ? iconImageView_ : bgImageView_).top(bottomOf(bgImageView_), 25);
    Scheduler::shared().after(0.1, this, [this] { startPopupAnimation(); });
}

void SuccessPopupAlertView::startPopupAnimation() {
    popupConstraintLeft_->animateConstant(0, 0.25, TimingFunction::Default, [this] {
        animationView_->show();
        animationView_->play();
        iconImageView_->show();
        startSizeAnimation();
    });
}

void SuccessPopupAlertView::startSizeAnimation() {
    popupConstrainHeight_->animateConstant(iconSide, 0.25, TimingFunction::Default);
    // Both sides take the same time and only the width carries the callback, so the name, the hint
    // and the blinking start once.
    popupConstrainWidth_->animateConstant(iconSide, 0.25, TimingFunction::Default, [this] {
        nameTextField_->show();
        desTextField_->show();
        blink(blinkCycles);
    });
}

// Each cycle starts the next from the end of its second fade, so 1000 cycles last about 1000 s; at
// 0 the chain stops with the hint at full opacity.
void SuccessPopupAlertView::blink(int cycles) {
    if (cycles <= 0)
        return;
    desTextField_->animateAlpha(0.3, 0.5, TimingFunction::EaseIn, [this, cycles] {
        desTextField_->animateAlpha(1, 0.5, TimingFunction::EaseIn, [this, cycles] { blink(cycles - 1); });
    });
}
