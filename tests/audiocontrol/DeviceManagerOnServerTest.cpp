#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "AudioDeviceManager.h"
#include "AudioRoadAdapters.h"
#include "ControlFakes.h"
#include "Paths.h"
#include "PulseAudioDevices.h"
#include "PulseServer.h"
#include "UserDefaults.h"
#include "support/DefaultsFolder.h"
#include "support/EventLoop.h"
#include "support/SignalAnalysis.h"

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The server at this socket takes connections.
bool listens(const QString& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}
}  // namespace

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
    DefaultsFolder dir;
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

// Devices vanishing and coming back while the road runs: the converted voice's output is never
// moved onto the user's own device and opens again on the returning virtual device; the
// microphone that comes back is captured again.
TEST_F(DeviceManagerOnServerTest, VanishedDevicesAreOpenedAgainWhenTheyReturn) {
    auto& road = MiniAudioManager::sharedManager();
    auto moduleOf = [&](const QString& argument) {
        QString modules;
        pulse.pactl({"list", "short", "modules"}, &modules);
        for (const QString& line : modules.split('\n'))
            if (line.contains(argument))
                return line.section('\t', 0, 0);
        return QString();
    };
    auto streamsOn = [&](const QString& sinkName) {
        QString sinks, inputs;
        pulse.pactl({"list", "short", "sinks"}, &sinks);
        pulse.pactl({"list", "short", "sink-inputs"}, &inputs);
        QString index;
        for (const QString& line : sinks.split('\n'))
            if (line.section('\t', 1, 1) == sinkName)
                index = line.section('\t', 0, 0);
        int count = 0;
        for (const QString& line : inputs.split('\n'))
            count += !index.isEmpty() && line.section('\t', 1, 1) == index;
        return count;
    };
    manager->isOpenMicrophoneDidSet();
    ASSERT_TRUE(processEventsUntil([&] {
        engine.completeResets();
        return road.captureState() == MiniAudioManager::Running;
    }));
    const int onHeadphones = streamsOn("test_headphones");

    ASSERT_TRUE(pulse.pactl({"unload-module", moduleOf("sink_name=zorvane_virtual_device")}));
    ASSERT_TRUE(waitFor("post:DeviceListChanged"));
    drainEvents();
    // Only the server's own keep-alive stream may have moved; ours has not.
    EXPECT_LE(streamsOn("test_headphones"), onHeadphones + 1);
    log.take();
    ASSERT_TRUE(pulse.pactl({"load-module", "module-null-sink", "sink_name=zorvane_virtual_device", "rate=48000",
                             "channels=1", "sink_properties=\"device.description='Zorvane Virtual Device'\""}));
    ASSERT_TRUE(processEventsUntil([&] { return streamsOn("zorvane_virtual_device") == 1; }));
    EXPECT_TRUE(road.isZorvaneAudioSetUp());

    ASSERT_TRUE(pulse.pactl({"unload-module", moduleOf("source_name=test_microphone")}));
    ASSERT_TRUE(waitFor("post:DeviceListChanged"));
    log.take();
    ASSERT_TRUE(pulse.pactl({"load-module", "module-remap-source", "source_name=test_microphone",
                             "master=test_microphone_feed.monitor", "rate=48000", "channels=1",
                             "source_properties=\"device.description='Test Microphone'\""}));
    ASSERT_TRUE(processEventsUntil([&] {
        engine.completeResets();
        return road.captureState() == MiniAudioManager::Running && road.inputName() == "Test Microphone" &&
               manager->defaultInputDevice && manager->defaultInputDevice->name == "Test Microphone";
    }, 10000));
}

// The sound server goes away while the microphone speaks and comes back a few seconds later: the
// road runs again within a second of the server being ready (found at once, not at the
// next tick of a long back-off), and what it sends to the virtual device first rises from silence
// instead of stepping in at the voice's level.
TEST_F(DeviceManagerOnServerTest, TheRoadIsBackSoonAfterTheServerAndFadesIn) {
    auto& road = MiniAudioManager::sharedManager();
    manager->isChangeOfVoice = false;  // the raw voice: no voice is ready
    manager->isChangeOfVoiceDidSet();
    manager->isOpenMicrophoneDidSet();
    ASSERT_TRUE(processEventsUntil([&] {
        engine.completeResets();
        return road.captureState() == MiniAudioManager::Running;
    }));
    bool reconnected = false;
    QObject receiver;
    QObject::connect(devices.get(), &AudioDevices::serverReconnected, &receiver, [&] { reconnected = true; });

    pulse.stop();
    processEventsUntil([] { return false; }, 2700);  // past the first retries
    // The device layer finds the server within a moment of its listening, watched beside the
    // start: on PulseAudio the start returns a second or more after that.
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 listening = -1, connected = -1;
    std::thread watch([&] {
        while (connected < 0 && sinceStart.elapsed() < 20000) {
            if (listening < 0 && listens(pulse.folder() + "/native"))
                listening = sinceStart.elapsed();
            if (devices->isConnected())
                connected = sinceStart.elapsed();
            if (connected >= 0 && listening < 0)
                listening = connected;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool started = pulse.start();
    watch.join();
    ASSERT_TRUE(started);
    ASSERT_GE(connected, 0) << "the device layer did not connect again";
    EXPECT_LT(connected - listening, 500) << "listening after " << listening << " ms";
    QElapsedTimer sinceReady;
    sinceReady.start();
    // A steady tone, so that the road comes back in the middle of sound.
    std::vector<std::int16_t> tone(3 * 48000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(8000 * std::sin(2 * M_PI * 220 * double(i) / 48000)));
    PulseRecording virtualOut("zorvane_virtual_device.monitor");
    bool played = false;
    std::thread feed([&] { played = pulse.play("test_microphone_feed", tone); });
    const bool back = processEventsUntil([&] {
        engine.completeResets();
        return reconnected && road.captureState() == MiniAudioManager::Running && road.isZorvaneAudioSetUp();
    }, 10000);
    const double backAfter = double(sinceReady.elapsed()) / 1000;
    feed.join();
    const auto recorded = virtualOut.stop();
    ASSERT_TRUE(back && played) << "reconnected " << reconnected << ", capture running "
                                << (road.captureState() == MiniAudioManager::Running) << ", virtual output "
                                << road.isZorvaneAudioSetUp() << ", fed " << played;
    EXPECT_LT(backAfter, 1.0);

    const auto first = std::find_if(recorded.begin(), recorded.end(), [](std::int16_t s) { return std::abs(s) > 100; });
    ASSERT_LT(first + 48000, recorded.end()) << "no sound on the virtual device";
    const std::size_t at = std::size_t(first - recorded.begin()), ms = 48;
    const auto level = [&](std::size_t from, std::size_t to) {
        return SignalAnalysis::rms(std::vector<std::int16_t>(recorded.begin() + long(at + from), recorded.begin() + long(at + to)));
    };
    const double rising = level(0, 4 * ms), full = level(40 * ms, 200 * ms);
    EXPECT_LT(rising, full * 0.3);
    std::printf("the device layer connected %lld ms after the server listened; the road ran again %.2f s after the "
                "server was ready; its first 4 ms of sound at %.2f of the level after\n",
                connected - listening, backAfter, rising / full);
}
