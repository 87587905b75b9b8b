/*
 * Leads the user through a three-step setup by swapping pages in a fixed frame and setting the
 * shared audio device manager's switches to suit. The pages' forward buttons call showDeviceStep,
 * showTestStep, showEndStep and finishGuide in turn, and the last one leaves the guide and
 * restores the calibration mode. The steps rely on that order: the test step keeps the list page
 * that the device step put on the left, and the end step hides it. The switches belong to the
 * shared manager and not to this controller.
 */
#include "AudioGuideController.h"

#include "Anchors.h"
#include "AppConfig.h"
#include "AudioControl.h"
#include "AudioControlServices.h"
#include "AudioDeviceManager.h"
#include "AudioViewStyle.h"
#include "AuthManager.h"
#include "Colors.h"
#include "Fonts.h"
#include "UserDefaults.h"
#include "Workspace.h"
#include "ZVRtvcManager.h"

#include <QPointer>

namespace {
void toast(const QString& text) {
    AudioControlServices::current().feedback->showToast(text);
}

// Makes a page on first use and hands its forward button to the controller.
template <class Page>
Page* page(Page*& field, AudioGuideController* owner, void (AudioGuideController::*next)() = nullptr) {
    // A kept page is returned as it is, so its closure is set once. The inner part is compiled
    // only for page types with a clickComeClosure, and these have to be given a step, since next
    // is called without a null test. The guarded pointer makes a click do nothing once the
    // controller is gone.
    if (!field) {
        field = make<Page>();
        if constexpr (requires { field->clickComeClosure; }) {
            QPointer<AudioGuideController> self(owner);
            field->clickComeClosure = [self, next] {
                if (self)
                    (self.data()->*next)();
            };
        }
    }
    return field;
}
}  // namespace

// The calibration mode is read here, before showTestStep turns it off, so the const member still
// holds the earlier setting when finishGuide needs it.
AudioGuideController::AudioGuideController(QObject* parent)
    : BaseViewController(parent), isOpenSignMode(AudioControl::devices().isOpenSignMode) {}

AudioGuideStarView* AudioGuideController::audioGuideStarView() {
    return page(audioGuideStarView_, this, &AudioGuideController::showDeviceStep);
}
AudioGuideStarRightView* AudioGuideController::audioGuideStarRightView() {
    return page(audioGuideStarRightView_, this);
}
AudioGuideListView* AudioGuideController::audioGuideListView() {
    return page(audioGuideListView_, this);
}
AudioGuideContinueRightView* AudioGuideController::audioGuideContinueRightView() {
    return page(audioGuideContinueRightView_, this, &AudioGuideController::showTestStep);
}
AudioGuideSucessRightView* AudioGuideController::audioGuideSucessRightView() {
    return page(audioGuideSucessRightView_, this, &AudioGuideController::showEndStep);
}
AudioGuideEndView* AudioGuideController::audioGuideEndView() {
    return page(audioGuideEndView_, this, &AudioGuideController::finishGuide);
}
AudioGuideEndRightView* AudioGuideController::audioGuideEndRightView() {
    return page(audioGuideEndRightView_, this);
}

void AudioGuideController::setupUI() {
    setupFrame();
    addLeftPage(audioGuideStarView());
    rightView = new View;
    baseView()->addSubview(rightView);
    Anchors(rightView).trailing().top().bottom().width(429);
    addRightPage(audioGuideStarRightView());
    // Stored as the guide opens and not when it ends, so a guide left halfway has the key set too.
    UserDefaults::standard().setString(AuthManager::loadGuideVideoKey, "loadGuideVideoValus");
    loginEngine();
    if (AuthManager::shared().isShowGuideClose) {
        // The button sits in the corner of the right area, so it is added after rightView to lie
        // above it. Later right pages become children of rightView and do not cover it.
        clonseBtn = new Button;
        clonseBtn->setImage(Image::named("guide_close_icon"));
        baseView()->addSubview(clonseBtn);
        Anchors(clonseBtn).trailing(nullptr, -20).top(nullptr, 20).size(30, 30);
        clonseBtn->onTap(this, [this] { closeGuide(); });
    }
}

void AudioGuideController::setupFrame() {
    topBgView = new View;
    topBgView->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
    topBgView->setCornerRadius(22);
    circleProgressView = make<GradientCircleProgressView>();
    circleProgressView->lineWidth = 3;
    progressTextField = styledLabel("1/3", Font::semibold(16), "#4D58FE");
    imageView = filledImageView("guide_question_icon");
    questionTextField = styledLabel("Get help", Font::regular(13), "#94919E");
    questionBtn = new Button;
    baseView()->addSubviews({topBgView, circleProgressView, progressTextField, imageView, questionTextField, questionBtn});
    Anchors(topBgView).leading(nullptr, 65).top(nullptr, 35).size(44, 44);
    Anchors(circleProgressView).center(topBgView).size(44, 44);
    Anchors(progressTextField).center(topBgView);
    Anchors(imageView).leading(nullptr, 62).bottom(nullptr, -47).size(17, 17);
    Anchors(questionTextField).leading(trailingOf(imageView), 5).centerY(imageView);
    Anchors(questionBtn).leading(leadingOf(imageView)).trailing(trailingOf(questionTextField)).centerY(imageView).height(20);
    questionBtn->onTap(this, [this] { openHelpPage(); });
    setStep(0.33, "1/3");
}

