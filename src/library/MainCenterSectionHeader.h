#pragma once
// The 40-point header above each ordinary group of the voice grid: a fold arrow, the group's
// title and, for the weekly free voices, a "DD:HH:MM:SS Left" count-down to the end of the
// rotation (the first free voice's `endAt` against the computer's clock), over a thin line.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "Models.h"
#include "Scheduler.h"

#include <functional>
#include <memory>

class MainCenterSectionHeader : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    ~MainCenterSectionHeader() override;

    std::function<void()> clickChangeOpenClosure;
    std::shared_ptr<SpeakersGroupListModel> model;
    void modelDidSet();

    void startCountdown();
    void runCountdown(qint64 remaining);
    void showRemaining(qint64 seconds);
    // "DD:HH:MM:SS Left"; days may take more than two digits.
    static QString remainingText(qint64 seconds);

    // The computer's clock in whole seconds since 1970; tests set their own.
    static inline std::function<qint64()> clock;

    ImageView* inputImageView() const { return inputImageView_; }
    Button* inputBtn() const { return inputBtn_; }
    Label* inputTitleLabel() const { return inputTitleLabel_; }
    BaseView* timeView() const { return timeView_; }
    Label* timeLabel() const { return timeLabel_; }
    // Counting down, also while not shown (when it does not tick).
    bool isCounting() const { return counting_; }

    void setupUI() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void invalidateTimer();
    void tickWhileSeen();

    ImageView* inputImageView_ = nullptr;
    Button* inputBtn_ = nullptr;
    Label* inputTitleLabel_ = nullptr;
    BaseView* timeView_ = nullptr;
    ImageView* timeImageView_ = nullptr;
    Label* timeLabel_ = nullptr;
    BaseView* line_ = nullptr;
    Scheduler::TimerId timer_ = 0;
    qint64 remaining_ = 0;
    bool counting_ = false;
};
