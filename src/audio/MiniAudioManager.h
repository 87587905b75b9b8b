#pragma once
// The real-time audio road: captures the microphone in 10 ms blocks, hands each block to the
// conversion entry, meters it, and feeds the result to the virtual-device and monitor outputs.

#include "AudioFormat.h"
#include "BlockConverter.h"
#include "GapConcealer.h"
#include "LevelPoster.h"
#include "RingDelay.h"
#include "RoadTiming.h"
#include "Scheduler.h"
#include "PulseStream.h"
#include "SpscRing.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class MiniAudioManager {
public:
    static MiniAudioManager& sharedManager();

    static constexpr const char* virtualDeviceName = "Zorvane Virtual Device";
    // The sound server's identifier of the virtual device, as scripts/virtual-device creates it.
    static constexpr const char* virtualDeviceId = "zorvane_virtual_device";
    // Capture-state values.
    enum CaptureState { NotSetUp = 0, SetUp = 1, Running = 2 };

    // The conversion entry; set once at start-up. nullptr: none.
    void setBlockConverter(BlockConverter* converter);
    // Closes the capture, so no callback can reach the converter any more, and forgets it. The
    // converter's owner calls it before the converter (or what it uses) goes away.
    void releaseBlockConverter();

    void setCaptureDeviceName(const QString& name);
    void starCapture();
    void stopCapture();
    void uninitCapture();
    int captureState() const { return captureState_; }

    void setAuricularReturnDeviceName(const QString& name);
    void starAuricularReturn();
    void stopAuricularReturn();
    void uninitAuricularReturn();
    // Opens the output into the virtual device, found by its identifier (another device may
    // share its description) and pinned to it: the server never moves it to another device.
    // Without the device it stays closed (a console line says so).
    void setZorvaneAudio();
    // The timing the road asks of the server (see RoadTiming): by default the one for the server
    // that runs, read when the capture or an output is set up; benchmarks may set another.
    void setTiming(std::optional<RoadTiming> timing) { timingOverride_ = timing; }
    RoadTiming timing() const { return timing_; }
    void uninitZorvaneAudio();
    static constexpr const char* virtualDeviceMissingText =
        "Zorvane Virtual Device is missing: the converted voice is not played until it appears.";
    bool isAuricularReturnSetUp() const { return monitor_.stream != nullptr; }
    bool isZorvaneAudioSetUp() const { return virtual_.stream != nullptr; }
    float auricularReturnVolume() const { return monitor_.gain.load(); }

    // What the virtual device's playback has asked of its ring, what the ring lacked and was
    // concealed (benchmarks read the two clocks' drift from it), and how often the server found
    // the stream empty (a late refill, played as silence there).
    struct PlaybackCount {
        std::uint64_t frames = 0, shortRequests = 0, concealedFrames = 0, serverUnderflows = 0;
    };
    PlaybackCount virtualPlayback() const;
    PlaybackCount monitorPlayback() const;
    // Frames the outputs were given in place of converted audio on the capture thread while the
    // voice changer was on: what the converter fell short of, concealed, and silence while no voice
    // was ready.
    std::uint64_t concealedConversion() const { return heard_.concealedSamples(); }

    // The outputs play while the capture runs, and until kOutputRestSeconds after it stops (what
    // the rings still hold plays out); then they are corked and cost nothing until the capture
    // starts again. They stay set up, on their devices, all the while.
    static constexpr double kOutputRestSeconds = 0.5;

    // The threads of the road's streams (0: not open), for benchmarks. Main thread.
    struct StreamThreads {
        pid_t capture = 0, monitor = 0, virtualDevice = 0;
    };
    StreamThreads streamThreads();

    // Device identifiers for a description ("" = the server's default device).
    std::string getInputDeviceIdName(const QString& name);
    std::string getOutputDeviceIdName(const QString& name);

    // Capture thread: the conversion entry with the current mode and calibration values.
    // Returns the number of samples written to `out` (0 without a converter or output).
    std::size_t realTimeTranscribeData(const std::int16_t* block, std::size_t frames, std::int16_t* out,
                                       std::size_t capacity);

    void changeVoiceStatus(bool on) { voiceStatus_.store(on, std::memory_order_relaxed); }
    void changeCanVoiceStatus(bool on) { canVoiceStatus_.store(on, std::memory_order_relaxed); }
    void changeSignStatus(int mode) { signStatus_.store(mode, std::memory_order_relaxed); }
    void changePitchFluctuation(float pitchFluctuation, float pitchOffset);

    // Meters a block and posts "microphoneVolume" on the main thread. Real-time safe; called from
    // the capture thread (or any single thread while the capture is not running).
    void updateMeters(const std::int16_t* block, std::size_t byteLength);

    QString inputName() const { return inputName_; }
    void setInputName(const QString& name) { inputName_ = name; }

