/*
 * Runs the calibration dialog, in which the user reads a text aloud, may listen to the take, and
 * saves it. type_ is the state everything depends on: setType stores it, and typeDidSet adapts the
 * buttons, the animation, the time and the timers. A normal run goes from start through recoderIng
 * to recoderEnd, with playIng and playerEnd for listening. One-second timers end both recording
 * and playback, while capture and sound belong to the device manager's signAudioManager. Leaving
 * early has to stop whatever the current state has running.
 */
#include "RecoderView.h"

#include "Anchors.h"
#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "AudioViewStyle.h"
#include "Colors.h"
#include "Fonts.h"
#include "NotificationCenter.h"

#include <QPointer>

namespace {
// The line breaks are part of the text, so the label that shows it must allow more than one line.
const QString readingText = QStringLiteral(
    "Zorvane Al focuses on revolutionizing human communication through natural\n"
    "and ultra-realistic Al voices. This is the best Al voice enhanceer I have ever seen.\n"
    "use it on my Twitter space, Discord, and games everyday.");
}  // namespace

void RecoderTipImageView::setupUI() {
    auto* icon = filledImageView("main_recoderTip_icon");
    // Mouse events over the icon go to the view behind it, which handles the hovering.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    addSubview(icon);
    Anchors(icon).size(14, 14).center();
}

// One closure serves both directions: true when the pointer enters and false when it leaves. It
// may be unset.
void RecoderTipImageView::enterEvent(QEnterEvent* event) {
    BaseView::enterEvent(event);
    if (clickReloadClosure)
        clickReloadClosure(true);
}

void RecoderTipImageView::leaveEvent(QEvent* event) {
    BaseView::leaveEvent(event);
    if (clickReloadClosure)
        clickReloadClosure(false);
}

void RecoderViewDialog::present() {
    auto* dialog = make<RecoderView>();
    // setType changes the controls at once, so the dialog's content has to be built before this
    // call.
    dialog->setType(RecorderType::start);
    dialog->show();
}

// stopActivity does its work only once, so nothing is stopped twice after a regular dismissal. The
// timers' callbacks use this dialog and must be cancelled with it.
RecoderView::~RecoderView() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // Removed with the window's content rather than dismissed: stop what the dialog started.
    stopActivity();
    stopTimer(timer_);
    stopTimer(timerPlay_);
}

