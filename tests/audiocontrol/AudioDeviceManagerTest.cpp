/*
 * Runs the device manager against simulated system devices and checks the exact order of the calls
 * and notifications it causes. Each test calls start() with a device list and the names of the
 * default input and output, then changes a device or a switch. log.take() hands over the collected
 * entries and empties the log, so an expectation covers what happened since the previous take.
 * Work that waits for an engine reset shows up after settle(), and delayed work after
 * Scheduler::shared().advance(). A switch is changed in two steps: assign the field, then call its
 * DidSet() method.
 */
#include "ControlFixture.h"

using Dir = AudioDevice::Direction;

class AudioDeviceManagerTest : public ControlFixture {};

TEST_F(AudioDeviceManagerTest, VirtualDefaultIsReplacedByTheFirstOtherDeviceAndNoLongerFollowed) {
    // Both system defaults are virtual here, so the manager looks for a substitute in list order:
    // "Mic" comes before "Headset" and is taken. The output whose name ends in 2 counts as virtual
    // too, which leaves "Speakers".
    start({in("Zorvane Virtual Device"), in("Mic"), in("Headset"), out("Zorvane Virtual Device 2"),
           out("Speakers")},
          "Zorvane Virtual Device", "Zorvane Virtual Device 2");
    EXPECT_EQ(name(manager->defaultInputDevice), "Mic");
    EXPECT_EQ(name(manager->defaultOutputDevice), "Speakers");
    EXPECT_FALSE(manager->isSelectDefaultInputDevice);
    EXPECT_FALSE(manager->isSelectDefaultOutputDevice);
    // The lists are compared with their order, so capture has to be set up before the monitor, and
    // the virtual output last.
    EXPECT_EQ(log.take(), (QStringList{"setCapture:Mic", "setMonitor:Speakers", "setVirtual"}));
    // The substitution also applies to the question what the system input is: the answer is "Mic",
    // although the system itself names the virtual device.
    EXPECT_EQ(name(manager->systemInputDevice()), "Mic");

    // The input no longer follows the system: a new default changes nothing but is reported.
    devices.setDefaultInput("Headset");
    EXPECT_EQ(name(manager->defaultInputDevice), "Mic");
    EXPECT_EQ(log.take(), QStringList{"post:DefaultInputDeviceChanged"});
}

TEST_F(AudioDeviceManagerTest, StartUpWithoutDevices) {
    // The sole input is virtual, so there is nothing to replace it with. The follow flag still
    // drops to false, and "Speakers" is not opened either, because start-up without an input sets
    // up no stream.
    start({in("Zorvane Virtual Device"), out("Speakers")}, "Zorvane Virtual Device", "Speakers");
    EXPECT_EQ(name(manager->defaultInputDevice), "none");
    EXPECT_FALSE(manager->isSelectDefaultInputDevice);
    EXPECT_TRUE(log.take().isEmpty());  // no capture, no outputs

    voices.reset();
    manager.reset();
    // QString() as the second name means that the system has no default output. Capture is then
    // set up alone.
    start({in("Mic")}, "Mic", QString());
    EXPECT_EQ(log.take(), QStringList{"setCapture:Mic"});  // no outputs without a monitor device
}

TEST_F(AudioDeviceManagerTest, FollowingTheDefaultReloadsBeforeReporting) {
    start({in("Mic"), in("Headset"), out("Speakers"), out("USB")}, "Mic", "Speakers");
    log.take();
    devices.setDefaultInput("Headset");
    // The old stream is stopped and released before the new one is set, and the change is posted
    // last, so that observers reading the manager already find "Headset". "starCapture" is absent
    // because it waits for the engine reset, which settle() completes below.
    EXPECT_EQ(log.take(), (QStringList{"stopCapture", "uninitCapture", "setCapture:Headset",
                                       "post:isOpenMicrophone=1", "reset", "post:DefaultInputDeviceChanged"}));
    settle();
    EXPECT_EQ(log.take(), QStringList{"starCapture"});

    // The first "monitorOff" belongs to the teardown of the old device. The second comes from this
    // switch being off: a monitor that has been set up again takes on the switch's state, which
    // would be "monitorOn" with the switch on.
    manager->isAuricularReturn = false;
    devices.setDefaultOutput("USB");
    EXPECT_EQ(log.take(), (QStringList{"monitorOff", "uninitMonitor", "setMonitor:USB", "monitorOff",
                                       "post:DefaultOutputDeviceChanged"}));
}