void AudioGuideController::loginEngine() {
    const auto user = AuthManager::shared().userModel();
    // Without a user or a token there is no login, but the guide carries on; no step waits for the
    // result.
    if (!user || !user->sdkraToken) {
        toast("sdkraToken不存在");
        return;
    }
    ZVRtvcManager::shared().login(*user->sdkraToken, [] {}, [](const QString& message) { toast(message); });
}

// Shows a page that may be new or returning. One that has a parent is already anchored, so it is
// only unhidden. The width of 507 is what the right area's 429 leaves of the 936-point guide, and
// the margins give a height of 666 - 79 - 65 = 522.
void AudioGuideController::addLeftPage(QWidget* page) {
    page->setHidden(false);
    if (page->parentWidget())
        return;
    baseView()->addSubview(page);
    Anchors(page).leading().top(nullptr, 79).bottom(nullptr, -65).width(507);
}

void AudioGuideController::addRightPage(QWidget* page) {
    page->setHidden(false);
    if (page->parentWidget())
        return;
    rightView->addSubview(page);
    Anchors(page).edges();
}

// Sets the ring's stored value and its layer together so that they agree. The counter text is not
// derived from progress, a share from 0 to 1, so callers have to pass a matching pair, such as
// 0.66 with "2/3".
void AudioGuideController::setStep(double progress, const QString& counter) {
    circleProgressView->progress = progress;
    circleProgressView->progressLayer().setStrokeEnd(progress);
    progressTextField->setText(counter);
}

void AudioGuideController::showDeviceStep() {
    audioGuideStarView()->setHidden(true);
    addLeftPage(audioGuideListView());
    audioGuideStarRightView()->setHidden(true);
    addRightPage(audioGuideContinueRightView());
    setStep(0.66, "2/3");
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isChangeOfVoice = false;  // the user hears the raw microphone first
    devices.isChangeOfVoiceDidSet();
    devices.isOpenMicrophone = true;
    devices.isOpenMicrophoneDidSet();
    devices.isAuricularReturn = true;
    devices.audioManager->starAuricularReturn();
}

// Changes the right page alone: the device list stays on the left and the ring stays at "2/3", as
// this is the second half of that step.
void AudioGuideController::showTestStep() {
    audioGuideContinueRightView()->setHidden(true);
    addRightPage(audioGuideSucessRightView());
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isOpenSignMode = false;
    devices.isOpenSignModeDidSet();
    devices.checkSignMode();
    // The guide voice goes to the engine only: the application's current voice stays. Once the
    // engine holds it, the road converts (on a first run no voice was ready before).
    devices.engine()->setSpeaker(
        guideVoiceId, guideSampleRate,
        [manager = QPointer(&devices)](const QString&) {
            if (manager)
                manager->markVoiceReady();
        },
        [](const QString& message) { toast(message); });
    // The switch goes on whatever the engine answers; a failure shows its message and
    // markVoiceReady is not called from here.
    devices.isChangeOfVoice = true;
    devices.isChangeOfVoiceDidSet();
}

void AudioGuideController::showEndStep() {
    audioGuideListView()->setHidden(true);
    addLeftPage(audioGuideEndView());
    audioGuideSucessRightView()->setHidden(true);
    addRightPage(audioGuideEndRightView());
    setStep(1.0, "3/3");
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isOpenMicrophone = false;
    devices.isOpenMicrophoneDidSet();
}

// The calibration mode comes back once the main window has replaced the guide (and this
// controller with it), so a recorder that the check opens shows over the main window.
void AudioGuideController::finishGuide() {
    // Copied to a local because finishAudioGuide can end this controller; after that call no
    // member is touched.
    const bool restoreSignMode = isOpenSignMode;
    AuthManager::shared().finishAudioGuide();
    if (!restoreSignMode)
        return;
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isOpenSignMode = true;
    devices.isOpenSignModeDidSet();
    devices.checkSignMode();
}

// The close button stays in the frame at each step, so the microphone is switched off here as
// well: the user may leave before showEndStep has done it.
void AudioGuideController::closeGuide() {
    AudioDeviceManager& devices = AudioControl::devices();
    devices.isOpenMicrophone = false;
    devices.isOpenMicrophoneDidSet();
    AuthManager::shared().finishAudioGuide();
}

void AudioGuideController::openHelpPage() {
    Workspace::openURL(AppConfig::current().productSite + "/supported-apps");
}