void RecoderView::setupContent() {
    BaseView* card = contentView();
    Anchors(card).size(538, 397).center();

    titleTextField_ = styledLabel("Automatic Calibration", Font::medium(14), "#0A1629");
    tipBtn_ = make<RecoderTipImageView>();
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_close_icon"));
    auto* topView = make<BaseView>();
    topView->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
    topView->setCornerRadius(7);
    auto* bottomView = make<BaseView>();
    bottomView->setLayerBackgroundColor(hexColor("#FFFFFF", 1.0));
    bottomView->setBorderWidth(1);
    bottomView->setBorderColor(hexColor("#4D58FE", 0.1));
    bottomView->setCornerRadius(7);
    rightBtn_ = new Button;
    rightBtn_->setLayerBackgroundColor(hexColor("#4D58FE"));
    rightBtn_->setCornerRadius(7);
    leftBtn_ = new Button;
    leftBtn_->setStyledTitle(hexColor("#4D58FE"), Font::regular(13), "Record Again");
    leftBtn_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    leftBtn_->setBorderWidth(1);
    leftBtn_->setBorderColor(hexColor("#4D58FE"));
    leftBtn_->setCornerRadius(7);
    card->addSubviews({titleTextField_, tipBtn_, closeBtn_, topView, bottomView, rightBtn_, leftBtn_});
    Anchors(titleTextField_).leading(nullptr, 30).top(nullptr, 30);
    Anchors(tipBtn_).size(14, 18).leading(trailingOf(titleTextField_), 5).centerY(titleTextField_);
    Anchors(closeBtn_).size(30, 30).trailing(nullptr, -20).centerY(titleTextField_);
    Anchors(topView).size(455, 200).centerX().top(bottomOf(tipBtn_), 17);
    // The white card starts 110 points below the top of the tinted one, which is 200 high. It
    // therefore covers the lower 90 points and reaches 37 beyond, leaving the upper 110 for the
    // reading text.
    Anchors(bottomView).size(455, 127).centerX().top(topOf(topView), 110);
    Anchors(rightBtn_).size(78, 34).trailing(nullptr, -20).bottom(nullptr, -34);
    Anchors(leftBtn_).size(96, 34).trailing(leadingOf(rightBtn_), -18).bottom(nullptr, -34);

    auto* starTextField = styledLabel("Please Read", Font::regular(12), "#3D3F52");
    auto* starL = filledImageView("main_recoderStarL_icon");
    auto* starR = filledImageView("main_recoderStarR_icon");
    auto* stardesTextField = styledLabel(readingText, Font::regular(12), "#4D58FE");
    stardesTextField->setNumberOfLines(0);
    stardesTextField->setAlignment(Qt::AlignHCenter);
    stardesTextField->setPreferredMaxLayoutWidth(455);  // never wider than its card
    topView->addSubviews({starTextField, starL, starR, stardesTextField});
    Anchors(starTextField).centerX().top(nullptr, 10);
    Anchors(starL).size(21, 10).trailing(leadingOf(starTextField), -5).centerY(starTextField);
    Anchors(starR).size(21, 10).leading(trailingOf(starTextField), 5).centerY(starTextField);
    Anchors(stardesTextField).centerX().top(bottomOf(starTextField), 4);

    animationView_ = make<LottieView>();
    animationView_->setAnimationNamed("main_recoder_play");
    animationView_->loopMode = LottieView::LoopMode::loop;
    animationView_->animationSpeed = 1.0;
    playerBtn_ = new Button;
    playerBtn_->setImage(Image::named("main_recoderPlay_icon"));
    timeTextField_ = styledLabel("00:00", Font::medium(12), "#4D58FE");
    bottomView->addSubviews({animationView_, playerBtn_, timeTextField_});
    Anchors(animationView_).size(164, 70).centerX().top(nullptr, 22);
    Anchors(playerBtn_).size(35, 42).leading(trailingOf(animationView_), 12).centerY(animationView_);
    Anchors(timeTextField_).centerX().top(bottomOf(animationView_));

    // The tip lies over the dialog rather than the card, so it may reach beyond the card's top.
    tipImageView_ = filledImageView("main_recoderTipL_icon");
    addSubview(tipImageView_);
    tipImageView_->hide();
    Anchors(tipImageView_).size(260, 36).leading(centerXOf(tipBtn_)).bottom(topOf(tipBtn_));

    QPointer<RecoderView> self(this);
    closeBtn_->onTap(disposeBag(), [this] { dismiss(); });
    rightBtn_->onTap(disposeBag(), [this] { clickRightBtn(); });
    playerBtn_->onTap(disposeBag(), [this] { clickPlayerBtn(); });
    leftBtn_->onTap(disposeBag(), [this] { clickLeftBtn(); });
    tipBtn_->clickReloadClosure = [self](bool inside) {
        if (self)
            self->tipImageView_->setVisible(inside);
    };

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "stopSignProCheck", [this](const QVariant&) { dismiss(); });
    center.addObserver(this, "microphoneRecoderVolume",
                       [this](const QVariant& level) { microphoneRecoderVolumeWithNotify(level); });
    clickTouchMissClosure = [self] {
        if (self)
            self->dismissAction();
    };
    // Brings the new controls into line with the initial type; until now both optional buttons are
    // visible and the right one has no title.
    typeDidSet();
}

void RecoderView::setType(RecorderType type) {
    type_ = type;
    typeDidSet();
}

