#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "AudioDeviceManager.h"
#include "AudioRoadAdapters.h"
#include "ControlFakes.h"
#include "Paths.h"
#include "PulseAudioDevices.h"
#include "PulseServer.h"
#include "UserDefaults.h"
#include "support/EventLoop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The device manager on a private sound server, driving the real audio road.
class DeviceManagerOnServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pulse.isRunning())
            GTEST_SKIP() << "no sound server could be started";
        Paths::setTestRoot(dir.path());
        UserDefaults::setStandardPath(dir.path() + "/defaults.json");
        observeNotifications(&observer, log);
        devices = std::make_unique<PulseAudioDevices>();
        manager = std::make_unique<AudioDeviceManager>(AudioDeviceManager::Parts{devices.get(), &route, &recorder, &engine});
        manager->addDeviceObservers();
        manager->useSystemDefaultInputDevice();
        manager->useSystemDefaultOutputDevice();
        manager->setupAudioDevices();
    }

    void TearDown() override {
        MiniAudioManager::sharedManager().uninitCapture();
        MiniAudioManager::sharedManager().uninitAuricularReturn();
        MiniAudioManager::sharedManager().uninitZorvaneAudio();
        manager.reset();
        devices.reset();
        Paths::setTestRoot(QString());
    }

    bool waitFor(const QString& line) {
        return processEventsUntil([&] {
            engine.completeResets();
            return log.lines.contains(line);
        });
    }

    PulseServer pulse;
    QTemporaryDir dir;
    Log log;
    QObject observer;
    MiniAudioRoute route{MiniAudioManager::sharedManager()};
    ProCheckRecorder recorder{ProCheckManager::sharedManager()};
    FakeEngine engine{log};
    std::unique_ptr<PulseAudioDevices> devices;
    std::unique_ptr<AudioDeviceManager> manager;
};

TEST_F(DeviceManagerOnServerTest, FollowsTheDefaultFallsBackAndSetsVolumes) {
    auto& road = MiniAudioManager::sharedManager();
    ASSERT_EQ(manager->defaultInputDevice->name, "Test Microphone");
    ASSERT_EQ(manager->defaultOutputDevice->name, "Test Headphones");
    EXPECT_EQ(road.captureState(), MiniAudioManager::SetUp);
    EXPECT_TRUE(road.isAuricularReturnSetUp());
    EXPECT_TRUE(road.isZorvaneAudioSetUp());

    // The system default input moves: the microphone follows and the capture restarts there.
    QString module;
    ASSERT_TRUE(pulse.pactl({"load-module", "module-remap-source", "source_name=second_mic",
                             "master=test_microphone_feed.monitor",
                             "source_properties=\"device.description='Second Mic'\""},
                            &module));
    ASSERT_TRUE(pulse.pactl({"set-default-source", "second_mic"}));
    ASSERT_TRUE(waitFor("post:DefaultInputDeviceChanged"));
    EXPECT_EQ(manager->defaultInputDevice->name, "Second Mic");
    ASSERT_TRUE(processEventsUntil([&] {
        engine.completeResets();
        return road.captureState() == MiniAudioManager::Running;
    }));
    EXPECT_EQ(road.inputName(), "Second Mic");

    // The selected monitor device is unplugged: the first other output takes over.
    QString sink;
    ASSERT_TRUE(pulse.pactl({"load-module", "module-null-sink", "sink_name=spare",
                             "sink_properties=\"device.description='Spare Speakers'\""},
                            &sink));
    ASSERT_TRUE(processEventsUntil([&] { return !devices->outputDevices().isEmpty() &&
                                                devices->outputDevices().last().name == "Spare Speakers"; }));
    manager->selectOutputDevice("Spare Speakers");
    EXPECT_EQ(manager->defaultOutputDevice->name, "Spare Speakers");
    log.take();
    ASSERT_TRUE(pulse.pactl({"unload-module", sink.trimmed()}));
    ASSERT_TRUE(waitFor("post:DeviceListChanged"));
    EXPECT_EQ(manager->defaultOutputDevice->name, "Test Headphones");
    EXPECT_TRUE(road.isAuricularReturnSetUp());
    EXPECT_TRUE(road.isZorvaneAudioSetUp());

    // A volume written through the manager's device layer reads back, and is reported.
    log.take();
    ASSERT_TRUE(manager->audioSystem->setVolume(*manager->defaultOutputDevice, 0.42f));
    EXPECT_NEAR(*manager->audioSystem->volume(*manager->defaultOutputDevice), 0.42f, 0.001f);
    EXPECT_TRUE(waitFor("post:DeviceVolumeDidChange"));
    ASSERT_TRUE(manager->audioSystem->setVolume(*manager->defaultInputDevice, 0.8f));
    EXPECT_NEAR(*manager->audioSystem->volume(*manager->defaultInputDevice), 0.8f, 0.001f);
}
