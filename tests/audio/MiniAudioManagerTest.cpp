#include "AudioRoadFixture.h"
#include "GraphCycles.h"
#include "MiniAudioManager.h"
#include "NotificationCenter.h"

#include <QObject>
#include <atomic>
#include <climits>
#include <cmath>
#include <csignal>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>

using namespace SignalAnalysis;

// Stands in for the engine SDK: returns the block inverted, or nothing (no voice loaded), or one
// silent block and then nothing, or only silence (an engine before its first output), or a voice
// of its own (a 210 Hz tone, whatever the microphone says), steady or running short often: every
// 5th block it has nothing, every 7th only half a block.
class FakeConverter : public BlockConverter {
public:
    enum class Mode { Invert, Empty, SilenceOnceThenEmpty, Silence, Tone, ToneRunningShort };
    explicit FakeConverter(Mode mode) : mode_(mode) {}

    std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings& settings,
                             std::int16_t* out, std::size_t capacity) override {
        calls.fetch_add(1);
        mode.store(settings.mode);
        pitchFluctuation.store(settings.pitchFluctuation);
        pitchOffset.store(settings.pitchOffset);
        const std::size_t n = std::min(frames, capacity);
        switch (mode_) {
        case Mode::Invert:
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<std::int16_t>(-std::max<int>(block[i], -32767));
            return n;
        case Mode::Empty:
            return 0;
        case Mode::SilenceOnceThenEmpty:
        case Mode::Silence:
            if (mode_ == Mode::SilenceOnceThenEmpty && calls.load() > 1)
                return 0;
            std::fill_n(out, n, std::int16_t{0});
            return n;
        case Mode::Tone:
        case Mode::ToneRunningShort: {
            const int call = calls.load();
            const std::size_t produced = mode_ == Mode::Tone ? n : call % 5 == 3 ? 0 : call % 7 == 5 ? n / 2 : n;
            for (std::size_t i = 0; i < produced; ++i, ++toneAt_)
                out[i] = static_cast<std::int16_t>(std::lround(3000 * std::sin(2 * M_PI * 210 * double(toneAt_) / 48000)));
            return produced;
        }
        }
        return 0;
    }

    std::atomic<int> calls{0};
    std::atomic<int> mode{-1};
    std::atomic<float> pitchFluctuation{0};
    std::atomic<float> pitchOffset{0};

private:
    Mode mode_;
    std::size_t toneAt_ = 0;
};

namespace {

// The share of full-scale samples among the non-zero ones (dropouts on a loaded machine are zeros).
double fullScaleShare(const std::vector<std::int16_t>& x) {
    const auto full = std::count_if(x.begin(), x.end(), [](std::int16_t s) { return s == 32767 || s == -32768; });
    const auto nonZero = std::count_if(x.begin(), x.end(), [](std::int16_t s) { return s != 0; });
    return nonZero == 0 ? 0 : double(full) / double(nonZero);
}

// Where x starts out of exact zeros (two or more) with a step of kCutStep or more: the click of a
// cut, the other way round.
int hardStarts(const std::vector<std::int16_t>& x) {
    int starts = 0;
    for (std::size_t i = 2; i < x.size(); ++i)
        starts += x[i - 2] == 0 && x[i - 1] == 0 && std::abs(int(x[i])) >= kCutStep;
    return starts;
}

// Collects the "microphoneVolume" levels posted on the main thread.
struct LevelLog {
    LevelLog() {
        NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("microphoneVolume"),
                                                        [this](const QVariant& v) { levels.append(v.toString()); });
    }
    QObject owner;
    QStringList levels;
};

// The amplitude of the `hz` component (a whole number of cycles per 100 ms) in each 100 ms of x,
// in ascending order.
std::vector<double> amplitudesAt(const std::vector<std::int16_t>& x, double hz) {
    constexpr std::size_t window = 4800;
    std::vector<double> amplitudes;
    for (std::size_t at = 0; at + window <= x.size(); at += window) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < window; ++i) {
            re += x[at + i] * std::cos(2 * M_PI * hz * double(i) / 48000);
            im += x[at + i] * std::sin(2 * M_PI * hz * double(i) / 48000);
        }
        amplitudes.push_back(2 * std::hypot(re, im) / window);
    }
    std::sort(amplitudes.begin(), amplitudes.end());
    return amplitudes;
}

}  // namespace

