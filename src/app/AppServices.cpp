// The start-up's real services: the engine SDK, the sound system, and what the audio managers
// show through the windows (toast, loading overlay, the signed-in user, the download and recorder
// dialogs).
#include "AppDelegate.h"
#include "AudioControlServices.h"
#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "Loading.h"
#include "MainDownAlertView.h"
#include "Toast.h"
#include "ZVRtvcManager.h"

#include "RecoderView.h"

namespace {
// Fills a Services with functions that look up the shared managers only when called, so building
// the table starts nothing by itself. Its audio step first hands the audio code small adapters for
// feedback, user and download dialog, then takes the device manager through observers, default
// devices and set-up. The adapters keep no state: each call goes straight on to the toast, the
// overlay or the session.
class WindowFeedback : public UserFeedback {
public:
    void showToast(const QString& text) override { Toast::show(text); }
    void showLoading() override { Loading::show(); }
    void hideLoading() override { Loading::shared().hide(); }
};

class SessionUser : public SignedInUser {
public:
    std::optional<QString> uid() const override {
        const auto user = AuthManager::shared().userModel();
        // Gives nullopt both when there is no user model and when the model holds no inner user.
        return user && user->user ? user->user->uid : std::nullopt;
    }
};
}  // namespace

AppDelegate::Services AppDelegate::systemServices() {
    Services services;
    services.resumeDownloads = [] { ZVRtvcManager::shared().resumeDownloads(); };
    services.setEnvironment = [](bool isProduction) { ZVRtvcManager::shared().setEnvironment(isProduction); };
    services.setupAudioDevices = [] {
        // The adapters are in place before the device calls below, so code those calls reach finds
        // them set.
        AudioControlServices::current().feedback = std::make_shared<WindowFeedback>();
        AudioControlServices::current().user = std::make_shared<SessionUser>();
        AudioControlServices::current().downloadDialog = std::make_shared<WindowDownloadDialog>();
        AudioDeviceManager& devices = AudioDeviceManager::shared();
        devices.addDeviceObservers();
        devices.useSystemDefaultInputDevice();
        devices.useSystemDefaultOutputDevice();
        devices.setupAudioDevices();
        // The calibration recorder opens over the main window.
        AudioControlServices::current().recorderDialog = std::make_shared<RecoderViewDialog>();
    };
    services.clearCurrentVoice = [] { AudioManager::shared().setSpeakerModel(nullptr); };
    services.switchMicrophoneOff = [] {
        AudioDeviceManager& devices = AudioDeviceManager::shared();
        // The flag is written first: the DidSet call takes no argument, so the new value has to be
        // in the field already.
        devices.isOpenMicrophone = false;
        devices.isOpenMicrophoneDidSet();
    };
    return services;
}
