// The product's core path, end to end: a signed-in user starts the application against the
// stand-in service, the main window downloads the missing voice files in its dialog, picks a
// voice, and speech into the test microphone comes out converted on the virtual device; when the
// service refuses that pick, the virtual device stays silent.
#include "AppConfig.h"
#include "AppDelegate.h"
#include "AudioManager.h"
#include "AuthManager.h"
#include "BaseContentAlertView.h"
#include "JsonMapper.h"
#include "MainBottomView.h"
#include "MainController.h"
#include "MainDownAlertView.h"
#include "MiniAudioManager.h"
#include "NetworkConfig.h"
#include "Paths.h"
#include "PulseServer.h"
#include "SpeechSignal.h"
#include "UserDefaults.h"
#include "ZVRtvcDownFileManager.h"
#include "support/DefaultsFolder.h"
#include "support/DevService.h"
#include "support/EventLoop.h"

#include <QDir>
#include <gtest/gtest.h>

class MainWindowVoiceTest : public ::testing::Test {
protected:
    // A user who signed in and went through both guides starts the application against the
    // stand-in service (with `fault` set on it first, when given), up to the main window.
    void launch(const QJsonObject& fault = {}) {
        if (!pulse.isRunning())
            GTEST_SKIP() << "no sound server could be started";
        service = std::make_unique<DevService>(QStringList{"--demo", "--voice-dir", ZV_TEST_VOICES "/default"});
        ASSERT_TRUE(service->isRunning());
        if (!fault.isEmpty())
            service->control("fault", fault);
        Paths::setTestRoot(dir.filePath("home"));
        ZVRtvcDownFileManager::shared().resetForTesting();  // its cache follows this run's folder
        UserDefaults::setStandardPath(dir.filePath("defaults.json"));
        NetworkConfig::setReachableOverride(true);
        input = SpeechSignal::speech(dir.path());
        ASSERT_GT(input.size(), 48000u);

        const QJsonObject session = service->control("signin").toObject();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(AuthManager::loadGuideSpeakersKey, "loadGuideSpeakers");
        defaults.setString(AuthManager::loadGuideVideoKey, "loadGuideVideoValus");
        defaults.setString(AuthManager::tokenKey, session.value("token").toString());
        AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(session));
        AudioManager::shared().setSpeakerModel(nullptr);  // a run before this one in the same process chose a voice

