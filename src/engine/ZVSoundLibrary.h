#pragma once
// The engine facade: loads the three model files of a voice, owns one VoiceEngine and answers
// with fixed result codes. Push, load, style, reset and stop run on the engine queue; pull and
// getStatus may run on the capture thread at the same time and never block.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class VoiceEngine;
namespace nn { struct ModelSet; }

class ZVSoundLibrary {
public:
    static constexpr int32_t kDone = 10000;
    static constexpr int32_t kNotLoaded = 20001;
    static constexpr int32_t kStyleSize = 192;

    ZVSoundLibrary();
    ~ZVSoundLibrary();
    ZVSoundLibrary(const ZVSoundLibrary&) = delete;
    ZVSoundLibrary& operator=(const ZVSoundLibrary&) = delete;

    // A voice read from its files and built, not yet in use.
    struct Prepared {
        std::unique_ptr<nn::ModelSet> models;  // outlives the engine, whose layers point into it
        std::unique_ptr<VoiceEngine> engine;
        ~Prepared();
    };
    // Any thread, while this keeps converting: reads and checks the three files (paths in the order
    // decoder, encoder, vocoder) and builds their engine. A file refused (see ModelSet::load): none,
    // the reasons are logged and (*refused)[k] is set for each refused file k (0–2).
    static std::unique_ptr<Prepared> prepare(const char* path1, const char* path2, const char* path3,
                                             int32_t sampleRate, std::array<bool, 3>* refused = nullptr);
    // Puts a prepared voice in place of the one loaded (if any), with its style (kStyleSize floats,
    // or none); the stream heard fades from the old voice into the new one's pause. `voice` then
    // holds the voice replaced, to be freed by the caller.
    void install(Prepared& voice, const float* style);
    // prepare and install, unless a voice is loaded already: then kDone without reading.
    int32_t loadModel(const char* path1, const char* path2, const char* path3, int32_t sampleRate,
                      std::array<bool, 3>* refused = nullptr);
    int32_t stopEngine();
    void releaseEngine();
    // Reads exactly kStyleSize floats.
    int32_t setSpeakerStyle(const float* style);
    int32_t pushAudio(const int16_t* samples, uint32_t count, int32_t mode, float* params);
    // The facade's own code: kNotLoaded, or the sample count (0 on underrun). A pull of exactly
    // 20001 samples cannot be told from kNotLoaded here; the wrapper uses pull() instead.
    int32_t pullAudio(int16_t* out, int32_t count);
    // fadeOut: see VoiceEngine::reset.
    int32_t resetEngine(bool fadeOut = true);
    int32_t setPrefillCount(int32_t count);
    // Threads the engine splits its products over (0: the default); kept for later loads.
    int32_t setEngineThreads(int32_t threads);
    bool getStatus() const { return loaded_.load(std::memory_order_acquire); }

    enum class PullStatus { Audio, Underrun, NotLoaded };
    // Capture-thread pull: Audio fills all count samples (silence before the first output),
    // Underrun zero-fills out (also for the moment the queue changes the engine), NotLoaded leaves
    // it alone. No lock, no allocation.
    PullStatus pull(int16_t* out, int32_t count);
    // Capture thread: converted samples waiting to be pulled, and the hold target as of the
    // latest chunk (0 when none is loaded).
    int32_t queuedOutput();
    int32_t holdTarget();

    // Queue side, for calibration: takes `samples` of converted audio out unheard (none when fewer
    // wait); whether the statistics since the last reset held voiced frames of both the user and
    // the voice, and whether both pitch spreads are usable.
    void discardOutput(int32_t samples);
    bool calibrationMeasured() const;
    bool calibrationSpread() const;

    // The engine itself, for the wrapper's backlog and the benchmark (queue side only).
    VoiceEngine* engine() const { return engine_.get(); }

private:
    // Hides the engine from pull while the queue changes it; waits for a pull in progress.
    void hideFromPull();
    template <class Read> int32_t readVisible(Read read);
    void showToPull();

    std::atomic<bool> loaded_{false};
    std::atomic<VoiceEngine*> visible_{nullptr};
    std::atomic<int> pulling_{0};
    std::unique_ptr<nn::ModelSet> models_;  // outlives the engine, whose layers point into it
    std::unique_ptr<VoiceEngine> engine_;
    int32_t threads_ = 0;
};
