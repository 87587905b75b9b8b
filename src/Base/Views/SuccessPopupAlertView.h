#pragma once
// The animated popup that celebrates a success: a full-width band slides in from the right,
// a title animation loops on its top edge, the icon grows (or settles) to 122 points about
// the centre, then the name and a blinking "Click elsewhere to close" appear. A click outside
// the band closes it. Subclasses give the pictures and sizes and fill the icon and name.

#include "Anchors.h"
#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "LottieView.h"

class SuccessPopupAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    struct Style {
        QString background;       // the band's image
        QString titleAnimation;
        QSize titleSize;
        QString icon;             // empty: the subclass fills the icon
        QString name;
        double iconStartSide = 0;  // the icon's side while the title appears
        double nameGap = 0;        // from the icon's bottom edge to the name's top edge
        bool hintUnderIcon = false;  // the hint is centred on the icon, else on the band
    };
    explicit SuccessPopupAlertView(Style style, QWidget* parent = nullptr)
        : BaseContentAlertView(parent), style_(std::move(style)) {}

    // The timed steps (0.25 s after creation, 0.1 s later, when the slide ends).
    void setupLayout();
    void startPopupAnimation();
    void startSizeAnimation();

    static constexpr int blinkCycles = 1000;
    static constexpr double iconSide = 122;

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
    // The hint's opacity 1 → 0.3 → 1 (0.5 s each way, ease-in), `cycles` times.
    void blink(int cycles);

    Style style_;
    ConstraintRef popupConstraintLeft_;
    ConstraintRef popupConstrainWidth_, popupConstrainHeight_;
    ImageView* bgImageView_ = nullptr;
    LottieView* animationView_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    Label* nameTextField_ = nullptr;
    Label* desTextField_ = nullptr;
};
