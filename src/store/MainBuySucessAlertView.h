#pragma once
// The popup that celebrates a bought voice: a band slides in from the right, the title
// animation loops on its top edge, the cover grows, then the name and a blinking "Click
// elsewhere to close" appear. A click outside the band closes it.

#include "Anchors.h"
#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "LottieView.h"
#include "Models.h"

#include <memory>

class MainBuySucessAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    std::shared_ptr<SpeakersListModel> model;
    void modelDidSet();

    // The timed stages (0.25 s after creation, 0.1 s later, when the slide ends).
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

protected:
    void setupContent() override;

private:
    // The hint's opacity 1 → 0.3 → 1 (0.5 s each way, ease-in), `cycles` times.
    void blink(int cycles);

    ConstraintRef popupConstraintLeft_;
    ConstraintRef popupConstrainWidth_, popupConstrainHeight_;
    ImageView* bgImageView_ = nullptr;
    LottieView* animationView_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    Label* nameTextField_ = nullptr;
    Label* desTextField_ = nullptr;
};
