#pragma once
// The popup that celebrates a claimed invite reward: a band slides in from the right, the
// title animation loops on its top edge, the coupon settles from 146 to 122 points, then
// "Coupon" and a blinking "Click elsewhere to close" appear. A click outside the band closes it.

#include "Anchors.h"
#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "LottieView.h"

class ActivitySucessAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    // The timed steps (0.25 s after creation, 0.1 s later, when the slide ends).
    void setupLayout();
    void startPopupAnimation();
    void startSizeAnimation();

    static constexpr int blinkCycles = 1000;

    ImageView* bgImageView() const { return bgImageView_; }
    LottieView* animationView() const { return animationView_; }
    ImageView* iconImageView() const { return iconImageView_; }
    Label* nameTextField() const { return nameTextField_; }
    Label* desTextField() const { return desTextField_; }
    ConstraintRef popupConstraintLeft() const { return popupConstraintLeft_; }
    ConstraintRef popupConstrainSize() const { return popupConstrainWidth_; }

protected:
    void setupContent() override;

private:
    // The hint's opacity 1 → 0.3 → 1 (each way `duration` s, ease-in), `cycles` times.
    void blinkAnimation(double duration, int cycles);

    ConstraintRef popupConstraintLeft_;
    ConstraintRef popupConstrainWidth_, popupConstrainHeight_;
    ImageView* bgImageView_ = nullptr;
    LottieView* animationView_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    Label* nameTextField_ = nullptr;
    Label* desTextField_ = nullptr;
};
