#pragma once
// The "Automatic Calibration" dialog: the user reads a text aloud for 10 seconds, may play
// the take back, records again or saves. Every completed take is kept at once as the
// calibration recording; "Save" runs the calibration check when calibration mode is on.

#include "AudioControlServices.h"
#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "LottieView.h"
#include "Scheduler.h"

#include <functional>

enum class RecorderType { start, recoderIng, recoderEnd, playIng, playerEnd };

// The help icon: reports the pointer entering (true) and leaving (false).
class RecoderTipImageView : public BaseView {
    Q_OBJECT
public:
    explicit RecoderTipImageView(QWidget* parent = nullptr) : BaseView(parent) {}
    void setupUI() override;
    std::function<void(bool)> clickReloadClosure;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class RecoderView : public BaseContentAlertView {
    Q_OBJECT
public:
    explicit RecoderView(QWidget* parent = nullptr) : BaseContentAlertView(parent) {}
    ~RecoderView() override;

    static constexpr int takeSeconds = 10;
    // A shorter take is not kept. A Bluetooth microphone starts two seconds into the count, so
    // its whole take holds about eight.
    static constexpr double wholeTakeSeconds = 7.0;
    static constexpr int animationLevel = 46;  // levels above this move the animation

    int countDownSeconds = 0;
    int countPlaySeconds = 0;
    // Runs after each completed take.
    std::function<void()> clickRecordOverClosure;

    RecorderType type() const { return type_; }
    void setType(RecorderType type);

    Label* titleTextField() const { return titleTextField_; }
    Label* timeTextField() const { return timeTextField_; }
    Button* rightBtn() const { return rightBtn_; }
    Button* leftBtn() const { return leftBtn_; }
    Button* playerBtn() const { return playerBtn_; }
    Button* closeBtn() const { return closeBtn_; }
    LottieView* animationView() const { return animationView_; }
    RecoderTipImageView* tipBtn() const { return tipBtn_; }
    ImageView* tipImageView() const { return tipImageView_; }
    bool isTiming() const { return timer_ != 0; }
    bool isTimingPlay() const { return timerPlay_ != 0; }

    void clickRightBtn();
    void clickPlayerBtn();
    void clickLeftBtn();
    void microphoneRecoderVolumeWithNotify(const QVariant& object);

    static inline const QString noMicrophoneText =
        QStringLiteral("No microphone was found, so nothing was recorded. Connect one and record again.");

protected:
    void setupContent() override;

private:
    void typeDidSet();
    void startTimer();
    void startPlayTimer();
    void timerAction();
    void timerPlayAction();
    void finishTake();
    void stopTimer(Scheduler::TimerId& timer);
    // Stops a recording or a playback in progress.
    void stopActivity() override;
    void dismissAction();

    RecorderType type_ = RecorderType::start;
    Scheduler::TimerId timer_ = 0;
    Scheduler::TimerId timerPlay_ = 0;
    bool capturing_ = false;  // the take runs on a microphone
    bool stopped_ = false;

    Label* titleTextField_ = nullptr;
    RecoderTipImageView* tipBtn_ = nullptr;
    ImageView* tipImageView_ = nullptr;
    Button* closeBtn_ = nullptr;
    LottieView* animationView_ = nullptr;
    Button* playerBtn_ = nullptr;
    Label* timeTextField_ = nullptr;
    Button* rightBtn_ = nullptr;
    Button* leftBtn_ = nullptr;
};

// Shows the recorder for the device manager.
class RecoderViewDialog : public RecorderDialog {
public:
    void present() override;
};
