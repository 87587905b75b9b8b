#pragma once
// The real-time audio road: captures the microphone in 10 ms blocks, hands each block to the
// conversion entry, meters it, and feeds the result to the virtual-device and monitor outputs.

#include "AudioFormat.h"
#include "BlockConverter.h"
#include "GapConcealer.h"
#include "LevelPoster.h"
#include "RingDelay.h"
#include "Scheduler.h"
#include "PulseStream.h"
#include "SpscRing.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // What each output keeps queued in the server: the margin against stalls of this process or
    // the server, paid for in latency. 40 ms in 20 ms requests outlasts the common stalls that cut
    // a 20 ms buffer, and on PipeWire the 20 ms request gives a 512-frame cycle in place of 256.
    // Takes effect when an output is next set up.
    static constexpr OutputBuffer kOutputBuffer{40, 20};
    void setOutputBuffer(OutputBuffer buffer) { outputBuffer_ = buffer; }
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
    // Frames of converted audio the converter fell short of, concealed on the capture thread.
    std::uint64_t concealedConversion() const { return conversion_.concealedSamples(); }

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
        SpscRing<std::int16_t> ring{5 * AudioFormat::blockFrames};
        RingDelay delay{AudioFormat::blockFrames, 5 * AudioFormat::blockFrames,
                        GapConcealer::joinLength(AudioFormat::sampleRate)};  // capture thread
        std::atomic<bool> attached{false};
        std::atomic<float> gain{1.0f};
        std::unique_ptr<PulsePlaybackStream> stream;  // replaced and corked under outputsLock_
        bool corked = false;
        std::atomic<std::uint64_t> playedFrames{0}, shortRequests{0};  // playback thread
        GapConcealer concealer{AudioFormat::sampleRate};                 // playback thread
    };

    MiniAudioManager();
    ~MiniAudioManager();

    void onCaptureBlock(const std::int16_t* block, std::size_t frames);
    void setUpOutput(Output& output, const std::string& sink, float gain, bool pinned = false);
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
    OutputBuffer outputBuffer_ = kOutputBuffer;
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
    // Capture thread only.
    bool converterHasProduced_ = false;
    std::int16_t converted_[AudioFormat::blockFrames] = {};
    GapConcealer conversion_{AudioFormat::sampleRate};
    // Three blocks a wake: the meters repaint about 33 times a second instead of 100.
    LevelPoster levels_{QStringLiteral("microphoneVolume"), 3};
};