class MiniAudioManagerTest : public AudioRoadFixture {
protected:
    MiniAudioManager& audio = MiniAudioManager::sharedManager();

    // A converter for the road, owned by the fixture so that it outlives the capture that calls it
    // (TearDown closes the capture first). A new one closes the capture of the one before.
    FakeConverter& useConverter(FakeConverter::Mode mode) {
        audio.releaseBlockConverter();
        converter_.emplace(mode);
        audio.setBlockConverter(&*converter_);
        return *converter_;
    }

    // The test changes the server's devices: TearDown starts the server again as it was set up
    // (with the players that keep its sinks awake), so that a failure midway or the next test
    // does not meet the changed devices.
    void restoreServerAfterwards() { restoreServer_ = true; }

    void setUpRoad() {
        audio.setCaptureDeviceName(QStringLiteral("Test Microphone"));
        ASSERT_EQ(audio.captureState(), MiniAudioManager::SetUp);
        audio.setZorvaneAudio();
        audio.setAuricularReturnDeviceName(QStringLiteral("Test Headphones"));
        audio.starCapture();
        ASSERT_EQ(audio.captureState(), MiniAudioManager::Running);
        ASSERT_TRUE(audio.isZorvaneAudioSetUp() && audio.isAuricularReturnSetUp());
    }

    void TearDown() override {
        if (audio.captureState() != MiniAudioManager::NotSetUp)
            audio.uninitCapture();
        if (audio.isAuricularReturnSetUp())
            audio.uninitAuricularReturn();
        if (audio.isZorvaneAudioSetUp())
            audio.uninitZorvaneAudio();
        audio.setBlockConverter(nullptr);
        audio.changeVoiceStatus(true);
        audio.changeCanVoiceStatus(false);
        audio.changeSignStatus(0);
        audio.changePitchFluctuation(0, 0);
        Scheduler::shared().setVirtual(false);
        if (std::exchange(restoreServer_, false)) {
            EXPECT_TRUE(server_->restart());
        }
        drainEvents();
    }

private:
    std::optional<FakeConverter> converter_;
    bool restoreServer_ = false;
};

TEST_F(MiniAudioManagerTest, PassesTheMicrophoneThroughWhileTheVoiceChangerIsOff) {
    FakeConverter& invert = useConverter(FakeConverter::Mode::Invert);
    audio.changeVoiceStatus(false);
    audio.changeCanVoiceStatus(true);
    LevelLog log;
    setUpRoad();
    const auto feed = pulseTrain(1.5);
    const Pass pass = run(feed);

    // The virtual device plays at 1.5, the monitor at 1.0 until it is switched on or off.
    const auto virtualOut = active(pass.virtualDevice), monitorOut = active(pass.headphones);
    ASSERT_GT(virtualOut.size(), 4800u);
    ASSERT_GT(monitorOut.size(), 4800u);
    EXPECT_NEAR(pulseHeight(virtualOut), 24000, 24);
    EXPECT_NEAR(pulseHeight(monitorOut), 16000, 16);
    EXPECT_EQ(invert.calls.load(), 0);

    // One level per 10 ms block: silence before the feed, then the train's level, 10·log10(8000² / 2) = 75.
    // (A loaded machine may lose a few blocks to the server.)
    EXPECT_TRUE(processEventsUntil([&] { return log.levels.count(QStringLiteral("75")) >= 100; }, 10000));
    EXPECT_TRUE(log.levels.contains(QStringLiteral("-2147483648")));
    EXPECT_LE(log.levels.count(QStringLiteral("75")), 152);  // 150 blocks of feed
}