// A default that goes away and comes back as the same device (PipeWire's placeholders while its
// session manager starts) leaves the device in use alone: reopening it would cut the voice and
// reset the engine.
TEST_F(AudioDeviceManagerTest, ADefaultChangeThatKeepsTheDeviceReopensNothing) {
    start({in("Mic"), in("Headset"), out("Speakers"), out("USB")}, "Mic", "Speakers");
    settle();
    log.take();
    // No device in the list has the name "Placeholder", so for a moment the default points at
    // nothing usable. The manager has to keep its current device during that time instead of
    // dropping it.
    devices.setDefaultInput("Placeholder");
    devices.setDefaultInput("Mic");
    devices.setDefaultOutput("Placeholder");
    devices.setDefaultOutput("Speakers");
    // Settling before the comparison matters: a reopened capture logs its start after the reset,
    // and would be missed without this.
    settle();
    EXPECT_EQ(log.take(), (QStringList{"post:DefaultInputDeviceChanged", "post:DefaultInputDeviceChanged",
                                       "post:DefaultOutputDeviceChanged", "post:DefaultOutputDeviceChanged"}));
    EXPECT_EQ(name(manager->defaultInputDevice), "Mic");
    EXPECT_EQ(name(manager->defaultOutputDevice), "Speakers");
    EXPECT_TRUE(manager->isSelectDefaultInputDevice);
    EXPECT_TRUE(manager->isSelectDefaultOutputDevice);
}

TEST_F(AudioDeviceManagerTest, SelectByNameSearchesTheSameDirection) {
    // The output "Dock" stands before the input of the same name, so a search that ignored the
    // direction would hit the output first.
    start({out("Dock"), in("Mic"), in("Dock"), out("Speakers")}, "Mic", "Speakers");
    log.take();

    manager->selectInputDevice("Dock");
    ASSERT_TRUE(manager->defaultInputDevice);
    EXPECT_EQ(manager->defaultInputDevice->direction, Dir::Input);
    EXPECT_FALSE(manager->isSelectDefaultInputDevice);
    // A selection by hand reopens capture like a changed default does, but posts no
    // DefaultInputDeviceChanged, since the system's default is still "Mic".
    EXPECT_EQ(log.take(), (QStringList{"stopCapture", "uninitCapture", "setCapture:Dock",
                                       "post:isOpenMicrophone=1", "reset"}));

    // The flag is forced back to true to show that choosing the device already in use still ends
    // the following, without stopping capture or resetting the engine.
    manager->isSelectDefaultInputDevice = true;
    manager->selectInputDevice("Dock");  // already in use: only the flag changes
    EXPECT_FALSE(manager->isSelectDefaultInputDevice);
    EXPECT_TRUE(log.take().isEmpty());

    manager->selectOutputDevice("Nowhere");  // no such device: torn down, nothing set up
    EXPECT_EQ(name(manager->defaultOutputDevice), "none");
    EXPECT_EQ(log.take(), (QStringList{"monitorOff", "uninitMonitor"}));
}

