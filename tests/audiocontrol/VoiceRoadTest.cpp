// The whole road without any window: the stand-in service serves a generated voice, the SDK
// signs in, downloads and sets it, spoken audio goes into the test microphone, and converted
// audio comes out of the virtual device and the monitor device.
#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "AudioDeviceManager.h"
#include "AudioDevices.h"
#include "AudioManager.h"
#include "ControlFakes.h"
#include "MainQueue.h"
#include "Paths.h"
#include "PulseServer.h"
#include "SignalAnalysis.h"
#include "SpeechSignal.h"
#include "UserDefaults.h"
#include "WavFile.h"
#include "ZVRtvcDownFileManager.h"
#include "ZVRtvcManager.h"
#include "support/DefaultsFolder.h"
#include "support/DevService.h"
#include "support/EventLoop.h"

#include <QFile>
#include <algorithm>
#include <thread>
#include <gtest/gtest.h>

namespace {
using SpeechSignal::speech;
using SpeechSignal::worstLeak;

class Calibrating : public RecorderDialog {
public:
    int shown = 0;
    void present() override { ++shown; }
};
}  // namespace

TEST(VoiceRoadTest, SpeechIsConvertedIntoTheVirtualDeviceAndTheMonitorAndCalibrates) {
    DefaultsFolder dir;
    PulseServer pulse;
    if (!pulse.isRunning())
        GTEST_SKIP() << "no sound server could be started";
    DevService service({"--voice-dir", ZV_TEST_VOICES "/default"});
    ASSERT_TRUE(service.isRunning());
    Paths::setTestRoot(dir.path() + "/home");
    ZVRtvcDownFileManager::shared().resetForTesting();  // its cache follows this run's folder
    UserDefaults::setStandardPath(dir.path() + "/defaults.json");
    const auto input = speech(dir.path());
    ASSERT_GT(input.size(), 48000u);

    Log log;
    auto user = std::make_shared<FakeUser>();
    user->current = "10001";
    auto recorderDialog = std::make_shared<Calibrating>();
    auto feedback = std::make_shared<FakeFeedback>(log);
    AudioControlServices::current().user = user;
    AudioControlServices::current().recorderDialog = recorderDialog;
    AudioControlServices::current().feedback = feedback;

    // Start-up, as the application does it.
    auto& sdk = ZVRtvcManager::shared();
    sdk.setEnvironment(false);
    auto& devices = AudioDeviceManager::shared();
    // Observed once per process, as the application does. A run before this one in the same
    // process (a repeat) calibrated the voice in calibration mode and switched the monitor off.
    static const bool observing = (devices.addDeviceObservers(), true);
    ASSERT_TRUE(observing);
    devices.speakerSignData.clear();
    devices.isOpenSignMode = false;
    devices.isAuricularReturn = true;
    devices.useSystemDefaultInputDevice();
    devices.useSystemDefaultOutputDevice();
    devices.setupAudioDevices();
    ASSERT_EQ(devices.defaultInputDevice->name, "Test Microphone");
    ASSERT_EQ(devices.defaultOutputDevice->name, "Test Headphones");

    bool signedIn = false;
    const QString token = service.control("signin").toObject().value("sdkraToken").toString();
    sdk.login(token, [&] { signedIn = true; }, [&](const QString& message) { FAIL() << message.toStdString(); });
    ASSERT_TRUE(processEventsUntil([&] { return signedIn; }, 60000));

    // The voice's files are not cached: downloaded without a dialog, then applied.
    bool switched = false;
    AudioManager::shared().changeSpeaker(voice(28), [&] { switched = true; });
    ASSERT_TRUE(processEventsUntil([&] { return switched; }, 300000)) << log.lines.join("\n").toStdString();
    devices.isOpenMicrophone = true;
    devices.isOpenMicrophoneDidSet();
    devices.audioManager->starAuricularReturn();
    ASSERT_TRUE(processEventsUntil([&] {
        return MiniAudioManager::sharedManager().captureState() == MiniAudioManager::Running;
    }, 30000));

    // Speech in; what the virtual device and the monitor play is recorded from their monitors.
    std::vector<std::int16_t> padded(48000 / 2, 0);
    padded.insert(padded.end(), input.begin(), input.end());
    padded.resize(padded.size() + 48000, 0);
    PulseRecording virtualOut("zorvane_virtual_device.monitor");
    PulseRecording monitorOut("test_headphones.monitor");
    ASSERT_TRUE(pulse.play("test_microphone_feed", padded));
    const auto fromVirtual = virtualOut.stop();
    const auto fromMonitor = monitorOut.stop();
    drainEvents();

    const auto convertedVirtual = SignalAnalysis::active(fromVirtual, 300, 0);
    EXPECT_GT(convertedVirtual.size(), input.size() / 2) << "the virtual device carried too little";
    EXPECT_GT(SignalAnalysis::rms(convertedVirtual), 200.0);
    EXPECT_GT(SignalAnalysis::rms(SignalAnalysis::active(fromMonitor, 300, 0)), 200.0);
    // Neither output carries the raw microphone anywhere in the run (the measure itself
    // finds the raw input at once).
    ASSERT_GT(worstLeak(padded, 0, padded), 0.99);
    const std::size_t virtualStart = fromVirtual.size() > padded.size() ? fromVirtual.size() - padded.size() : 0;
    EXPECT_LT(worstLeak(fromVirtual, virtualStart, padded), 0.6);
    const std::size_t monitorStart = fromMonitor.size() > padded.size() ? fromMonitor.size() - padded.size() : 0;
    EXPECT_LT(worstLeak(fromMonitor, monitorStart, padded), 0.6);
    std::printf("virtual: %zu active samples, rms %.0f, worst leak %.2f; monitor rms %.0f, worst leak %.2f\n",
                convertedVirtual.size(), SignalAnalysis::rms(convertedVirtual),
                worstLeak(fromVirtual, virtualStart, padded), SignalAnalysis::rms(SignalAnalysis::active(fromMonitor, 300, 0)),
                worstLeak(fromMonitor, monitorStart, padded));

    // The sound server goes away and comes back while the monitor is switched off: the road
    // connects again by itself, the virtual device carries converted voice again, never the raw
    // microphone, and the monitor stays silent as the user left it.
    devices.isAuricularReturn = false;
    devices.audioManager->stopAuricularReturn();
    bool reconnected = false;
    QObject receiver;
    QObject::connect(devices.audioSystem, &AudioDevices::serverReconnected, &receiver, [&] { reconnected = true; });
    ASSERT_TRUE(pulse.restart());
    PulseRecording virtualAgain("zorvane_virtual_device.monitor");
    PulseRecording monitorAgain("test_headphones.monitor");
    ASSERT_TRUE(processEventsUntil([&] {
        return reconnected && MiniAudioManager::sharedManager().captureState() == MiniAudioManager::Running;
    }, 30000));
    ASSERT_TRUE(pulse.play("test_microphone_feed", padded));
    const auto fromVirtualAgain = virtualAgain.stop();
    const auto fromMonitorAgain = monitorAgain.stop();
    const auto convertedAgain = SignalAnalysis::active(fromVirtualAgain, 300, 0);
    EXPECT_GT(convertedAgain.size(), input.size() / 2) << "no converted voice after the server came back";
    EXPECT_GT(SignalAnalysis::rms(convertedAgain), 200.0);
    const std::size_t againStart = fromVirtualAgain.size() > padded.size() ? fromVirtualAgain.size() - padded.size() : 0;
    EXPECT_LT(worstLeak(fromVirtualAgain, againStart, padded), 0.6);
    EXPECT_EQ(SignalAnalysis::peak(fromMonitorAgain), 0);
    std::printf("after the server came back: virtual %zu active samples, rms %.0f, worst leak %.2f; monitor peak %d\n",
                convertedAgain.size(), SignalAnalysis::rms(convertedAgain),
                worstLeak(fromVirtualAgain, againStart, padded), SignalAnalysis::peak(fromMonitorAgain));

    // Calibration mode for a voice without values: the microphone closes and the recorder opens.
    // The take is what a user records: the passage read through the whole ten seconds (the
    // reading is under way when the recorder starts and goes on after it stops) at a speaking
    // level, RMS 0.07 of full scale. The recorder keeps it as it came in, and the check
    // calibrates from it.
    devices.isOpenSignMode = true;
    devices.isOpenSignModeDidSet();
    devices.checkSignMode();
    ASSERT_EQ(recorderDialog->shown, 1);
    EXPECT_FALSE(devices.isOpenMicrophone);
    auto reading = speech(dir.path(), SpeechSignal::readingPassage);
    ASSERT_GT(reading.size(), 12u * 48000);
    reading.resize(12 * 48000);
    const double gain = 0.07 * 32768 / SignalAnalysis::rms(reading);
    for (auto& s : reading)
        s = std::int16_t(std::clamp(std::lround(s * gain), -32768L, 32767L));
    bool played = false;
    std::thread reader([&] { played = pulse.play("test_microphone_feed", reading); });
    const auto wait = [](int ms) { processEventsUntil([] { return false; }, ms); };
    wait(1000);
    devices.startSignCapture();
    wait(10000);
    const auto seconds = ProCheckManager::sharedManager().stopCapture();
    reader.join();
    ASSERT_TRUE(played);
    ASSERT_TRUE(seconds && *seconds > 9.5);
    WavReader recorded;
    ASSERT_TRUE(recorded.open(ProCheckManager::sharedManager().getInputFile().toStdString()));
    EXPECT_EQ(recorded.rate(), 48000);
    EXPECT_EQ(recorded.channels(), 1);
    std::vector<std::int16_t> taken(size_t(*seconds * 48000) + 48000);
    taken.resize(recorded.read(taken.data(), taken.size()));
    const double level = SignalAnalysis::rms(taken) / SignalAnalysis::rms(reading);
    EXPECT_NEAR(level, 1.0, 0.15) << "the take is not kept at the level it came in";
    std::printf("calibration take: %.2f s, level %.2f of the fed speech\n", *seconds, level);
    const auto take = AudioDeviceManager::recoderInputData();
    ASSERT_TRUE(take && take->size() > 48000);
    devices.saveRecoderFile(*take);
    bool checked = false;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "stopSignProCheck", [&](const QVariant&) {
        checked = MainQueue::isMainThread();
    });
    devices.checkRecoderFile();
    // A failed check ends with its toast and no notification.
    processEventsUntil([&] { return checked || log.lines.last().startsWith("toast:"); }, 300000);
    ASSERT_TRUE(checked) << log.lines.join("\n").toStdString();
    ASSERT_TRUE(devices.hasSignData(voice(28)));
    EXPECT_TRUE(std::isfinite(devices.speakerSignData.value("10001-28-singproA")));
    EXPECT_TRUE(std::isfinite(devices.speakerSignData.value("10001-28-singproB")));
    EXPECT_TRUE(log.lines.contains("toast:Automatic calibration successful"));
    EXPECT_TRUE(devices.isOpenMicrophone);  // reopened

    MiniAudioManager::sharedManager().uninitCapture();
    MiniAudioManager::sharedManager().uninitAuricularReturn();
    MiniAudioManager::sharedManager().uninitZorvaneAudio();
}