private:
    struct Output {
        SpscRing<std::int16_t> ring{kRingFrames};
        RingDelay delay = delayFor(RoadTiming::forServer(false));  // capture thread
        std::atomic<bool> attached{false};
        std::atomic<float> gain{1.0f};
        std::unique_ptr<PulsePlaybackStream> stream;  // replaced and corked under outputsLock_
        bool corked = false;
        std::atomic<std::uint64_t> playedFrames{0}, shortRequests{0};  // playback thread
        GapConcealer concealer{AudioFormat::sampleRate};                 // playback thread
    };

    MiniAudioManager();
    ~MiniAudioManager();

    // Room for the largest hold target and a hand-over of the capture beside it.
    static constexpr std::size_t kRingFrames = 10 * AudioFormat::blockFrames;
    static RingDelay delayFor(const RoadTiming& timing);
    // Main thread, while no capture thread writes: the timing of the server that runs, each ring's
    // control made for it.
    void takeTiming();
    void onCapture(const std::int16_t* blocks, std::size_t frames);
    void passRaw(const std::int16_t* block, std::int16_t* out);
    void convert(const std::int16_t* block, std::int16_t* out);
    void restartVoice();
    // The output into the virtual device is pinned to it and holds its graph's cycle.
    void setUpOutput(Output& output, const std::string& sink, float gain, const char* name, bool virtualDevice);
    void tearDownOutput(Output& output);
    static void feed(Output& output, const std::int16_t* block, std::size_t frames);
    static void restartDelay(Output& output);
    static void promote(PulseStream& stream);
    static void play(Output& output, std::int16_t* out, std::size_t frames);
    static PlaybackCount countOf(const Output& output);
    // The capture is about to run (main thread): the outputs play.
    void wakeOutputs();
    // The capture stopped (main thread): the outputs rest after kOutputRestSeconds unless it runs again.
    void restOutputsSoon();
    void setCorked(Output& output, bool corked);

    QString inputName_;
    RoadTiming timing_ = RoadTiming::forServer(false);
    std::optional<RoadTiming> timingOverride_;
    int captureState_ = NotSetUp;
    std::unique_ptr<PulseCaptureStream> capture_;
    Output monitor_;
    Output virtual_;

    std::atomic<BlockConverter*> converter_{nullptr};
    std::atomic<bool> voiceStatus_{true};
    std::atomic<bool> canVoiceStatus_{false};
    std::atomic<int> signStatus_{0};
    std::atomic<float> pitchFluctuation_{0.0f};
    std::atomic<float> pitchOffset_{0.0f};

    // Never taken on the capture or playback threads, nor held across a call that waits on the server.
    std::mutex outputsLock_;
    bool capturing_ = false;  // under outputsLock_
    Scheduler::TimerId restTimer_ = 0;  // main thread

    // Set by the main thread when the capture pauses; the capture thread starts afresh.
    std::atomic<bool> restartBlockState_{false};
    // Capture thread only: what the outputs are given, one stream whatever its source, so that the
    // voice fades into silence and out of it.
    std::int16_t output_[PulseCaptureStream::kMaxBlocksAtOnce * AudioFormat::blockFrames] = {};
    GapConcealer heard_{AudioFormat::sampleRate};
    bool leavingRaw_ = false;  // the raw voice passed last, and the converter has given no sound since
    // One level posted for three blocks: the meters repaint about 33 times a second.
    LevelPoster levels_{QStringLiteral("microphoneVolume"), 3};
};
