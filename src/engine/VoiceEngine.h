#pragma once
// The streaming engine of one voice: 16-bit mono blocks at the device rate in, converted audio at
// the same rate out. Push, reset, style and prefill run on one thread (the engine queue); pull runs
// on the capture thread and shares only the output FIFO and the started flag with them. reset()
// and clearOutput() empty the FIFO from the producer side, so a concurrent pull stays safe.
// The stream as pulled never steps: the voice heard before a reset (or before the engine that
// took over from another) fades out, the pause is silent, and the next voice fades in.

#include "AdaptiveHold.h"
#include "ByteFifo.h"
#include "FeatureExtractor.h"
#include "GapConcealer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct SpeexResamplerState_;
typedef struct SpeexResamplerState_ SpeexResamplerState;
class ContentEncoder;
namespace nn { class WorkerPool; }
class ConversionDecoder;
class Vocoder;

struct ModelBlob {
    const float* data = nullptr;
    int64_t floats = 0;
    // The memory is the caller's and writable: the engine repacks its product weights there
    // instead of keeping packed copies, and the blob then serves this engine only.
    bool repackInPlace = false;
};

class VoiceEngine {
public:
    static constexpr int32_t kStyleSize = 192;
    static constexpr int32_t kChunkSamples24k = 3840;
    static constexpr int32_t kOutputFifoBytes = 46'080;
    // Latency control: chunks whose lowest FIFO level decides what delay is standing; the hold
    // target's step back, the most a chunk the reader went without raises it, and its cap (the
    // FIFO less a chunk); the stable stretch before it steps back (~2.5 s), then a step back every
    // chunk: from the cap back at design within 8 s.
    static constexpr int32_t kHoldChunks = 6;
    static constexpr int32_t kHoldStepMs = 10, kHoldDryStepMs = 40, kHoldCapMs = 320, kHoldStretchChunks = 16;
    static constexpr int32_t kHoldStepBackEveryChunks = 1;

    // Seconds spent in each stage by the last push (the stages: by its last chunk).
    struct StageTimes {
        double frontEnd = 0, encoder = 0, decoder = 0, vocoder = 0, resample = 0;
    };

    // Models in the order decoder, encoder, vocoder; the blobs must outlive the engine.
    // Throws nn::WeightError when a blob is shorter than its layout.
    VoiceEngine(ModelBlob decoder, ModelBlob encoder, ModelBlob vocoder, int32_t inputRate, int32_t outputRate);
    ~VoiceEngine();
    VoiceEngine(const VoiceEngine&) = delete;
    VoiceEngine& operator=(const VoiceEngine&) = delete;

    // Converts every chunk the samples complete; output samples appended by this call, 0 when no
    // chunk completed or the FIFO overflowed (the remaining chunks are then dropped).
    // params: the six conversion parameters; mode 2 (or any mode but 0 and 1) may write 1 and 2.
    int32_t push(const int16_t* samples, uint32_t count, int32_t mode, float* params);
    // count when count samples were delivered or the engine has not started (then the voice
    // heard before the reset fading out, or silence); -1 on underrun after the start, with out
    // silent: the caller conceals the gap where it is heard. The first sound after a start or reset
    // fades in.
    int32_t pull(int16_t* out, int32_t count);
    // The same, for output nobody hears (a calibration run's): the stream heard is left as it is.
    int32_t pullUnheard(int16_t* out, int32_t count);
    // Takes over the stream `previous` was delivering, so that its voice fades out here as after a
    // reset. Only while neither engine is pulled.
    void continueFrom(VoiceEngine& previous);
    // Pull side: converted samples waiting in the output FIFO.
    int32_t queuedOutput() { return outputFifo_.stored() / 2; }
    // The voice heard fades out if it was being pulled up to now; otherwise (the capture had
    // stopped, or fadeOut is false: nothing that was pulled since was heard) the stream starts over
    // silent.
    void reset(bool fadeOut = true);
    void setStyle(const float* style);
    int32_t setPrefill(int32_t n);
    // Threads a chunk's products may be split over (the engine's thread included), clamped to the
    // processors the process may use (0: the default); returns the count in force. Only between
    // pushes. The others join a chunk only when it runs short of time (timeAlone).
    int32_t setWorkerThreads(int32_t n);
    int32_t workerThreads() const;
    // Benchmarks: every chunk split over the pool from its start, not only once it runs short of time.
    void setSplitFromStart(bool fromStart) { splitFromStart_ = fromStart; }