// With the voice changer on, the outputs carry the converted voice or silence, never the raw
// microphone; with it off, the raw microphone.
TEST_F(MiniAudioManagerTest, ConvertsOnlyWhenTheVoiceChangerIsOnAndAVoiceIsReady) {
    FakeConverter& invert = useConverter(FakeConverter::Mode::Invert);
    audio.changeSignStatus(1);
    audio.changePitchFluctuation(0.25f, -3.0f);
    setUpRoad();
    // Inverted, the train's -4000 floor becomes its positive peak: 1.5 × 4000; raw it peaks at 1.5 × 16000.
    const struct {
        bool voice, canVoice;
        int height;
    } cases[] = {{true, false, 0}, {false, true, 24000}, {true, true, 6000}, {false, false, 24000}};
    for (const auto& c : cases) {
        audio.changeVoiceStatus(c.voice);
        audio.changeCanVoiceStatus(c.canVoice);
        const Pass pass = run(pulseTrain(1.0));
        if (c.height == 0) {
            EXPECT_EQ(peak(pass.virtualDevice), 0) << "voice on, none ready: the raw voice passed";
            EXPECT_EQ(peak(pass.headphones), 0);
            continue;
        }
        const auto out = active(pass.virtualDevice);
        ASSERT_GT(out.size(), 4800u) << "voice " << c.voice << ", ready " << c.canVoice << ": recorded "
                                      << pass.virtualDevice.size() << " samples, peak " << peak(pass.virtualDevice);
        EXPECT_EQ(pulseHeight(out), c.height) << "voice " << c.voice << ", ready " << c.canVoice;
    }
    EXPECT_GT(invert.calls.load(), 50);
    EXPECT_EQ(invert.mode.load(), 1);
    EXPECT_EQ(invert.pitchFluctuation.load(), 0.25f);
    EXPECT_EQ(invert.pitchOffset.load(), -3.0f);
}

// With the voice changer on and a voice applied, a converter that has nothing (no voice loaded),
// runs short after its first output, or is not there at all gives silence on both outputs, never
// the raw microphone. The level is always the unconverted block's.
TEST_F(MiniAudioManagerTest, WithNothingFromTheConverterTheOutputsAreSilent) {
    const std::optional<FakeConverter::Mode> cases[] = {FakeConverter::Mode::Empty,
                                                        FakeConverter::Mode::SilenceOnceThenEmpty, std::nullopt};
    for (const auto& mode : cases) {
        if (mode) {
            useConverter(*mode);
        } else {
            audio.releaseBlockConverter();
        }
        audio.changeCanVoiceStatus(true);
        LevelLog log;
        setUpRoad();
        const Pass pass = run(pulseTrain(1.0));
        EXPECT_EQ(peak(pass.virtualDevice), 0) << "converter " << (mode ? int(*mode) : -1);
        EXPECT_EQ(peak(pass.headphones), 0);
        EXPECT_TRUE(processEventsUntil([&] { return log.levels.count(QStringLiteral("75")) >= 50; }, 10000));
    }
}

// The voice changer switched on and off while the microphone carries a voice, with no voice ready
// or with a converter that gives only silence yet (as an engine does before its first output): the
// raw voice fades out, the outputs stay silent, and it fades back in when the voice changer is
// switched off. Neither way is a click.
TEST_F(MiniAudioManagerTest, TheVoiceChangerEntersAndLeavesSilenceWithoutAClick) {
    for (const bool voiceReady : {false, true}) {
        useConverter(FakeConverter::Mode::Silence);
        audio.changeVoiceStatus(false);
        audio.changeCanVoiceStatus(voiceReady);
        setUpRoad();
        ExcusedCuts excused(audio, *server_);
        PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
        QThread::msleep(200);
        std::thread feeder([&] { server_->play(QStringLiteral("test_microphone_feed"), sine(2.4, 310, 8000)); });
        QThread::msleep(300);
        for (int toggle = 0; toggle < 3; ++toggle) {
            audio.changeVoiceStatus(true);
            QThread::msleep(300);
            audio.changeVoiceStatus(false);
            QThread::msleep(300);
        }
        feeder.join();
        QThread::msleep(300);
        const auto out = active(virtualDevice.stop());
        ASSERT_GT(out.size(), 48000u) << "voice ready " << voiceReady;
        int silent = 0, raw = 0;
        for (std::size_t at = 0; at + 4800 <= out.size(); at += 4800) {
            const std::vector<std::int16_t> window(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + 4800));
            silent += peak(window) == 0;
            raw += rms(window) > 6000;  // the raw sine at 1.5 × 8000 has an rms of 8485
        }
        EXPECT_GE(silent, 3) << "voice ready " << voiceReady << ": the raw voice passed with the voice changer on";
        EXPECT_GE(raw, 3) << "voice ready " << voiceReady;
        // Every cut the server reports is allowed, its underflows of the output included whatever
        // their cause (the playback's timing is the other tests' concern): a click of the switch
        // is one the server never reports.
        int allowed = excused.count();
        for (double at : excused.underflowsBetween(0, steadySeconds()))
            allowed += !excused.excuses(at);
        EXPECT_LE(hardCuts(out), allowed) << "voice ready " << voiceReady;
        EXPECT_LE(hardStarts(out), allowed) << "voice ready " << voiceReady;
    }
}