TEST_F(AudioDeviceManagerTest, FollowingTheSystemAgainAfterASelection) {
    start({in("Mic"), in("Headset"), out("Speakers")}, "Mic", "Speakers");
    manager->selectInputDevice("Headset");
    devices.setDefaultInput("Mic");
    EXPECT_EQ(name(manager->defaultInputDevice), "Headset");

    // After these two calls the manager has gone from "Headset" to the system's "Mic", and the
    // next change of the default is followed again.
    manager->useSystemDefaultInputDevice();  // the picker's "Follow system" entry
    manager->reloadCaptureDevice();
    EXPECT_TRUE(manager->isSelectDefaultInputDevice);
    EXPECT_EQ(name(manager->defaultInputDevice), "Mic");
    devices.setDefaultInput("Headset");
    EXPECT_EQ(name(manager->defaultInputDevice), "Headset");
}

TEST_F(AudioDeviceManagerTest, RemovedSelectedDeviceFallsBack) {
    // The virtual input is listed first on purpose: a fallback that took the first input without
    // looking at its name would end up on it instead of "Mic".
    start({in("Zorvane Virtual Device"), in("Mic"), in("USB Mic"), out("Speakers"), out("Headphones")}, "Mic",
          "Speakers");
    manager->selectInputDevice("USB Mic");
    manager->selectOutputDevice("Headphones");
    log.take();

    devices.removeDevice("USB Mic", Dir::Input);
    EXPECT_EQ(name(manager->defaultInputDevice), "Mic");
    // The list change is posted before the manager replaces the lost device, so an observer of
    // DeviceListChanged can still find the removed one in defaultInputDevice.
    EXPECT_EQ(log.take(), (QStringList{"post:DeviceListChanged", "stopCapture", "uninitCapture", "setCapture:Mic",
                                       "post:isOpenMicrophone=1", "reset"}));

    devices.removeDevice("Headphones", Dir::Output);
    EXPECT_EQ(name(manager->defaultOutputDevice), "Speakers");
    EXPECT_EQ(log.take(), (QStringList{"post:DeviceListChanged", "monitorOff", "uninitMonitor",
                                       "setMonitor:Speakers", "monitorOn"}));

    // A device following the system default is left to the default-device handler.
    manager->useSystemDefaultOutputDevice();
    // "Spare" is not in use, so its coming and going is reported twice and the monitor stays
    // untouched.
    devices.addDevice(out("Spare"));
    devices.removeDevice("Spare", Dir::Output);
    EXPECT_EQ(log.take(), (QStringList{"post:DeviceListChanged", "post:DeviceListChanged"}));
}

TEST_F(AudioDeviceManagerTest, RemovalWhileTheOtherDirectionIsMissingChangesNothing) {
    // Without a default output the manager has no output device. A removal is then merely
    // reported: defaultInputDevice goes on naming the removed "USB Mic", and capture is neither
    // stopped nor set up again.
    start({in("Mic"), in("USB Mic")}, "Mic", QString());
    manager->selectInputDevice("USB Mic");
    log.take();
    devices.removeDevice("USB Mic", Dir::Input);
    EXPECT_EQ(name(manager->defaultInputDevice), "USB Mic");
    EXPECT_EQ(log.take(), QStringList{"post:DeviceListChanged"});
}

// A slider drag writes a volume on every step, and each post rebuilds the views' device lists:
// a burst of volume changes is posted once it has been quiet for a moment, and at least once a
// second while it lasts. A mute change is posted at once.
TEST_F(AudioDeviceManagerTest, VolumeBurstsArePostedOnceAndMuteChangesAtOnce) {
    start({in("Mic"), out("Speakers")}, "Mic", "Speakers");
    log.take();
    devices.setMuted("Mic", Dir::Input, true);
    EXPECT_EQ(log.take(), QStringList{"post:DeviceMuteDidChange"});

    const AudioDevice speakers = *manager->defaultOutputDevice;
    // Simulates a drag with one volume write per 0.02 s of scheduler time: 0.4 s gives 20 writes
    // and 3.0 s gives 150, the value starting again at 0 after 0.99. The quotient is rounded
    // because a division of such doubles may land just beside the whole number.
    auto drag = [&](double seconds) {
        for (int step = 0; step < std::lround(seconds / 0.02); ++step) {
            devices.setVolume(speakers, float(step % 100) / 100);
            Scheduler::shared().advance(0.02);
        }
    };
    // The writes are 0.02 s apart, too close for the burst to count as quiet, and 0.4 s is short
    // of the one-second limit, so nothing is posted yet. The 0.15 s pause that follows is long
    // enough to release the single post.
    drag(0.4);
    EXPECT_EQ(log.take(), QStringList());
    Scheduler::shared().advance(0.15);
    EXPECT_EQ(log.take(), QStringList{"post:DeviceVolumeDidChange"});

    drag(3.0);
    // Reads log.lines without emptying it: at least two posts must come during the drag itself,
    // and the take() after the pause still sees them, three in total with the last one.
    EXPECT_GE(log.lines.size(), 2);
    Scheduler::shared().advance(0.15);
    EXPECT_EQ(log.take(), QStringList(3, "post:DeviceVolumeDidChange"));
}

