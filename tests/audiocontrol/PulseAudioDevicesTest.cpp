#include "PulseServer.h"
#include "MainQueue.h"
#include "FakeAudioDevices.h"
#include "PulseAudioDevices.h"
#include "support/EventLoop.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
QStringList names(const QList<AudioDevice>& devices) {
    QStringList result;
    for (const auto& device : devices)
        result << device.name;
    return result;
}
}  // namespace

class PulseAudioDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pulse.isRunning())
            GTEST_SKIP() << "no PulseAudio server could be started";
    }
    PulseServer pulse;
};

TEST_F(PulseAudioDevicesTest, ListsDevicesByDescriptionWithoutMonitors) {
    PulseAudioDevices devices;
    ASSERT_TRUE(devices.isConnected());
    EXPECT_EQ(names(devices.inputDevices()), QStringList{"Test Microphone"});
    EXPECT_EQ(names(devices.outputDevices()), (QStringList{"Zorvane Virtual Device", "Test Headphones", "Test Microphone Feed"}));
    EXPECT_EQ(devices.defaultInputDevice()->name, "Test Microphone");
    EXPECT_EQ(devices.defaultOutputDevice()->name, "Test Headphones");
    EXPECT_FALSE(devices.defaultInputDevice()->isBluetooth());
}

TEST_F(PulseAudioDevicesTest, FollowsServerChangesOnTheMainThread) {
    PulseAudioDevices devices;
    QStringList events;
    QList<AudioDevice> removed;
    bool onMain = true;
    auto note = [&](const QString& what) {
        onMain = onMain && MainQueue::isMainThread();
        events << what;
    };
    QObject::connect(&devices, &AudioDevices::defaultOutputDeviceChanged, [&] { note("output"); });
    QObject::connect(&devices, &AudioDevices::deviceListChanged, [&](const QList<AudioDevice>& gone) {
        note("list");
        removed += gone;
    });
    QObject::connect(&devices, &AudioDevices::deviceVolumeDidChange, [&](const AudioDevice&) { note("volume"); });
    QObject::connect(&devices, &AudioDevices::deviceMuteDidChange, [&](const AudioDevice&) { note("mute"); });

    ASSERT_TRUE(pulse.pactl({"set-default-sink", "test_microphone_feed"}));
    ASSERT_TRUE(processEventsUntil([&] { return events.contains("output"); }));
    EXPECT_EQ(devices.defaultOutputDevice()->name, "Test Microphone Feed");

    QString module;
    ASSERT_TRUE(pulse.pactl({"load-module", "module-null-sink", "sink_name=bt",
                                     "sink_properties='device.description=Buds device.bus=bluetooth'"},
                                    &module));
    ASSERT_TRUE(processEventsUntil([&] { return names(devices.outputDevices()).contains("Buds"); }));
    EXPECT_TRUE(devices.outputDevices().last().isBluetooth());
    ASSERT_TRUE(pulse.pactl({"unload-module", module.trimmed()}));
    ASSERT_TRUE(processEventsUntil([&] { return !removed.isEmpty(); }));
    EXPECT_EQ(removed[0].name, "Buds");

    ASSERT_TRUE(pulse.pactl({"set-sink-mute", "test_headphones", "1"}));
    ASSERT_TRUE(processEventsUntil([&] { return events.contains("mute"); }));
    EXPECT_EQ(devices.isMuted(devices.outputDevices()[1]), true);
    EXPECT_TRUE(onMain);
}

TEST_F(PulseAudioDevicesTest, VolumeWrittenReadsBack) {
    PulseAudioDevices devices;
    const auto mic = *devices.defaultInputDevice();
    bool signalled = false;
    QObject::connect(&devices, &AudioDevices::deviceVolumeDidChange, [&](const AudioDevice&) { signalled = true; });
    ASSERT_TRUE(devices.setVolume(mic, 0.3f));
    EXPECT_NEAR(*devices.volume(mic), 0.3f, 0.001f);
    EXPECT_TRUE(processEventsUntil([&] { return signalled; }));
    ASSERT_TRUE(pulse.pactl({"set-source-volume", "test_microphone", "150%"}));
    EXPECT_TRUE(processEventsUntil([&] { return *devices.volume(mic) == 1.0f; }));  // clamped
}