// The converter runs short in whole and half blocks: the converted voice goes on through every gap
// instead of clicking to zero (about 80 gaps), and the raw voice (a 1 kHz tone here) never fills
// one. Only the cuts a stalled machine or server makes (ExcusedCuts) may still cut.
TEST_F(MiniAudioManagerTest, ConvertedShortfallsAreConcealedWithTheConvertedVoice) {
    useConverter(FakeConverter::Mode::ToneRunningShort);
    audio.changeCanVoiceStatus(true);
    setUpRoad();
    ExcusedCuts excused(audio, *server_);
    const std::uint64_t concealedBefore = audio.concealedConversion();
    const auto out = active(run(sine(1.5, 1000, 8000)).virtualDevice);
    ASSERT_GT(out.size(), 48000u);
    EXPECT_LE(hardCuts(out), excused.count());
    EXPECT_GT(audio.concealedConversion() - concealedBefore, 40u * 480);
    EXPECT_LT(amplitudesAt(out, 1000).back(), 500) << "the raw voice (1.5 × 8000) filled a gap";
}

// With the voice changer off, the capture pauses now and then in the middle of speech: the output
// ring runs dry, and the voice fades out and back in instead of clicking. Besides the cuts a stalled
// machine or server makes in the output, a cut the feed itself brought into the microphone (its
// player starved on a loaded machine) passes through.
TEST_F(MiniAudioManagerTest, PassThroughGapsFadeOutAndBackIn) {
    audio.changeVoiceStatus(false);
    setUpRoad();
    const auto before = audio.virtualPlayback();
    ExcusedCuts excused(audio, *server_);
    PulseRecording microphone(QStringLiteral("test_microphone"));
    PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
    QThread::msleep(200);
    std::thread feeder([&] { server_->play(QStringLiteral("test_microphone_feed"), sine(2.0, 310, 8000)); });
    QThread::msleep(300);
    for (int pause = 0; pause < 6; ++pause) {
        audio.stopCapture();
        QThread::msleep(40);
        audio.starCapture();
        QThread::msleep(160);
    }
    feeder.join();
    QThread::msleep(300);
    const auto out = active(virtualDevice.stop());
    const int inputCuts = hardCuts(active(microphone.stop()));
    const auto after = audio.virtualPlayback();
    ASSERT_GT(out.size(), 24000u);
    EXPECT_GT(after.concealedFrames - before.concealedFrames, 6u * 20 * 48) << "the ring never ran dry";
    EXPECT_LE(hardCuts(out), excused.count() + inputCuts);
}

// The sound server stands still for 60 ms, a few times, while the road plays a steady converted
// voice: longer than the road's output queues in it on PulseAudio, and on PipeWire longer than two
// graph cycles, which its pulse layer then misses (the virtual device plays silence for them and no
// underflow is reported, but the test server's log counts them). Every cut in the output is one the
// server made while it stood still.
TEST_F(MiniAudioManagerTest, TheServersOwnCutsAreCountedAndNoOthersHappen) {
    useConverter(FakeConverter::Mode::Tone);
    audio.changeCanVoiceStatus(true);
    setUpRoad();
    ExcusedCuts excused(audio, *server_);
    const std::uint64_t missedBefore = server_->missedCycleCount(QStringLiteral("Zorvane AI output"));
    PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
    QThread::msleep(200);
    std::thread feeder([&] { server_->play(QStringLiteral("test_microphone_feed"), sine(1.5, 1000, 8000)); });
    for (int stop = 0; stop < 3; ++stop) {
        QThread::msleep(300);
        const double from = steadySeconds();
        kill(pid_t(server_->pid()), SIGSTOP);
        QThread::msleep(60);
        kill(pid_t(server_->pid()), SIGCONT);
        excused.serverStood(from, steadySeconds());
    }
    feeder.join();
    QThread::msleep(400);
    const auto out = active(virtualDevice.stop());
    ASSERT_GT(out.size(), 48000u);
    const int cuts = hardCuts(out);
    const std::uint64_t missed = server_->missedCycleCount(QStringLiteral("Zorvane AI output")) - missedBefore;
    std::printf("cuts %d; the server noted %llu missed cycles of the output\n", cuts,
                static_cast<unsigned long long>(missed));
    if (qgetenv("ZV_SOUND_SERVER") == "pipewire") {
        EXPECT_GT(missed, 0u) << "the pulse layer stood still and missed no cycle";
    }
    EXPECT_LE(cuts, excused.count());
}