    bool started() const { return started_.load(std::memory_order_acquire); }
    // Producer side: drops converted audio nobody is going to pull; safe while a pull runs, but
    // the space comes back only with the next pull.
    void clearOutput();
    // The same with the space back at once; only while no pull runs.
    void dropOutputWhileIdle();
    // Calibration statistics since the last reset: whether both voiced counts are positive.
    bool calibrationMeasured() const;
    bool calibrationSpread() const;

    // Latency control (queue side): samples of converted audio dropped so far to hold the FIFO at
    // its target, and the target in samples (the prefill, and a step more after each late chunk
    // until a stable stretch brings it back).
    int64_t trimmedSamples() const { return trimmed_; }
    int32_t holdTarget() const { return static_cast<int32_t>(hold_.target()); }
    // Pull side: the hold target as of the latest chunk appended.
    int32_t latestHoldTarget() const { return latestHoldTarget_.load(std::memory_order_relaxed); }
    const StageTimes& lastTimes() const { return times_; }
    int32_t outputRate() const { return outputRate_; }

private:
    void warmUp();
    // One queued chunk through encoder, decoder and vocoder into the FIFO; -1 when it overflowed.
    int32_t convertChunk(int32_t mode, float* params);
    int32_t read(int16_t* out, int32_t count);
    bool append(const int16_t* samples, int32_t count);
    bool appendHolding(const int16_t* samples, int32_t count);
    int32_t appendCut(const int16_t* samples, int32_t count, int32_t standing);
    AdaptiveHold holdAtDesign() const;
    int32_t holdCap() const;
    std::chrono::microseconds timeAlone() const;

    int32_t inputRate_, outputRate_;
    int32_t outSamplesPer10ms_;
    int32_t prefillCount_ = 2;
    bool splitFromStart_ = false;
    std::atomic<bool> started_{false};
    std::atomic<int32_t> lastPull_{0};  // samples asked for by the latest pull
    std::atomic<uint32_t> underruns_{0};  // pulls after the start that found too little
    std::unique_ptr<GapConcealer> heard_;  // pull side: the stream as delivered
    std::atomic<int64_t> lastHeard_{0};  // when the heard stream was last pulled, steady clock ns
    std::atomic<bool> startHeardOver_{false};
    uint32_t underrunsSeen_ = 0;           // queue side: as of the latest append
    AdaptiveHold hold_;
    int64_t trimmed_ = 0;
    std::array<int32_t, kHoldChunks> levels_{};  // FIFO level before each of the latest appends
    std::atomic<int32_t> latestHoldTarget_{0};
    int64_t levelsSeen_ = 0;
    SpeexResamplerState* inputResampler_ = nullptr;
    SpeexResamplerState* outputResampler_ = nullptr;
    std::vector<int16_t> inputBuffer_, outputBuffer_, vocoderBuffer_, zeros_;
    std::unique_ptr<ConversionDecoder> decoder_;
    std::unique_ptr<ContentEncoder> encoder_;
    std::unique_ptr<Vocoder> vocoder_;
    std::unique_ptr<nn::FeatureExtractor> frontEnd_;
    std::unique_ptr<nn::WorkerPool> pool_;
    std::vector<float> style_;
    nn::ByteFifo outputFifo_{kOutputFifoBytes};
    StageTimes times_;
};
