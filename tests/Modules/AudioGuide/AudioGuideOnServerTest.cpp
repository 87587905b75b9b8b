// The audio guide on a private sound server, driving the real audio road: the device step
// lists the server's devices, the user hears the raw and then the converted voice on the
// monitor and muting the monitor covers the page.
#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioGuideController.h"
#include "AudioRoadAdapters.h"
#include "AuthManager.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PulseAudioDevices.h"
#include "UserDefaults.h"
#include "Window.h"
#include "audio/AudioRoadFixture.h"
#include "audiocontrol/ControlFakes.h"

#include <QTemporaryDir>

using namespace SignalAnalysis;

namespace {
// Stands in for the engine: returns each block inverted.
class InvertingConverter : public BlockConverter {
public:
    std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings&,
                             std::int16_t* out, std::size_t capacity) override {
        const std::size_t n = std::min(frames, capacity);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::int16_t>(-std::max<int>(block[i], -32767));
        return n;
    }
};
}  // namespace

class AudioGuideOnServerTest : public AudioRoadFixture {
protected:
    void SetUp() override {
        AudioRoadFixture::SetUp();
        Paths::setTestRoot(dir.path());
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        AuthManager::shared().resetForTests();
        services = AudioControlServices::current();
        AudioControlServices::current().feedback = feedback;
        road.setBlockConverter(&converter);
        devices = std::make_unique<PulseAudioDevices>();
        manager = std::make_unique<AudioDeviceManager>(AudioDeviceManager::Parts{devices.get(), &route, &recorder, &engine});
        manager->addDeviceObservers();
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        manager->setupAudioDevices();
        AudioControl::use(manager.get(), nullptr);
        // A voice is ready, as once the engine holds one.
        manager->isCanOfVoice = true;
        route.changeCanVoiceStatus(true);
        window = std::make_unique<Window>(Window::Titled);
        window->setContentSize(QSize(936, 666));
        guide = new AudioGuideController;
        window->setContentViewController(guide);
        window->show();
        drainEvents();
    }

    void TearDown() override {
        window.reset();
        AudioControl::use(nullptr, nullptr);
        AudioControlServices::current() = services;
        road.uninitCapture();
        road.uninitAuricularReturn();
        road.uninitZorvaneAudio();
        road.setBlockConverter(nullptr);
        road.changeVoiceStatus(true);
        road.changeCanVoiceStatus(false);
        manager.reset();
        devices.reset();
        AuthManager::shared().resetForTests();
        Paths::setTestRoot(QString());
        drainEvents();
    }

    bool settle(const std::function<bool()>& done) {
        return processEventsUntil([&] {
            engine.completeResets();
            return done();
        });
    }

    MiniAudioManager& road = MiniAudioManager::sharedManager();
    InvertingConverter converter;
    QTemporaryDir dir;
    Log log;
    MiniAudioRoute route{road};
    ProCheckRecorder recorder{ProCheckManager::sharedManager()};
    FakeEngine engine{log};
    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>(log);
    AudioControlServices services;
    std::unique_ptr<PulseAudioDevices> devices;
    std::unique_ptr<AudioDeviceManager> manager;
    std::unique_ptr<Window> window;
    AudioGuideController* guide = nullptr;
};

TEST_F(AudioGuideOnServerTest, HearYourselfRawThenConvertedAndMuteOverlay) {
    EXPECT_TRUE(log.lines.contains("toast:sdkraToken不存在"));
    guide->showDeviceStep();
    QStringList titles;
    for (const auto& item : guide->audioGuideListView()->input().picker->menu()->items)
        titles << item.title;
    EXPECT_EQ(titles, QStringList({"Follow system (Test Microphone)", "Test Microphone"}));
    EXPECT_EQ(guide->audioGuideListView()->output().picker->titleLabel()->text(), "Follow system (Test Headphones)");
    ASSERT_TRUE(settle([&] { return road.captureState() == MiniAudioManager::Running; }));

    // Raw: the train's 16000 peak reaches the monitor as 1.5 × 16000.
    Pass pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.headphones).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.headphones)), 24000);

    // The test step: the guide voice is asked of the engine and the monitor plays converted.
    guide->showTestStep();
    EXPECT_TRUE(log.lines.contains("setSpeaker:28@48000"));
    engine.completeResets();
    drainEvents();
    AudioGuideSucessRightView* page = guide->audioGuideSucessRightView();
    pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.headphones).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.headphones)), 6000);

    // Muting the monitor device covers the page; unmuting uncovers it.
    ASSERT_TRUE(server_->pactl({"set-sink-mute", "test_headphones", "1"}));
    ASSERT_TRUE(processEventsUntil([&] { return page->audioGuideMuteRightView->isVisible(); }));
    ASSERT_TRUE(server_->pactl({"set-sink-mute", "test_headphones", "0"}));
    ASSERT_TRUE(processEventsUntil([&] { return !page->audioGuideMuteRightView->isVisible(); }));

    guide->showEndStep();
    EXPECT_FALSE(manager->isOpenMicrophone);
    ASSERT_TRUE(settle([&] { return road.captureState() != MiniAudioManager::Running; }));
}