TEST_F(AudioDeviceManagerTest, BluetoothMicrophoneStartsTwoSecondsLaterBehindTheOverlay) {
    start({in("Buds", "bluetooth"), out("Speakers")}, "Buds", "Speakers");
    log.take();
    manager->isOpenMicrophoneDidSet();
    settle();
    // With a device on the "bluetooth" bus the finished reset leads to the overlay, not to
    // "starCapture". The start follows 2.0 s later: nothing after 1.9 s, then both entries once
    // the remaining 0.1 s has passed.
    EXPECT_EQ(log.take(), (QStringList{"post:isOpenMicrophone=1", "reset", "loading"}));
    Scheduler::shared().advance(1.9);
    EXPECT_TRUE(log.lines.isEmpty());
    Scheduler::shared().advance(0.1);
    // Capture starts before the overlay is hidden, so the user does not get the window back while
    // the microphone is still closed.
    EXPECT_EQ(log.take(), (QStringList{"starCapture", "loaded"}));

    // The recorder waits the same way.
    manager->startSignCapture();
    EXPECT_EQ(log.take(), (QStringList{"recorder:Buds", "loading"}));
    manager.reset();  // the overlay is hidden even when the manager has gone
    voices.reset();
    Scheduler::shared().advance(2.0);
    // The delayed step runs although its manager is gone. It hides the overlay, but logs no
    // "recorderStart", so it must not rely on the manager still existing.
    EXPECT_EQ(log.take(), QStringList{"loaded"});
}

TEST_F(AudioDeviceManagerTest, SwitchObserversDriveTheRoadAndPostInOrder) {
    start({in("Mic"), out("Speakers")}, "Mic", "Speakers");
    log.take();

    manager->isOpenMicrophone = false;
    manager->isOpenMicrophoneDidSet();
    // Switching off stops capture first and posts afterwards. Switching on goes the other way
    // round: post, reset, and the start once the reset is done.
    EXPECT_EQ(log.take(), (QStringList{"stopCapture", "post:isOpenMicrophone=0"}));

    manager->isChangeOfVoice = false;
    manager->isChangeOfVoiceDidSet();
    // Off reaches the engine at once. On has to wait for a reset, so "voice:1" does not appear
    // until settle(), after the post.
    EXPECT_EQ(log.take(), (QStringList{"voice:0", "post:changeOfVoice"}));

    manager->isChangeOfVoice = true;
    manager->isChangeOfVoiceDidSet();
    EXPECT_EQ(log.take(), (QStringList{"reset", "post:changeOfVoice"}));
    settle();
    EXPECT_EQ(log.take(), QStringList{"voice:1"});

    // Switched off again while the reset runs: the switch-off wins.
    manager->isChangeOfVoiceDidSet();
    manager->isChangeOfVoice = false;
    manager->isChangeOfVoiceDidSet();
    settle();
    // The finished reset applies the switch as it stands at that moment, not as it was when the
    // reset began. That is why the last entry is a second "voice:0" and no "voice:1" turns up.
    EXPECT_EQ(log.take(), (QStringList{"reset", "post:changeOfVoice", "voice:0", "post:changeOfVoice", "voice:0"}));

    // The voice changer is off at this point, and sign mode needs it: it is switched on first,
    // with its own reset and post, before "sign:1". Leaving sign mode does not switch it off
    // again.
    manager->isOpenSignMode = true;
    manager->isOpenSignModeDidSet();
    EXPECT_TRUE(manager->isChangeOfVoice);
    EXPECT_EQ(log.take(), (QStringList{"reset", "post:changeOfVoice", "sign:1", "post:SignModelChange=1"}));
    manager->isOpenSignMode = false;
    manager->isOpenSignModeDidSet();
    EXPECT_EQ(log.take(), (QStringList{"sign:0", "post:SignModelChange=0"}));
}

