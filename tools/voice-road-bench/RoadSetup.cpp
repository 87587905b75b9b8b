/*
 * Builds a measurable road in one pass: start() generates the voice files, brings up the sound
 * server and the service, points the application's paths and defaults into a temporary directory,
 * then signs in, applies the voice and opens the microphone. Each stage leans on the ones before
 * it, so a failed stage that is checked ends start() with false. The accessors for the server and
 * the converter serve the caller afterwards.
 */
#include "RoadSetup.h"

#include "Contention.h"
#include "MachineStalls.h"

#include "RealtimeKit.h"
#include "ThreadPriority.h"

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "EventLoop.h"
#include "Paths.h"
#include "UserDefaults.h"
#include "ZVRtvcManager.h"
#include "ZVRtvcSharedEngine.h"

#include <QDir>
#include <QProcess>
#include <cstdio>

// voiceDir_ is built from dir_, so dir_ has to stay declared before it in the class. The
// converter's size grows with the run: 60 seconds give (60 + 30) * 120 = 10800.
RoadSetup::RoadSetup(const BenchOptions& options)
    : options_(options), voiceDir_(dir_.path() + "/voice"), converter_(std::size_t((options.seconds + 30) * 120)) {}

bool RoadSetup::start() {
    QDir().mkpath(voiceDir_);
    if (QProcess::execute(ZV_MAKE_TEST_VOICE, {"--out", voiceDir_}) != 0)
        return std::fprintf(stderr, "cannot generate the test voice\n"), false;
    pulse_.emplace();
    if (!pulse_->isRunning())
        return std::fprintf(stderr, "cannot start the sound server\n"), false;
    service_.emplace(QStringList{"--voice-dir", voiceDir_});
    if (!service_->isRunning())
        return std::fprintf(stderr, "cannot start the stand-in service\n"), false;
    Paths::setTestRoot(dir_.path() + "/home");
    UserDefaults::setStandardPath(dir_.path() + "/defaults.json");
    // Has to be read before holdToCpus() narrows the set, or machineCpus() would report the road's
    // processors.
    machineCpus_ = allowedCpus();
    // The road on the processors asked for; the sound server and the service stay where they are.
    if (!options_.cores.empty() && !holdToCpus(options_.cores))
        return std::fprintf(stderr, "cannot hold the road to those processors\n"), false;
    if (options_.realtime)
        ThreadPriority::enable(RealtimeKit::broker());
    if (!signInAndApplyVoice())
        return false;
    auto& devices = AudioDeviceManager::shared();
    devices.isOpenMicrophoneDidSet();
    devices.audioManager->starAuricularReturn();
    processEventsUntil([] { return MiniAudioManager::sharedManager().captureState() == MiniAudioManager::Running; },
                       10000);
    // The condition is never true, so this simply runs the event loop for a full second.
    processEventsUntil([] { return false; }, 1000);
    return true;
}

bool RoadSetup::signInAndApplyVoice() {
    auto& sdk = ZVRtvcManager::shared();
    // Threads, converter and timing are all set before setupAudioDevices() below.
    ZVRtvcSharedEngine::get().setEngineThreads(options_.threads);
    sdk.setEnvironment(false);
    auto& devices = AudioDeviceManager::shared();
    MiniAudioManager::sharedManager().setBlockConverter(&converter_);
    MiniAudioManager::sharedManager().setTiming(options_.timing);
    devices.addDeviceObservers();
    devices.useSystemDefaultInputDevice();
    devices.useSystemDefaultOutputDevice();
    devices.setupAudioDevices();

    bool signedIn = false, switched = false;
    sdk.login(service_->control("signin").toObject().value("sdkraToken").toString(), [&] { signedIn = true; },
              [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    // The callbacks only set flags; running events here is what lets them arrive, for at most 20
    // s.
    if (!processEventsUntil([&] { return signedIn; }, 20000))
        return false;
    struct Voice28 : VoiceModel {
        std::optional<qint64> voiceId() const override { return 28; }
    };
    AudioManager::shared().changeSpeaker(std::make_shared<Voice28>(), [&] { switched = true; });
    if (!processEventsUntil([&] { return switched; }, 180000))
        return std::fprintf(stderr, "the voice was not applied\n"), false;
    return true;
}
