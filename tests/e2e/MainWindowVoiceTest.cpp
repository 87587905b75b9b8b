// The product's core path, end to end: a signed-in user starts the application against the
// stand-in service, the main window downloads the missing voice files in its dialog, picks a
// voice, and speech into the test microphone comes out converted on the virtual device.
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
#include "support/DevService.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MainWindowVoiceTest, SignedInUserIsHeardInTheChosenVoiceOnTheVirtualDevice) {
    QTemporaryDir dir;
    const QString voiceDir = dir.filePath("voice");
    QDir().mkpath(voiceDir);
    ASSERT_EQ(QProcess::execute(ZV_MAKE_TEST_VOICE, {"--out", voiceDir}), 0);
    PulseServer pulse;
    if (!pulse.isRunning())
        GTEST_SKIP() << "no sound server could be started";
    DevService service({"--demo", "--voice-dir", voiceDir});
    ASSERT_TRUE(service.isRunning());
    Paths::setTestRoot(dir.filePath("home"));
    UserDefaults::setStandardPath(dir.filePath("defaults.json"));
    NetworkConfig::setReachableOverride(true);
    const auto input = SpeechSignal::speech(dir.path());
    ASSERT_GT(input.size(), 48000u);

    // A user who signed in and went through both guides.
    const QJsonObject session = service.control("signin").toObject();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(AuthManager::loadGuideSpeakersKey, "loadGuideSpeakers");
    defaults.setString(AuthManager::loadGuideVideoKey, "loadGuideVideoValus");
    defaults.setString(AuthManager::tokenKey, session.value("token").toString());
    AuthManager::shared().setUserModel(JsonMapper::map<UserModel>(session));
    AudioManager::shared().setSpeakerModel(nullptr);  // a run before this one in the same process chose a voice

    Window window;
    AppDelegate delegate(&window);
    delegate.applicationDidFinishLaunching();
    auto main = [&] { return qobject_cast<MainController*>(window.contentViewController()); };
    ASSERT_TRUE(processEventsUntil([&] { return main() != nullptr; }, 60000));

    const QString folder = QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    auto dialog = [&] { return window.contentView()->findChild<MainDownAlertView*>(); };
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
    std::vector<std::int16_t> padded(48000 / 2, 0);
    padded.insert(padded.end(), input.begin(), input.end());
    padded.resize(padded.size() + 48000, 0);
    PulseRecording virtualOut("zorvane_virtual_device.monitor");
    ASSERT_TRUE(pulse.play("test_microphone_feed", padded));
    const auto fromVirtual = virtualOut.stop();
    drainEvents();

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

    MiniAudioManager::sharedManager().uninitCapture();
    MiniAudioManager::sharedManager().uninitAuricularReturn();
    MiniAudioManager::sharedManager().uninitZorvaneAudio();
}