TEST_F(AudioDeviceManagerTest, CaptureStartsOnTheMainThreadAfterTheReset) {
    start({in("Mic"), out("Speakers")}, "Mic", "Speakers");
    log.take();
    manager->isOpenMicrophoneDidSet();
    engine.completeResets();  // completes on another thread
    // The reset has completed on its own thread, but the start is merely queued for the main
    // thread. It must not be logged until drainEvents() runs the queue here.
    EXPECT_FALSE(log.lines.contains("starCapture"));
    drainEvents();
    EXPECT_EQ(log.take(), (QStringList{"post:isOpenMicrophone=1", "reset", "starCapture"}));
}

TEST_F(AudioDeviceManagerTest, SwitchingTheMicrophoneOffCancelsAPendingStart) {
    struct Case {
        const char* microphone;
        const char* bus;
    };
    // The two rows put the switch-off at different moments. Without a bus it comes before
    // settle(), while the reset is pending. With Bluetooth it comes after the reset, inside the
    // delay, and advance(2.0) lets that delay run out. Either way the waiting start has to look at
    // the switch again.
    for (const Case& c : {Case{"Mic", ""}, Case{"Buds", "bluetooth"}}) {
        SCOPED_TRACE(c.microphone);
        start({in(c.microphone, c.bus), out("Speakers")}, c.microphone, "Speakers");
        manager->isOpenMicrophone = true;
        manager->isOpenMicrophoneDidSet();
        if (QString(c.bus).isEmpty()) {
            manager->isOpenMicrophone = false;  // off while the engine resets
            manager->isOpenMicrophoneDidSet();
            settle();
        } else {
            settle();
            manager->isOpenMicrophone = false;  // off during the Bluetooth delay
            manager->isOpenMicrophoneDidSet();
            Scheduler::shared().advance(2.0);
        }
        EXPECT_FALSE(log.take().contains("starCapture"));
    }
}

TEST_F(AudioDeviceManagerTest, TheVirtualOutputOpensAgainWhenItsDeviceReturns) {
    start({in("Mic"), out("Speakers"), out("Zorvane Virtual Device")}, "Mic", "Speakers");
    EXPECT_TRUE(log.take().contains("setVirtual"));
    devices.removeDevice("Zorvane Virtual Device", Dir::Output);
    EXPECT_EQ(log.take(), QStringList{"post:DeviceListChanged"});  // nothing else is opened in its place
    // The returning device brings back "setVirtual" alone: capture, monitor and engine go on
    // undisturbed.
    devices.addDevice(out("Zorvane Virtual Device"));
    EXPECT_EQ(log.take(), (QStringList{"post:DeviceListChanged", "setVirtual"}));
    devices.addDevice(out("USB"));  // already open: left alone
    EXPECT_EQ(log.take(), QStringList{"post:DeviceListChanged"});
}

