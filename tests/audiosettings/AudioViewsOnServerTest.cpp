// The bottom bar's switches and the settings tab's pickers on a private sound server,
// driving the real audio road: what reaches the virtual device and the monitor, and how the
// lists follow devices that come, go and become the default.
#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "AudioControl.h"
#include "AudioDeviceManager.h"
#include "AudioRoadAdapters.h"
#include "AudioSetupLeftView.h"
#include "MainBottomView.h"
#include "Paths.h"
#include "PulseAudioDevices.h"
#include "UserDefaults.h"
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

class AudioViewsOnServerTest : public AudioRoadFixture {
protected:
    void SetUp() override {
        AudioRoadFixture::SetUp();
        Paths::setTestRoot(dir.path());
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        road.setBlockConverter(&converter);
        devices = std::make_unique<PulseAudioDevices>();
        manager = std::make_unique<AudioDeviceManager>(AudioDeviceManager::Parts{devices.get(), &route, &recorder, &engine});
        manager->addDeviceObservers();
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        manager->setupAudioDevices();
        AudioControl::use(manager.get(), nullptr);
    }

    void TearDown() override {
        AudioControl::use(nullptr, nullptr);
        road.uninitCapture();
        road.uninitAuricularReturn();
        road.uninitZorvaneAudio();
        road.setBlockConverter(nullptr);
        road.changeVoiceStatus(true);
        road.changeCanVoiceStatus(false);
        manager.reset();
        devices.reset();
        Paths::setTestRoot(QString());
        drainEvents();
    }

    // Lets the engine's resets complete until `done` holds.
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
    std::unique_ptr<PulseAudioDevices> devices;
    std::unique_ptr<AudioDeviceManager> manager;
};

TEST_F(AudioViewsOnServerTest, SwitchesChangeWhatTheVirtualDeviceAndTheMonitorPlay) {
    // A voice is ready and the microphone is on, as after the first voice is applied.
    manager->isCanOfVoice = true;
    route.changeCanVoiceStatus(true);
    manager->isOpenMicrophoneDidSet();
    ASSERT_TRUE(settle([&] { return road.captureState() == MiniAudioManager::Running; }));
    std::unique_ptr<MainBottomView> bar(make<MainBottomView>());

    // Converted, the train's -4000 floor becomes its positive peak: 1.5 × 4000; raw it is 1.5 × 16000.
    Pass pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.virtualDevice).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 6000);

    bar->switchVoice()->click();
    pass = run(pulseTrain(1.0));
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 24000);

    bar->switchVoice()->click();  // on again once the engine has been reset
    engine.completeResets();
    drainEvents();
    pass = run(pulseTrain(1.0));
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 6000);

    // Hear myself: the monitor's stream keeps running; the switch silences it and brings it back.
    bar->erBtn()->click();
    pass = run(pulseTrain(1.0));
    EXPECT_EQ(peak(pass.headphones), 0);
    EXPECT_GT(active(pass.virtualDevice).size(), 4800u);
    bar->erBtn()->click();
    pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.headphones).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.headphones)), 6000);
}

TEST_F(AudioViewsOnServerTest, PickersFollowDevicesAndTheDefault) {
    std::unique_ptr<AudioSetupLeftView> panel(make<AudioSetupLeftView>());
    DevicePicker* input = panel->inputPicker();
    auto titles = [&] {
        QStringList list;
        for (const auto& item : input->menu()->items)
            list << item.title;
        return list;
    };
    EXPECT_EQ(titles(), QStringList({"Follow system (Test Microphone)", "Test Microphone"}));
    EXPECT_EQ(panel->outputPicker()->titleLabel()->text(), "Follow system (Test Headphones)");

    QString module;
    ASSERT_TRUE(server_->pactl({"load-module", "module-remap-source", "source_name=second_mic",
                               "master=test_microphone_feed.monitor",
                               "source_properties=\"device.description='Second Mic'\""},
                              &module));
    ASSERT_TRUE(processEventsUntil([&] { return titles().contains("Second Mic"); }));

    // The system default moves: the first entry and the microphone follow it.
    ASSERT_TRUE(server_->pactl({"set-default-source", "second_mic"}));
    ASSERT_TRUE(processEventsUntil([&] { return input->titleLabel()->text() == "Follow system (Second Mic)"; }));
    EXPECT_EQ(manager->defaultInputDevice->name, "Second Mic");

    // Chosen explicitly, then unplugged: the list drops it and the microphone falls back to the
    // first other device.
    input->menu()->items[titles().indexOf("Second Mic")].action();
    EXPECT_FALSE(manager->isSelectDefaultInputDevice);
    ASSERT_TRUE(server_->pactl({"unload-module", module.trimmed()}));
    ASSERT_TRUE(processEventsUntil([&] { return !titles().contains("Second Mic"); }));
    ASSERT_TRUE(processEventsUntil([&] { return manager->defaultInputDevice && manager->defaultInputDevice->name == "Test Microphone"; }));
    panel->reloadInput();
    EXPECT_EQ(input->titleLabel()->text(), "Test Microphone");
}