// The road's own playback thread held up for 100 ms, a few times (a busy processor's other work at
// a higher priority): the server runs out of the output and cuts it, and none of the cuts it reports
// then is excused, so every test above that allows only excused cuts would fail with a late
// playback thread. How many cuts a hold makes is the machine's timing; that it makes one is not.
TEST_F(MiniAudioManagerTest, ALatePlaybackThreadIsNoExcuse) {
    useConverter(FakeConverter::Mode::Tone);
    audio.changeCanVoiceStatus(true);
    setUpRoad();
    const pid_t playback = audio.streamThreads().virtualDevice;
    ASSERT_NE(playback, 0);
    const int cpu = allowedCpus().back();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(playback, sizeof one, &one), 0);
    ExcusedCuts excused(audio, *server_, cpu);
    PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
    QThread::msleep(200);
    bool hogged = true;
    std::vector<std::pair<double, double>> holds;
    std::thread feeder([&] { server_->play(QStringLiteral("test_microphone_feed"), sine(3, 1000, 8000)); });
    for (int hold = 0; hold < 6; ++hold) {
        QThread::msleep(300);
        holds.push_back({steadySeconds(), 0});
        // A real-time thread on the playback thread's processor, spinning: the playback thread waits.
        std::thread hog([&] {
            const sched_param priority{10};
            if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0 ||
                pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) != 0) {
                hogged = false;
                return;
            }
            for (const double until = steadySeconds() + 0.1; steadySeconds() < until;) {
            }
        });
        hog.join();
        holds.back().second = steadySeconds();
        excused.testHeld(holds.back().first, holds.back().second);
    }
    feeder.join();
    QThread::msleep(400);
    const auto out = active(virtualDevice.stop());
    if (!hogged)
        GTEST_SKIP() << "no real-time scheduling here to hold the playback thread up with";
    ASSERT_GT(out.size(), 48000u);
    const int cuts = hardCuts(out), allowed = excused.count();
    std::vector<double> late;
    for (const auto& [from, to] : holds)
        for (double at : excused.underflowsBetween(from, to + 0.25))
            late.push_back(at);
    const auto heldAgainstTheRoad = std::count_if(late.begin(), late.end(), [&](double at) { return !excused.excuses(at); });
    std::printf("cuts %d, excused %d; %zu underflows during the holds, %td of them held against the road\n", cuts,
                allowed, late.size(), heldAgainstTheRoad);
    EXPECT_GE(cuts, 1) << "the late playback thread cut nothing";
    // A stall of the machine may come during a hold too; the hold itself is never an excuse.
    EXPECT_GE(heldAgainstTheRoad, 1) << "every cut of the late playback thread was excused";
}

// Chat programs record the virtual device in 10 ms fragments: one that ran before the road started
// and one that joins while it plays. On PipeWire such an ask would run the device's graph, and the
// road's output with it, at 256-frame cycles, which a busy machine misses many times a minute; the
// road's output holds that graph at its own cycle, read here from the server's profiler. What the
// chat programs receive has no cut beyond the excused ones.
TEST_F(MiniAudioManagerTest, AChatProgramRecordingTheVirtualDeviceGetsTheVoiceWhole) {
    PulseRecording earlyChat(QStringLiteral("zorvane_virtual_device.monitor"), 10);
    useConverter(FakeConverter::Mode::Tone);
    audio.changeCanVoiceStatus(true);
    setUpRoad();
    GraphCycles graphs((server_->folder() + "/runtime").toStdString());
    ExcusedCuts excused(audio, *server_);
    PulseRecording chat(QStringLiteral("zorvane_virtual_device.monitor"), 10);
    QThread::msleep(200);
    EXPECT_TRUE(server_->play(QStringLiteral("test_microphone_feed"), sine(3, 1000, 8000)));
    QThread::msleep(400);
    const auto joined = active(chat.stop()), early = active(earlyChat.stop());
    const GraphCycles::Counts cycles = graphs.stop();
    ASSERT_GT(joined.size(), 96000u);
    ASSERT_GT(early.size(), 96000u);
    const int allowed = excused.count();
    EXPECT_LE(hardCuts(joined), allowed);
    EXPECT_LE(hardCuts(early), allowed);
    // Both graphs of the road, the microphone's (driven by the sink that feeds it) and the virtual
    // device's, run at the road's cycles only: the capture's fragment and the virtual device's cycle.
    using Driver = std::pair<std::string, std::uint32_t>;
    const RoadTiming timing = audio.timing();
    if (qgetenv("ZV_SOUND_SERVER") == "pipewire")
        for (const auto& [driver, cycle] : {Driver{"zorvane_virtual_device", timing.virtualDeviceCycle},
                                            Driver{"test_microphone_feed", timing.captureFrames}}) {
            const auto found = cycles.find(driver);
            const bool onlyTheRoads = found != cycles.end() && found->second.size() == 1 && found->second.count(cycle);
            EXPECT_TRUE(onlyTheRoads) << GraphCycles::describe(cycles, driver);
        }
}