TEST_F(AudioDeviceManagerTest, AnInputAppearingAfterTheOnlyOneVanishedIsOpened) {
    start({in("Zorvane Virtual Device"), in("Mic"), out("Speakers")}, "Mic", "Speakers");
    devices.removeDevice("Mic", Dir::Input);
    // What remains is the virtual input, which is not accepted as a microphone, so the manager is
    // left with none.
    devices.setDefaultInput("Zorvane Virtual Device");  // the server falls back to the virtual microphone
    EXPECT_EQ(name(manager->defaultInputDevice), "none");
    settle();
    log.take();

    devices.addDevice(in("USB Mic"));
    // The system default is still the virtual device, so no default change is involved: the list
    // change alone makes the manager pick up the new microphone and open it.
    EXPECT_EQ(name(manager->defaultInputDevice), "USB Mic");
    EXPECT_EQ(log.take(), (QStringList{"post:DeviceListChanged", "stopCapture", "uninitCapture",
                                       "setCapture:USB Mic", "post:isOpenMicrophone=1", "reset"}));
    settle();
    EXPECT_EQ(log.take(), QStringList{"starCapture"});
}

// The sound server came back: every stream is set up again on the devices in use, the switches
// as the user left them; the virtual output only in a run whose start-up had a microphone (also
// when its device comes and goes later).
TEST_F(AudioDeviceManagerTest, AReturningSoundServerGetsTheRoadSetUpAgain) {
    const struct Case {
        const char* what;
        // microphoneAtStart decides whether "setVirtual" is expected. The other two are the user's
        // switches, which decide how the capture and monitor parts of the log end.
        bool microphoneAtStart, microphoneOn, monitorOn;
        // The full log after the reconnect, in order. "starCapture" stands behind the monitor
        // entries because it waits for the reset while the outputs are already being set up.
        QStringList expected;
    } cases[] = {
        {"all on", true, true, true,
         {"stopCapture", "uninitCapture", "setCapture:Mic", "post:isOpenMicrophone=1", "reset", "setVirtual",
          "monitorOff", "uninitMonitor", "setMonitor:Speakers", "monitorOn", "starCapture"}},
        {"microphone and monitor off", true, false, false,
         {"stopCapture", "uninitCapture", "setCapture:Mic", "stopCapture", "post:isOpenMicrophone=0", "setVirtual",
          "monitorOff", "uninitMonitor", "setMonitor:Speakers", "monitorOff"}},
        {"started without a microphone", false, true, true,
         {"stopCapture", "uninitCapture", "setCapture:Mic", "post:isOpenMicrophone=1", "reset", "monitorOff",
          "uninitMonitor", "setMonitor:Speakers", "monitorOn", "starCapture"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own start-up, because the rule for the virtual output depends on
        // whether that start-up found a microphone.
        voices.reset();
        manager.reset();
        if (c.microphoneAtStart) {
            start({in("Mic"), out("Speakers"), out("Zorvane Virtual Device")}, "Mic", "Speakers");
        } else {
            start({out("Speakers"), out("Zorvane Virtual Device")}, QString(), "Speakers");
            // The microphone arrives after start-up, so at the reconnect the devices equal those
            // of the first case and just the history differs.
            devices.addDevice(in("Mic"));
            devices.setDefaultInput("Mic");
        }
        manager->isOpenMicrophone = c.microphoneOn;
        manager->isOpenMicrophoneDidSet();
        manager->isAuricularReturn = c.monitorOn;
        // Finishes the start that the preparation may have triggered, so that its "starCapture" is
        // not mistaken for one caused by the reconnect.
        settle();
        log.take();

        emit devices.serverReconnected();
        settle();
        EXPECT_EQ(log.take(), c.expected);
        EXPECT_EQ(manager->isOpenMicrophone, c.microphoneOn);

        devices.removeDevice("Zorvane Virtual Device", Dir::Output);
        devices.addDevice(out("Zorvane Virtual Device"));
        // The flag itself is the expected value: the returning virtual device is opened in the
        // first two cases and left closed in the third.
        EXPECT_EQ(log.take().contains("setVirtual"), c.microphoneAtStart);
    }
}