void RecoderView::typeDidSet() {
    // A take exists in recoderEnd, playIng and playerEnd; only then can it be played or recorded
    // again.
    const bool hasTake = type_ != RecorderType::start && type_ != RecorderType::recoderIng;
    playerBtn_->setVisible(hasTake);
    leftBtn_->setVisible(hasTake);
    const char* title = type_ == RecorderType::start ? "Start" : type_ == RecorderType::recoderIng ? "RecordIng" : "Save";
    rightBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::regular(13), title);
    if (type_ == RecorderType::recoderIng || type_ == RecorderType::playIng)
        animationView_->play();
    else
        animationView_->stop();
    // While recording, the text is left alone, because timerAction counts it up.
    if (type_ == RecorderType::start)
        timeTextField_->setText("00:00");
    else if (hasTake)
        timeTextField_->setText("00:10");
    if (type_ != RecorderType::recoderIng)
        stopTimer(timer_);
    // playerEnd is not in this list, so code that moves to it has to stop the playback timer
    // itself, as timerPlayAction and clickRightBtn do.
    if (type_ == RecorderType::start || type_ == RecorderType::recoderIng || type_ == RecorderType::recoderEnd)
        stopTimer(timerPlay_);
}

// Zero means no timer. Taking the field by reference lets it be cleared here, so a second call
// does nothing.
void RecoderView::stopTimer(Scheduler::TimerId& timer) {
    if (timer)
        Scheduler::shared().cancel(timer);
    timer = 0;
}

// The one button starts a recording or saves a take, depending on the state. During a recording it
// is ignored, so a take ends by its timer. During playback it first stops the sound and then goes
// on to save.
void RecoderView::clickRightBtn() {
    AudioDeviceManager& devices = AudioControl::devices();
    switch (type_) {
    case RecorderType::start:
        setType(RecorderType::recoderIng);
        startTimer();
        // Remembered from the start of the recording, so that finishTake can tell a missing
        // microphone from a failed recording even if the device has changed since.
        capturing_ = devices.defaultInputDevice.has_value();
        devices.startSignCapture();
        return;
    case RecorderType::recoderIng:
        return;
    case RecorderType::playIng:
        setType(RecorderType::playerEnd);
        devices.signAudioManager->stopAuricularReturn();
        break;
    case RecorderType::recoderEnd:
    case RecorderType::playerEnd:
        break;
    }
    stopTimer(timerPlay_);
    // With the mode on, the recording is handed over for checking and the dialog is not closed
    // here; the stopSignProCheck notification closes it.
    if (devices.isOpenSignMode)
        devices.checkRecoderFile();
    else
        dismiss();
}

void RecoderView::startTimer() {
    stopTimer(timer_);
    timer_ = Scheduler::shared().every(1.0, this, [this] { timerAction(); });
}

void RecoderView::startPlayTimer() {
    stopTimer(timerPlay_);
    timerPlay_ = Scheduler::shared().every(1.0, this, [this] { timerPlayAction(); });
}

// Counts up, despite the field's name: the first tick shows 00:01 and the ninth 00:09, and from
// the tenth on the text stays at 00:10.
void RecoderView::timerAction() {
    ++countDownSeconds;
    timeTextField_->setText(countDownSeconds > 9 ? QStringLiteral("00:10") : "00:0" + QString::number(countDownSeconds));
    if (countDownSeconds == takeSeconds)
        finishTake();
}

