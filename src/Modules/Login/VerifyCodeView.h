#pragma once
// One digit cell of the magic-code page: a box with the digit, a grey bar and a blue bar
// that blinks while the cell waits for the next digit.

#include "Animation.h"
#include "BaseView.h"
#include "Label.h"

#include <optional>

class VerifyCodeView : public BaseView {
    Q_OBJECT
public:
    enum Status { empty = 0, waiting = 1, filled = 2 };

    void setupUI() override;

    std::optional<int> status() const { return status_; }
    // Applies the look of the status on every store.
    void setStatus(int status);

    BaseView* contentView() const { return contentView_; }
    BaseView* line() const { return line_; }
    BaseView* line1() const { return line1_; }
    Label* numTextField() const { return numTextField_; }
    bool isBlinking() const { return blinking_; }

    // The blue bar fades 1 → 0.3 and back (ease-in, 0.8 s each way), 1000 times.
    static constexpr double blinkDuration = 0.8;
    static constexpr int blinkRepeatCount = 1000;

private:
    void addBlink();
    void removeBlink();

    std::optional<int> status_;
    BaseView* contentView_ = nullptr;
    BaseView* line_ = nullptr;
    BaseView* line1_ = nullptr;
    Label* numTextField_ = nullptr;
    bool blinking_ = false;
    Animator::Id blink_ = 0;
};