TEST_F(MiniAudioManagerTest, MonitorSwitchSaturatesAtOneAndAHalfAndSilencesAtZero) {
    audio.changeVoiceStatus(false);  // the raw voice
    setUpRoad();
    const auto loud = sine(1.0, 440, 30000);

    audio.starAuricularReturn();
    EXPECT_EQ(audio.auricularReturnVolume(), 1.5f);
    Pass pass = run(loud);
    const auto heard = active(pass.headphones);
    ASSERT_GT(heard.size(), 4800u);
    // Clipped, not wrapped: 1.5 × 30000 holds full scale for about half of each period (wrapped: never).
    EXPECT_GT(fullScaleShare(heard), 0.2);

    audio.stopAuricularReturn();
    EXPECT_EQ(audio.auricularReturnVolume(), 0.0f);
    pass = run(loud);
    EXPECT_EQ(peak(pass.headphones), 0);
    EXPECT_GT(fullScaleShare(active(pass.virtualDevice)), 0.2);
}

TEST_F(MiniAudioManagerTest, TheVirtualOutputKeepsPlayingWhileTheMonitorIsRebuilt) {
    audio.changeVoiceStatus(false);  // the raw voice
    setUpRoad();
    std::atomic<bool> done{false};
    PulseRecording virtualDevice(QStringLiteral("zorvane_virtual_device.monitor"));
    QThread::msleep(200);
    std::thread feeder([&] {
        server_->play(QStringLiteral("test_microphone_feed"), pulseTrain(2.0));
        done = true;
    });
    int rebuilds = 0;
    while (!done) {
        audio.uninitAuricularReturn();
        audio.setAuricularReturnDeviceName(QStringLiteral("Test Headphones"));
        ++rebuilds;
        QThread::msleep(100);
    }
    feeder.join();
    QThread::msleep(300);
    const auto out = active(virtualDevice.stop());
    EXPECT_GT(rebuilds, 3);
    ASSERT_GT(out.size(), 24000u);
    EXPECT_NEAR(pulseHeight(out), 24000, 24);
    // It never stops: on a loaded machine a hiccup may cost a window, but most 100 ms windows carry the tone.
    int windows = 0, quiet = 0;
    for (std::size_t at = 0; at + 4800 <= out.size(); at += 4800, ++windows)
        quiet += rms({out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + 4800)}) < 4000;
    EXPECT_LE(quiet, windows / 4);
}

TEST_F(MiniAudioManagerTest, DeviceLookupUsesDescriptionsWithTheFallbacks) {
    EXPECT_EQ(audio.getOutputDeviceIdName(QStringLiteral("Test Headphones")), "test_headphones");
    EXPECT_EQ(audio.getOutputDeviceIdName(QStringLiteral("Zorvane Virtual Device")), "zorvane_virtual_device");
    EXPECT_EQ(audio.getOutputDeviceIdName(QStringLiteral("No Such Device")), "zorvane_virtual_device");  // the first
    EXPECT_EQ(audio.getInputDeviceIdName(QStringLiteral("No Such Device")), "test_microphone");  // never a monitor
}