        delegate = std::make_unique<AppDelegate>(&window);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(processEventsUntil([&] { return main() != nullptr; }, 60000));
    }
    void TearDown() override {
        MiniAudioManager::sharedManager().uninitCapture();
        MiniAudioManager::sharedManager().uninitAuricularReturn();
        MiniAudioManager::sharedManager().uninitZorvaneAudio();
    }

    MainController* main() { return qobject_cast<MainController*>(window.contentViewController()); }
    MainDownAlertView* dialog() { return window.contentView()->findChild<MainDownAlertView*>(); }
    // Plays the speech, with silence around it, into the test microphone and returns what the
    // virtual device played meanwhile, and what was played.
    std::pair<std::vector<std::int16_t>, std::vector<std::int16_t>> speakIntoTheMicrophone() {
        std::vector<std::int16_t> padded(48000 / 2, 0);
        padded.insert(padded.end(), input.begin(), input.end());
        padded.resize(padded.size() + 48000, 0);
        PulseRecording virtualOut("zorvane_virtual_device.monitor");
        EXPECT_TRUE(pulse.play("test_microphone_feed", padded));
        auto recorded = virtualOut.stop();
        drainEvents();
        return {std::move(recorded), std::move(padded)};
    }

    DefaultsFolder dir;
    PulseServer pulse;
    std::unique_ptr<DevService> service;
    std::vector<std::int16_t> input;
    Window window;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(MainWindowVoiceTest, SignedInUserIsHeardInTheChosenVoiceOnTheVirtualDevice) {
    launch();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString folder = QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; }, 60000)) << "no download dialog";
    processEventsUntil([&] { return !dialog() || dialog()->downProgress.value_or(0) > 0; }, 10000);
    if (dialog())
        window.grab().save(folder + "/main-window-downloading.png");

    // The dialog closes, the list arrives and the first weekly free voice is applied.
    AudioManager& voices = AudioManager::shared();
    ASSERT_TRUE(processEventsUntil([&] { return !dialog() && voices.speakerModel(); }, 300000));
    EXPECT_EQ(voices.speakerModel()->voiceId(), 28);
    ASSERT_TRUE(processEventsUntil([&] {
        return MiniAudioManager::sharedManager().captureState() == MiniAudioManager::Running;
    }, 60000));
    MainMidSoundLibraryView* library = main()->mainMidController()->soundLibraryView();
    EXPECT_GT(library->collectionView()->numberOfSections(), 0);
    // The demo world's activity offer may have opened over the list: the user closes it.
    for (auto* offer : window.contentView()->findChildren<BaseContentAlertView*>())
        offer->dismiss();
    drainEvents();
    ASSERT_TRUE(window.grab().save(folder + "/main-window-list.png"));

    // Speech in; what the virtual device plays is recorded from its monitor.
    const auto [fromVirtual, padded] = speakIntoTheMicrophone();

    const auto converted = SignalAnalysis::active(fromVirtual, 300, 0);
    EXPECT_GT(converted.size(), input.size() / 2) << "the virtual device carried too little";
    EXPECT_GT(SignalAnalysis::rms(converted), 200.0);
    // Not the raw voice anywhere in the run.
    const std::size_t start = fromVirtual.size() > padded.size() ? fromVirtual.size() - padded.size() : 0;
    EXPECT_LT(SpeechSignal::worstLeak(fromVirtual, start, padded), 0.6);

    // Another voice chosen in the grid: the bottom bar shows its cover and name.
    library->didSelectItem(library->collectionView(), {1, 1});
    ASSERT_TRUE(processEventsUntil([&] { return voices.speakerModel() && voices.speakerModel()->voiceId() == 29; }, 60000));
    MainBottomView* bar = main()->bottomView();
    EXPECT_EQ(bar->titleTextField()->text(), "Milo");
    EXPECT_TRUE(processEventsUntil([&] { return bar->iconImageView()->imageName() != "speaker_placeholder_icon"; }, 10000))
        << "the cover never loaded";
    drainEvents();
    ASSERT_TRUE(window.grab().save(folder + "/main-window-voice-chosen.png"));
}

// The service refuses the start-up pick: no voice is current, the microphone and VOICE CHANGER
// show on, the bar says that no voice is ready, and the chat hears silence, not the user's voice.
TEST_F(MainWindowVoiceTest, AfterARefusedStartUpPickTheChatHearsSilence) {
    launch({{"path", "/api/sdkra/setSpeaker"}, {"code", 500}, {"msg", "Service busy"}, {"times", 1}});
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; }, 60000)) << "no download dialog";
    ASSERT_TRUE(processEventsUntil([&] {
        return !dialog() && MiniAudioManager::sharedManager().captureState() == MiniAudioManager::Running;
    }, 300000));
    for (auto* offer : window.contentView()->findChildren<BaseContentAlertView*>())
        offer->dismiss();
    drainEvents();
    EXPECT_EQ(AudioManager::shared().speakerModel(), nullptr);
    MainBottomView* bar = main()->bottomView();
    EXPECT_EQ(bar->switchVoiceImageView()->imageName(), "main_switch_voice1");
    EXPECT_EQ(bar->voiceImageView()->imageName(), "main_bottom_voice");
    EXPECT_EQ(bar->titleTextField()->text(), MainBottomView::noVoiceText);
    ASSERT_TRUE(window.grab().save(QDir::current().filePath("screenshots") + "/main-window-no-voice.png"));

    const auto [fromVirtual, padded] = speakIntoTheMicrophone();
    EXPECT_GT(fromVirtual.size(), padded.size() / 2) << "the virtual device was not recorded";
    EXPECT_EQ(SignalAnalysis::peak(fromVirtual), 0) << "the virtual device carried sound";
}
