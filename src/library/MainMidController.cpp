/*
 * Builds the tab views on first use, stacks them over the same area and runs the start sequence as
 * a chain of callbacks. The version check leads to startEngine, a successful sign-in to
 * engineLoginSucceeded, and that, directly or after the download dialog, to starEngineSucess,
 * which loads the speakers. Callbacks handed to longer-lived objects hold a QPointer, so an answer
 * that comes after the controller is gone does nothing.
 */
#include "MainMidController.h"

#include "Anchors.h"
#include "AudioDeviceManager.h"
#include "AuthManager.h"
#include "Colors.h"
#include "MainDownAlertView.h"
#include "NotificationCenter.h"
#include "Toast.h"
#include "UpdateManager.h"
#include "ZVRtvcManager.h"

// The purchase observer captures a bare this, so it must be removed before the object goes.
MainMidController::~MainMidController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

MainCenterViewModel* MainMidController::viewModel() {
    if (!viewModel_)
        viewModel_ = new MainCenterViewModel(control_, this);
    return viewModel_;
}

// Makes the view hidden on first use. The QPointer turns null if the widget is destroyed, and the
// next call then makes a new one.
template <class T>
T* MainMidController::tabView(QPointer<T>& view) {
    if (!view) {
        view = make<T>();
        view->hide();
    }
    return view;
}

// Kept apart from tabView because it needs the voice control and a reload callback. It is not
// hidden here, matching the initial value of currentType.
MainMidSoundLibraryView* MainMidController::soundLibraryView() {
    if (!soundLibraryView_) {
        soundLibraryView_ = make<MainMidSoundLibraryView>(control_);
        QPointer<MainMidController> self(this);
        soundLibraryView_->clickReloadClosure = [self] {
            if (self)
                self->viewModel()->getSpeakerList(false);
        };
    }
    return soundLibraryView_;
}
AudioSetupView* MainMidController::audioSetupView() { return tabView(audioSetupView_); }
MyAccountView* MainMidController::myAccountView() { return tabView(myAccountView_); }
PurchaseRecordView* MainMidController::purchaseRecordView() { return tabView(purchaseRecordView_); }

void MainMidController::setupUI() {
    baseView()->setLayerBackgroundColor(hexColor("#F4F5FF"));
    baseView()->addSubviews({soundLibraryView(), audioSetupView(), myAccountView(), purchaseRecordView()});
}

void MainMidController::setupLayout() {
    for (QWidget* tab : {static_cast<QWidget*>(soundLibraryView()), static_cast<QWidget*>(audioSetupView()),
                         static_cast<QWidget*>(myAccountView()), static_cast<QWidget*>(purchaseRecordView())})
        Anchors(tab).edges();
    viewModel()->setDelegate(this);
}

void MainMidController::setupData() {
    // The continuation is in place before the check can answer, also when it fails at once.
    QPointer<MainMidController> self(this);
    UpdateManager::shared().clickReloadClosure = [self] {
        if (self)
            self->startEngine();
    };
    UpdateManager::shared().checkVersion();
}

// Writing currentType alone changes nothing on screen; this has to be called after it.
void MainMidController::currentTypeDidSet() {
    soundLibraryView()->setHidden(currentType != TabSelectType::SoundLibrary);
    audioSetupView()->setHidden(currentType != TabSelectType::AudioSetup);
    myAccountView()->setHidden(currentType != TabSelectType::MyAccount);
    purchaseRecordView()->setHidden(currentType != TabSelectType::PurchaseRecord);
    if (currentType == TabSelectType::PurchaseRecord)
        purchaseRecordView()->getBuyedSpeakers();
}

// The voice changer and the monitor are switched on without regard to the sign-in result: a
// missing token only shows a message and the rest still runs.
void MainMidController::startEngine() {
    const auto user = AuthManager::shared().userModel();
    if (user && user->sdkraToken) {
        QPointer<MainMidController> self(this);
        ZVRtvcManager::shared().login(
            *user->sdkraToken,
            [self] {
                if (self)
                    self->engineLoginSucceeded();
            },
            [](const QString& message) { Toast::show(message); });
    } else {
        Toast::show("sdkraToken不存在");
    }
    AudioDeviceManager& devices = control_.devices();
    devices.isChangeOfVoice = true;
    devices.isChangeOfVoiceDidSet();
    devices.isAuricularReturn = true;
    devices.audioManager->starAuricularReturn();
    if (clickAuricularReturnClosure)
        clickAuricularReturnClosure();
    // One observer however often the sequence restarts (an optional update closed twice).
    NotificationCenter::defaultCenter().removeObserver(this, "BuySpeakerSucess");
    NotificationCenter::defaultCenter().addObserver(this, "BuySpeakerSucess", [this](const QVariant&) {
        buySpeakerSucess();
    });
}

void MainMidController::engineLoginSucceeded() {
    if (!ZVRtvcManager::shared().prepareMissingDownloads()) {
        starEngineSucess();
        return;
    }
    // The dialog object is a temporary that ends with this statement, so the callback must not
    // rely on it.
    WindowDownloadDialog().present([self = QPointer(this)] {
        if (self)
            self->starEngineSucess();
    });
}

void MainMidController::starEngineSucess() {
    // An expired sign-in ends the sequence here: neither the speaker list nor the activity update
    // is requested.
    if (AuthManager::shared().isLoginExpired()) {
        AuthManager::shared().logout();
        return;
    }
    // True marks the first load, which picks a voice; the reload button and a purchase pass false.
    viewModel()->getSpeakerList(true);
    NotificationCenter::defaultCenter().post("UpdataActivity");
}

void MainMidController::buySpeakerSucess() {
    viewModel()->getSpeakerList(false);
}
