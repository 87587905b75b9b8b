#pragma once
// The one class through which the rest of the system drives the voice-conversion engine.
// State changes and pushes run in order on the serial queue "test.queue"; the per-block pull and
// the status read run on the caller's thread. The public operations are virtual so that tests of
// callers can record calls in a subclass (use the protected constructor there).

#include "ZVSoundLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class SerialQueue;
class BlockRing;

class ZorvaneEngine {
public:
    using Task = std::function<void()>;
    // Runs a task on the main thread (the application passes MainQueue::async).
    using Poster = std::function<void(Task)>;
    using Completion = std::function<void()>;
    // How a calibration check ended; the values are 0 unless it is Calibrated.
    enum class CheckOutcome {
        Calibrated,
        Unreadable,   // the file could not be opened
        Unsupported,  // a WAV file that cannot be read, or of a rate that cannot be converted
        Empty,        // the file holds no bytes, or a WAV file no samples
        NotLoaded,    // no engine is loaded
        NoVoice,      // no voiced frames of the user or of the voice
        NoSpread,     // the pitch spread is zero or not finite: no scale can be derived
    };
    using CheckCompletion = std::function<void(CheckOutcome outcome, float pitchFluctuation, float pitchOffset)>;

    static constexpr int kResultSamples = 76'800;  // the longest block the per-block entry takes
    // Input that may wait for conversion: 200 ms, or a chunk (160 ms) more than the engine's hold
    // target when that has grown, so that the delay a late chunk brings is kept for the hold to
    // hold. Older blocks are dropped: latency stays bounded.
    static constexpr int kMinBacklogMs = 200, kChunkMs = 160;
    static constexpr int kParamCount = 6;
    static constexpr std::array<float, kParamCount> kDefaultParams{0.f, 4.622f, 138.813f, 0.1f, 2000.f, 0.f};

    enum class BlockStatus {
        Audio,      // audio holds as many samples as the block had (silence before the first output)
        NoAudio,    // underrun after the first output: nothing to play
        NotLoaded,  // no engine is loaded
        Refused,    // empty block or longer than kResultSamples; nothing was queued
    };
    struct BlockResult {
        BlockStatus status;
        std::span<const int16_t> audio;  // into resultShort(); valid until the next call
    };

    explicit ZorvaneEngine(Poster mainPoster);
    virtual ~ZorvaneEngine();
    ZorvaneEngine(const ZorvaneEngine&) = delete;
    ZorvaneEngine& operator=(const ZorvaneEngine&) = delete;

    // How a start ended: whether a voice is loaded (this one, or the one kept), and which files
    // (0 decoder, 1 encoder, 2 vocoder) were refused.
    struct StartResult {
        bool loaded = false;
        std::array<bool, 3> refused{};
    };
    using StartCompletion = std::function<void(StartResult)>;

    // Queued: loads the voice's three model files (decoder, encoder, vocoder) at sampleRate; the
    // completion runs on "test.queue" after the load. While a voice is loaded this keeps it.
    virtual void startEngine(const std::string& decoderPath, const std::string& encoderPath,
                             const std::string& vocoderPath, int sampleRate, StartCompletion completion = {});
    // Switches voices without touching the one that converts until the new one is ready: reads and
    // checks the files on a loader thread of its own while the loaded voice (if any) keeps
    // converting, then, on "test.queue" in the order of that moment, puts the new voice in its place
    // with `style` (its first 192 values) and runs the completion there. Refused files leave the
    // loaded voice untouched; so does a stop issued after this call (it then reports not loaded).
    virtual void replaceEngine(const std::string& decoderPath, const std::string& encoderPath,
                               const std::string& vocoderPath, int sampleRate, std::span<const float> style,
                               StartCompletion completion);
    // Copies the style and queues it. Refused (false) unless the first 192 values exist and are finite.
    virtual bool setSpeakersStyle(std::span<const float> style);
    // The per-block entry, for the audio capture thread: no allocation, no lock. Returns audio
    // converted from earlier blocks and queues this block; when conversion falls behind, the
    // oldest queued blocks are dropped.
    virtual BlockResult getRealTimeSoundTransferData(std::span<const int16_t> block, int mode,
                                                     float pitchFluctuation, float pitchOffset);
    // Calibration of a recording (a WAV file's samples as 48 kHz mono, any other file's bytes as
    // 16-bit samples), in mode 2, from the engine's reset state and the default parameters; the
    // engine is reset again after it, so the same take always gives the same values. The
    // completion runs through the main poster.
    virtual void getSoundDataCheck(const std::string& path, CheckCompletion completion);
    // Queued; the completion runs on "test.queue".
    virtual void engineReset(Completion completion);
    virtual void stopEngine(Completion completion);
    virtual bool getEngineStatus() const;
    // Queued: threads the engine splits each chunk's products over (0: the default), now and
    // for later loads.
    void setEngineThreads(int threads);

    // Voice style text: one value per ","-separated piece; white space before a number is skipped,
    // the longest numeric prefix is read, 0 when there is none. Independent of the locale.
    static std::vector<float> getSpeakersInfo(std::string_view text);
    static std::vector<float> getArrayFloat(std::span<const double> numbers);
    static std::array<float, kParamCount> getFloatArray(const float* values);

    // Diagnostics for the capture thread: converted samples waiting, the engine's hold target (in
    // samples), and blocks dropped because conversion fell behind.
    int32_t queuedOutputSamples() { return soundLibrary_ ? soundLibrary_->queuedOutput() : 0; }
    int32_t holdTargetSamples() { return soundLibrary_ ? soundLibrary_->holdTarget() : 0; }
    uint64_t droppedBlocks() const;

    int16_t* resultShort() { return resultShort_.get(); }
    // Takes over a buffer of kResultSamples samples; only while no per-block call runs.
    void setResultShort(std::unique_ptr<int16_t[]> buffer) {
        if (buffer)
            resultShort_ = std::move(buffer);
    }
    float* resultFloat() { return resultFloat_.data(); }
    void setResultFloat(const std::array<float, kParamCount>& values) { resultFloat_ = values; }
    // The queue, for callers whose completions must run on it; null in a recording subclass.
    SerialQueue* engineQueue() const { return queue_.get(); }

protected:
    // For recording subclasses: no queue, no facade; the base operations then do nothing.
    ZorvaneEngine();

private:
    // Queues a state change: blocks handed over before it are converted first, blocks handed
    // over after it wait until it has run.
    void submit(std::function<void()> change);
    void drainBlocks();
    void dropBlocks();

    Poster mainPoster_;
    std::unique_ptr<ZVSoundLibrary> soundLibrary_;
    std::unique_ptr<int16_t[]> resultShort_;
    std::array<float, kParamCount> resultFloat_ = kDefaultParams;
    std::unique_ptr<BlockRing> blocks_;
    std::vector<int16_t> drainScratch_;
    int streamRate_ = 48'000;  // queue only
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> submitted_{0};  // state changes queued so far
    std::atomic<uint64_t> stops_{0};      // stops issued so far
    uint64_t completed_ = 0;              // queue only: state changes that have run
    struct SignalHolder;
    std::unique_ptr<SignalHolder> signal_;
    std::unique_ptr<SerialQueue> queue_;
    std::unique_ptr<SerialQueue> loader_;  // last: its thread stops first, as it hands work to queue_
};