// The server goes away and comes back: the layer connects again by itself, says so on the main
// thread once the server lists a default it names (PipeWire's pulse layer answers before its
// session manager has chosen any, and a stream opened then is never linked), and follows the new
// server's changes.
TEST_F(PulseAudioDevicesTest, ConnectsAgainWhenTheServerComesBack) {
    PulseAudioDevices devices;
    bool reconnected = false, onMain = false, listed = false;
    QObject::connect(&devices, &AudioDevices::serverReconnected, [&] {
        reconnected = true;
        onMain = MainQueue::isMainThread();
        listed = devices.defaultInputDevice() || devices.defaultOutputDevice();
    });
    ASSERT_TRUE(pulse.restart());
    ASSERT_TRUE(processEventsUntil([&] { return reconnected; }, 15000));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(devices.isConnected());
    EXPECT_EQ(names(devices.inputDevices()), QStringList{"Test Microphone"});
    ASSERT_TRUE(pulse.pactl({"set-default-sink", "test_microphone_feed"}));
    EXPECT_TRUE(processEventsUntil([&] { return devices.defaultOutputDevice()->name == "Test Microphone Feed"; }));
}

// The same when the server that comes back has no device at first (PipeWire's pulse layer lists a
// stand-in output of its own then). Meanwhile the layer connects anew now and then, as PipeWire's
// pulse layer may never tell an early client of the default it then has.
TEST_F(PulseAudioDevicesTest, AReturnCountsOnceTheServerListsItsDefault) {
    PulseAudioDevices devices;
    int returns = 0;
    bool listed = false;
    QObject::connect(&devices, &AudioDevices::serverReconnected, [&] {
        ++returns;
        listed = devices.defaultOutputDevice().has_value();
    });
    PulseServer bare(true);  // where the layer connects from now on
    ASSERT_TRUE(bare.isRunning());
    pulse.stop();
    ASSERT_TRUE(processEventsUntil([&] { return devices.isConnected(); }, 15000));
    QSet<QString> connections;  // the server's client numbers for the layer
    processEventsUntil([&] {
        QString clients;
        bare.pactl({"list", "clients"}, &clients);
        for (const QString& client : clients.split("Client #"))
            if (client.contains("application.name = \"Zorvane device monitor\""))
                connections.insert(client.section('\n', 0, 0));
        return returns > 0 || connections.size() >= 2;
    }, 5000);
    if (returns == 0) {  // on PipeWire the stand-in output is a listed default: the return counted at once
        EXPECT_GE(connections.size(), 2);
    }

    ASSERT_TRUE(bare.pactl({"load-module", "module-null-sink", "sink_name=speakers"}));
    ASSERT_TRUE(bare.pactl({"set-default-sink", "speakers"}));
    ASSERT_TRUE(processEventsUntil([&] { return returns > 0; }, 10000));
    EXPECT_TRUE(listed);
    EXPECT_EQ(returns, 1);
}

TEST(PulseAudioDevicesWithoutServer, ListsStayEmpty) {
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/zorvane-test/native");
    {
        PulseAudioDevices devices;
        EXPECT_FALSE(devices.isConnected());
        EXPECT_TRUE(devices.allDevices().isEmpty());
        EXPECT_FALSE(devices.defaultInputDevice());
        EXPECT_FALSE(devices.setVolume(FakeAudioDevices::output("Speakers"), 0.5f));
        EXPECT_FALSE(devices.volume(FakeAudioDevices::output("Speakers")));
    }
    previous.isNull() ? qunsetenv("PULSE_SERVER") : qputenv("PULSE_SERVER", previous);
}