TEST_F(MiniAudioManagerTest, CaptureStatesIgnoreCallsInTheWrongState) {
    audio.starCapture();  // not set up: logged, ignored
    audio.stopCapture();
    audio.uninitCapture();
    audio.uninitAuricularReturn();
    audio.uninitZorvaneAudio();
    EXPECT_EQ(audio.captureState(), MiniAudioManager::NotSetUp);

    audio.setCaptureDeviceName(QStringLiteral("Test Microphone"));
    EXPECT_EQ(audio.captureState(), MiniAudioManager::SetUp);
    EXPECT_EQ(audio.inputName(), QStringLiteral("Test Microphone"));
    audio.stopCapture();  // not running: ignored
    EXPECT_EQ(audio.captureState(), MiniAudioManager::SetUp);
    audio.starCapture();
    EXPECT_EQ(audio.captureState(), MiniAudioManager::Running);
    audio.starCapture();  // already running: ignored
    audio.stopCapture();  // set up again on the same device
    EXPECT_EQ(audio.captureState(), MiniAudioManager::SetUp);
    EXPECT_EQ(audio.inputName(), QStringLiteral("Test Microphone"));
    audio.uninitCapture();
    EXPECT_EQ(audio.captureState(), MiniAudioManager::NotSetUp);
}

TEST_F(MiniAudioManagerTest, WithoutAServerSetUpFailsWithItsMessages) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/native");
    testing::internal::CaptureStdout();
    audio.setCaptureDeviceName(QStringLiteral("Test Microphone"));
    audio.setZorvaneAudio();
    const std::string printed = testing::internal::GetCapturedStdout();
    qputenv("PULSE_SERVER", server_->address().toUtf8());
    EXPECT_EQ(audio.captureState(), MiniAudioManager::NotSetUp);
    EXPECT_FALSE(audio.isZorvaneAudioSetUp());
    EXPECT_NE(printed.find("Failed to initialize context.\n"), std::string::npos);
    EXPECT_NE(printed.find("Failed to initialize capture device.\n"), std::string::npos);
    EXPECT_NE(printed.find("Failed to initialize the engine.\n"), std::string::npos);
}

// The converted voice goes only to the virtual device: when it vanishes the stream is not moved
// to the user's own output, a start without it opens nothing, and it opens again once it is back.
TEST_F(MiniAudioManagerTest, TheVirtualOutputNeverMovesToTheUsersOutputs) {
    restoreServerAfterwards();
    useConverter(FakeConverter::Mode::Invert);
    audio.changeCanVoiceStatus(true);
    audio.setCaptureDeviceName(QStringLiteral("Test Microphone"));
    audio.setZorvaneAudio();
    audio.starCapture();
    ASSERT_TRUE(audio.isZorvaneAudioSetUp());

    QString modules;
    ASSERT_TRUE(server_->pactl({"list", "short", "modules"}, &modules));
    QString module;
    for (const QString& line : modules.split('\n'))
        if (line.contains("sink_name=zorvane_virtual_device"))
            module = line.section('\t', 0, 0);
    ASSERT_FALSE(module.isEmpty()) << modules.toStdString();
    ASSERT_TRUE(server_->pactl({"unload-module", module}));

    const auto heard = [](const std::vector<std::int16_t>& feed) {
        PulseRecording headphones(QStringLiteral("test_headphones.monitor"));
        QThread::msleep(200);
        EXPECT_TRUE(server_->play(QStringLiteral("test_microphone_feed"), feed));
        QThread::msleep(300);
        return headphones.stop();
    };
    EXPECT_EQ(peak(heard(pulseTrain(1.0))), 0) << "the converted voice reached the headphones";

    audio.uninitZorvaneAudio();
    testing::internal::CaptureStdout();
    audio.setZorvaneAudio();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(MiniAudioManager::virtualDeviceMissingText),
              std::string::npos);
    EXPECT_FALSE(audio.isZorvaneAudioSetUp());
    EXPECT_EQ(peak(heard(pulseTrain(1.0))), 0);

    ASSERT_TRUE(server_->pactl({"load-module", "module-null-sink", "sink_name=zorvane_virtual_device", "rate=48000",
                                "channels=1", "sink_properties=\"device.description='Zorvane Virtual Device'\""}));
    audio.setZorvaneAudio();
    ASSERT_TRUE(audio.isZorvaneAudioSetUp());
    const Pass pass = run(pulseTrain(1.0));
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 6000);  // converted again
    EXPECT_EQ(peak(pass.headphones), 0);
}

