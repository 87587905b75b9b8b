#include "MainBuySucessAlertView.h"

#include "Colors.h"
#include "Scheduler.h"
#include "StoreViews.h"

void MainBuySucessAlertView::setupContent() {
    isDisMiss = true;
    bgImageView_ = storeImage("main_buySucessBg_icon");
    animationView_ = new LottieView;
    animationView_->setAnimationNamed("main_buySucess_title");
    animationView_->loopMode = LottieView::LoopMode::loop;
    animationView_->animationSpeed = 1.0;
    iconImageView_ = storeImage(QString());
    nameTextField_ = storeLabel(QString(), Font::medium(16), "#000000", Qt::AlignHCenter);
    desTextField_ = storeLabel("Click elsewhere to close", Font::semibold(14), "#FFFFFF", Qt::AlignHCenter);

    contentView()->setLayerBackgroundColor(Qt::transparent);
    contentView()->setCornerRadius(0);
    Anchors(contentView()).leading().trailing().height(400).centerY();
    Scheduler::shared().after(0.25, this, [this] { setupLayout(); });
}

void MainBuySucessAlertView::modelDidSet() {
    if (!model)
        return;
    iconImageView_->setImageURL(model->coverImage.value_or(QString()), Image::named("speaker_placeholder_icon"));
    nameTextField_->setText(model->name.value_or(QString()));
}

void MainBuySucessAlertView::setupLayout() {
    BaseView* content = contentView();
    layoutIfNeeded(this);
    const double width = content->width();
    content->addSubviews({bgImageView_, animationView_, iconImageView_, nameTextField_, desTextField_});
    for (QWidget* later : std::initializer_list<QWidget*>{animationView_, iconImageView_,
                           nameTextField_, desTextField_})
        later->hide();
    Anchors band(bgImageView_);
    band.size(width, 269).centerY();
    popupConstraintLeft_ = band.leadingC(Anchor{}, width);
    Anchors(animationView_).centerX().centerY(topOf(bgImageView_)).size(396, 114);
    Anchors icon(iconImageView_);
    icon.center();
    popupConstrainWidth_ = icon.widthC(30);
    popupConstrainHeight_ = icon.heightC(30);
    Anchors(nameTextField_).centerX(iconImageView_).top(bottomOf(iconImageView_), 5);
    Anchors(desTextField_).centerX(iconImageView_).top(bottomOf(bgImageView_), 25);
    Scheduler::shared().after(0.1, this, [this] { startPopupAnimation(); });
}

void MainBuySucessAlertView::startPopupAnimation() {
    popupConstraintLeft_->animateConstant(0, 0.25, TimingFunction::Default, [this] {
        animationView_->show();
        animationView_->play();
        iconImageView_->show();
        startSizeAnimation();
    });
}

void MainBuySucessAlertView::startSizeAnimation() {
    popupConstrainHeight_->animateConstant(122, 0.25, TimingFunction::Default);
    popupConstrainWidth_->animateConstant(122, 0.25, TimingFunction::Default, [this] {
        nameTextField_->show();
        desTextField_->show();
        blink(blinkCycles);
    });
}

void MainBuySucessAlertView::blink(int cycles) {
    if (cycles <= 0)
        return;
    desTextField_->animateAlpha(0.3, 0.5, TimingFunction::EaseIn, [this, cycles] {
        desTextField_->animateAlpha(1, 0.5, TimingFunction::EaseIn, [this, cycles] { blink(cycles - 1); });
    });
}