// The counter is reset here for the next recording. The state moves to recoderEnd first and goes
// back to start if the take turns out to be unusable, which also hides the playback controls
// again.
void RecoderView::finishTake() {
    stopTimer(timer_);
    setType(RecorderType::recoderEnd);
    countDownSeconds = 0;
    AudioDeviceManager& devices = AudioControl::devices();
    // Only a whole take replaces the kept recording and with it every calibration value; the
    // recording file may still hold an earlier take when this one never ran.
    const auto recorded = devices.signAudioManager->stopCapture();
    const bool whole = recorded && *recorded >= wholeTakeSeconds;
    // The file is read only after a whole take, so old data in it cannot pass for the new
    // recording. Data that cannot be read counts as a failed take.
    const auto take = whole ? AudioDeviceManager::recoderInputData() : std::nullopt;
    if (!take) {
        setType(RecorderType::start);
        if (recorded)  // else the recorder has said why already
            AudioControlServices::current().feedback->showToast(capturing_ ? CalibrationRecorder::recordingFailedText
                                                                           : noMicrophoneText);
        return;
    }
    // Saved before the closure runs, so whoever is told finds the new take in place.
    devices.saveRecoderFile(*take);
    if (clickRecordOverClosure)
        clickRecordOverClosure();
}

// Playback starts only from a finished take or after an earlier playback, so it cannot run twice
// at once.
void RecoderView::clickPlayerBtn() {
    if (type_ != RecorderType::recoderEnd && type_ != RecorderType::playerEnd)
        return;
    setType(RecorderType::playIng);
    // Every playback counts its own ten seconds.
    countPlaySeconds = 0;
    startPlayTimer();
    AudioDeviceManager& devices = AudioControl::devices();
    // Without an output device nothing is played, but the timer still runs and leads to playerEnd
    // as usual.
    if (devices.defaultOutputDevice) {
        devices.signAudioManager->setAuricularReturnDeviceName(devices.defaultOutputDevice->name);
        devices.signAudioManager->starAuricularReturn();
    }
}

// Ends playback on the tick that reaches takeSeconds, going by the count and not by the sound
// itself.
void RecoderView::timerPlayAction() {
    if (++countPlaySeconds < takeSeconds)
        return;
    stopTimer(timerPlay_);
    setType(RecorderType::playerEnd);
    countPlaySeconds = 0;
    AudioControl::devices().signAudioManager->stopAuricularReturn();
}

// Going back to start does not delete the kept recording; that is replaced only when finishTake
// has a new whole take.
void RecoderView::clickLeftBtn() {
    if (type_ == RecorderType::playIng) {
        stopTimer(timerPlay_);
        AudioControl::devices().signAudioManager->stopAuricularReturn();
    }
    setType(RecorderType::start);
}

// The animation moves only while the voice is louder than animationLevel. play() is skipped when
// it is already running, since levels keep arriving. Late levels from outside a recording are
// ignored.
void RecoderView::microphoneRecoderVolumeWithNotify(const QVariant& object) {
    const auto level = levelFrom(object);
    if (!level || type_ != RecorderType::recoderIng)
        return;
    if (*level > animationLevel) {
        if (!animationView_->isAnimationPlaying())
            animationView_->play();
    } else {
        animationView_->stop();
    }
}

// type_ tells what is running: playback in playIng, capture in recoderIng. The result of
// stopCapture is dropped, so an interrupted take is never saved.
void RecoderView::stopActivity() {
    if (stopped_)
        return;
    stopped_ = true;
    if (type_ == RecorderType::playIng)
        AudioControl::devices().signAudioManager->stopAuricularReturn();
    if (type_ == RecorderType::recoderIng)
        AudioControl::devices().signAudioManager->stopCapture();
}

// Stops the work and then settles the switches, which the destructor does not do. The mode is
// turned off if the current voice has no sign data, and the microphone is opened again if
// isNeedOpenMicrophone asks for it. In both cases the field is set before its follow-up method is
// called.
void RecoderView::dismissAction() {
    stopActivity();
    stopTimer(timer_);
    stopTimer(timerPlay_);
    AudioDeviceManager& devices = AudioControl::devices();
    if (!devices.hasSignData(AudioControl::voices().speakerModel())) {
        devices.isOpenSignMode = false;
        devices.isOpenSignModeDidSet();
    }
    if (devices.isNeedOpenMicrophone) {
        devices.isOpenMicrophone = true;
        devices.isOpenMicrophoneDidSet();
    }
}