// The device loaded twice (by the server's own configuration and by an install of it): the
// server names the second "zorvane_virtual_device.2", with the same description. The voice goes
// to the device named for it, whose monitor other programs record.
TEST_F(MiniAudioManagerTest, TheVirtualOutputPlaysIntoTheDeviceOfItsNameWhenTwoShareTheDescription) {
    restoreServerAfterwards();
    QString module;
    ASSERT_TRUE(server_->pactl({"load-module", "module-null-sink", "sink_name=zorvane_virtual_device.2", "rate=48000",
                                "channels=1", "sink_properties=\"device.description='Zorvane Virtual Device'\""},
                               &module));
    useConverter(FakeConverter::Mode::Invert);
    audio.changeCanVoiceStatus(true);
    setUpRoad();
    PulseRecording second(QStringLiteral("zorvane_virtual_device.2.monitor"));
    const Pass pass = run(pulseTrain(1.0));
    const auto secondOut = second.stop();
    audio.uninitZorvaneAudio();
    ASSERT_TRUE(server_->pactl({"unload-module", module.trimmed()}));
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 6000);
    EXPECT_EQ(peak(secondOut), 0);
}

TEST_F(MiniAudioManagerTest, ReleasingTheConverterClosesTheCaptureFirst) {
    FakeConverter& invert = useConverter(FakeConverter::Mode::Invert);
    audio.changeCanVoiceStatus(true);
    setUpRoad();
    ASSERT_TRUE(processEventsUntil([&] { return invert.calls.load() > 5; }, 10000));
    audio.releaseBlockConverter();
    EXPECT_EQ(audio.captureState(), MiniAudioManager::NotSetUp);
    const int calls = invert.calls.load();
    QThread::msleep(100);
    EXPECT_EQ(invert.calls.load(), calls);
}

// With the capture stopped the outputs play only silence: a moment after the stop they are corked
// and their threads are no longer woken, yet they stay set up on their devices; a stop shorter
// than that corks nothing, and the next start plays the microphone again at once. Outputs set up
// while the capture is stopped (after the sound server restarted) open corked.
TEST_F(MiniAudioManagerTest, OutputsRestWhileTheCaptureIsStopped) {
    Scheduler::shared().setVirtual(true);
    audio.changeVoiceStatus(false);  // the raw voice
    setUpRoad();
    // Whether both outputs' streams still ask for audio over a stretch of real time.
    const auto playing = [&] {
        QThread::msleep(100);  // a cork or uncork sent just before has reached the server
        const auto virtual0 = audio.virtualPlayback().frames, monitor0 = audio.monitorPlayback().frames;
        QThread::msleep(300);
        const bool virtualPlays = audio.virtualPlayback().frames > virtual0;
        EXPECT_EQ(audio.monitorPlayback().frames > monitor0, virtualPlays);
        return virtualPlays;
    };
    EXPECT_TRUE(playing());

    audio.stopCapture();
    Scheduler::shared().advance(MiniAudioManager::kOutputRestSeconds / 2);
    audio.starCapture();
    Scheduler::shared().advance(MiniAudioManager::kOutputRestSeconds);
    EXPECT_TRUE(playing()) << "a short stop corked the outputs";

    audio.stopCapture();
    Scheduler::shared().advance(MiniAudioManager::kOutputRestSeconds / 2);
    EXPECT_TRUE(playing()) << "corked before the rings played out";
    Scheduler::shared().advance(MiniAudioManager::kOutputRestSeconds / 2);
    EXPECT_FALSE(playing());
    // The sound server restarts while they rest: the road set up again as after a reconnection
    // opens corked, and the next start plays.
    ASSERT_TRUE(server_->restart());
    audio.setCaptureDeviceName(QStringLiteral("Test Microphone"));
    audio.setAuricularReturnDeviceName(QStringLiteral("Test Headphones"));
    audio.setZorvaneAudio();
    ASSERT_TRUE(audio.isZorvaneAudioSetUp() && audio.isAuricularReturnSetUp());
    EXPECT_FALSE(playing());

    audio.starCapture();
    EXPECT_TRUE(playing());
    const Pass pass = run(pulseTrain(1.0));
    EXPECT_NEAR(pulseHeight(active(pass.virtualDevice)), 24000, 24);
    EXPECT_NEAR(pulseHeight(active(pass.headphones)), 16000, 16);
}
