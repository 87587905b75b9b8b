/*
 * Checks which signals the device model sends when the simulated system changes, and that a device
 * is identified by its direction as well as its name. The fake is first filled with setSystem(),
 * then altered one step at a time, while a Recorder notes the signals in the order they arrive.
 * Its event list is cleared between steps so that each comparison stands alone.
 */
#include "FakeAudioDevices.h"

#include <gtest/gtest.h>

using Dir = AudioDevice::Direction;

namespace {
// Turns signals into short strings. `removed` holds the devices of the latest list change, so an
// addition replaces it with an empty list.
struct Recorder {
    QStringList events;
    QList<AudioDevice> removed;
    // The lambdas capture `this` without a context object, so Qt does not cut the connections when
    // the recorder is destroyed: the devices must send nothing after that.
    explicit Recorder(AudioDevices& devices) {
        QObject::connect(&devices, &AudioDevices::defaultInputDeviceChanged, [this] { events << "input"; });
        QObject::connect(&devices, &AudioDevices::defaultOutputDeviceChanged, [this] { events << "output"; });
        QObject::connect(&devices, &AudioDevices::deviceListChanged, [this](const QList<AudioDevice>& gone) {
            events << "list";
            removed = gone;
        });
        QObject::connect(&devices, &AudioDevices::deviceVolumeDidChange,
                         [this](const AudioDevice& d) { events << "volume:" + d.name; });
        QObject::connect(&devices, &AudioDevices::deviceMuteDidChange,
                         [this](const AudioDevice& d) { events << "mute:" + d.name; });
    }
};
}  // namespace

TEST(AudioDevicesTest, SignalsOnlyWhatDiffersFromThePreviousView) {
    FakeAudioDevices devices;
    devices.setSystem({FakeAudioDevices::input("Mic"), FakeAudioDevices::input("Headset", "bluetooth"),
                       FakeAudioDevices::output("Speakers")},
                      "Mic", "Speakers");
    // Connected after setSystem(), so signals from the initial filling are not counted.
    Recorder recorder(devices);

    devices.setDefaultInput("Mic");
    EXPECT_TRUE(recorder.events.isEmpty());

    devices.setDefaultInput("Headset");
    EXPECT_EQ(recorder.events, QStringList{"input"});
    ASSERT_TRUE(devices.defaultInputDevice());
    EXPECT_TRUE(devices.defaultInputDevice()->isBluetooth());

    recorder.events.clear();
    devices.removeDevice("Headset", Dir::Input);  // the default goes with it
    EXPECT_EQ(recorder.events, (QStringList{"list", "input"}));
    ASSERT_EQ(recorder.removed.size(), 1);
    EXPECT_EQ(recorder.removed[0].name, "Headset");
    EXPECT_FALSE(devices.defaultInputDevice());

    recorder.events.clear();
    devices.addDevice(FakeAudioDevices::output("USB"));
    EXPECT_EQ(recorder.events, QStringList{"list"});
    EXPECT_TRUE(recorder.removed.isEmpty());

    recorder.events.clear();
    const auto speakers = *devices.defaultOutputDevice();
    EXPECT_TRUE(devices.setVolume(speakers, 0.25f));
    devices.setMuted("Speakers", Dir::Output, true);
    EXPECT_EQ(recorder.events, (QStringList{"volume:Speakers", "mute:Speakers"}));
    EXPECT_FLOAT_EQ(*devices.volume(speakers), 0.25f);
    EXPECT_EQ(devices.isMuted(speakers), true);
    // A device that is not in the system gives an empty volume rather than 0, which would read as
    // a real level.
    EXPECT_FALSE(devices.volume(FakeAudioDevices::output("Gone")));
}

TEST(AudioDevicesTest, InputsAndOutputsWithTheSameNameStayApart) {
    FakeAudioDevices devices;
    devices.setSystem({FakeAudioDevices::output("Dock"), FakeAudioDevices::input("Dock")}, "Dock", "Dock");
    // Both defaults are called "Dock", so the direction alone tells them apart.
    EXPECT_EQ(devices.defaultInputDevice()->direction, Dir::Input);
    EXPECT_EQ(devices.defaultOutputDevice()->direction, Dir::Output);
    EXPECT_EQ(devices.allDevices().size(), 2);
}
