/*
 * Owns the engine in use and lets the engine queue change it while another thread pulls audio.
 * Queue-side methods work on engine_ directly; pull-side methods see only visible_ and count
 * themselves in pulling_ for as long as they use it. A change that must not meet a pull starts
 * with hideFromPull and, unless the engine is released, ends with showToPull, while pushes and
 * style changes leave the engine in view. When a pull finds nothing visible, loaded_ tells it
 * whether that is a brief change or no voice at all.
 */
#include "ZVSoundLibrary.h"

#include "ModelFiles.h"
#include "VoiceEngine.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

ZVSoundLibrary::ZVSoundLibrary() = default;

ZVSoundLibrary::~ZVSoundLibrary() { releaseEngine(); }

void ZVSoundLibrary::hideFromPull() {
    // A pull raises pulling_ before it reads visible_, and this clears visible_ before it reads
    // pulling_. So either the pull finds null or the loop below waits for it. Turning either order
    // round could leave a pull holding an engine that is being freed.
    visible_.store(nullptr);
    while (pulling_.load() != 0)
        std::this_thread::yield();
}

void ZVSoundLibrary::showToPull() { visible_.store(engine_.get()); }

// Defined here because the header only declares ModelSet and VoiceEngine. Members go in reverse
// order, so the engine is destroyed before its models.
ZVSoundLibrary::Prepared::~Prepared() = default;

std::unique_ptr<ZVSoundLibrary::Prepared> ZVSoundLibrary::prepare(const char* path1, const char* path2,
                                                                  const char* path3, int32_t sampleRate,
                                                                  std::array<bool, 3>* refused) {
    if (refused)
        *refused = {};
    auto voice = std::make_unique<Prepared>();
    voice->models = std::make_unique<nn::ModelSet>();
    std::string error;
    if (!path1 || !path2 || !path3 || !voice->models->load(path1, path2, path3, &error, refused)) {
        std::printf("%s\n", error.c_str());
        return nullptr;
    }
    try {
        // The true lets the engine repack its weights inside this ModelSet, so every prepared
        // voice needs a set of its own.
        auto blob = [](const nn::ModelBuffer& b) { return ModelBlob{b.floats(), b.floatCount(), true}; };
        const nn::ModelSet& m = *voice->models;
        voice->engine = std::make_unique<VoiceEngine>(blob(m.decoder), blob(m.encoder), blob(m.vocoder), sampleRate,
                                                      sampleRate);
    } catch (const std::exception& failure) {
        std::printf("model files refused: %s\n", failure.what());
        return nullptr;
    }
    return voice;
}

void ZVSoundLibrary::install(Prepared& voice, const float* style) {
    if (threads_ > 0)
        voice.engine->setWorkerThreads(threads_);
    if (style)
        voice.engine->setStyle(style);
    hideFromPull();
    // Both engines are out of reach here, as continueFrom requires: the old one is hidden and the
    // new one has not been shown yet.
    if (engine_)
        voice.engine->continueFrom(*engine_);
    // Both pairs are swapped so that each engine stays with its models. The old pair is freed by
    // the caller after showToPull, which keeps the hidden moment short.
    std::swap(engine_, voice.engine);
    std::swap(models_, voice.models);
    showToPull();
    loaded_.store(true, std::memory_order_release);
}

int32_t ZVSoundLibrary::loadModel(const char* path1, const char* path2, const char* path3, int32_t sampleRate,
                                  std::array<bool, 3>* refused) {
    if (refused)
        *refused = {};
    if (loaded_.load())
        return kDone;
    auto voice = prepare(path1, path2, path3, sampleRate, refused);
    if (!voice)
        return kNotLoaded;
    install(*voice, nullptr);
    return kDone;
}

int32_t ZVSoundLibrary::setEngineThreads(int32_t threads) {
    threads_ = threads;
    return engine_ ? engine_->setWorkerThreads(threads) : threads;
}

int32_t ZVSoundLibrary::stopEngine() {
    if (loaded_.load())
        releaseEngine();
    return kDone;
}

void ZVSoundLibrary::releaseEngine() {
    // Cleared before hiding, so that a pull that finds the engine gone reports NotLoaded and not
    // an underrun.
    loaded_.store(false, std::memory_order_release);
    hideFromPull();
    engine_.reset();
    models_.reset();
}

int32_t ZVSoundLibrary::setSpeakerStyle(const float* style) {
    if (engine_ && style)
        engine_->setStyle(style);
    return kDone;
}

int32_t ZVSoundLibrary::pushAudio(const int16_t* samples, uint32_t count, int32_t mode, float* params) {
    if (!engine_)
        return kNotLoaded;
    const int32_t produced = engine_->push(samples, count, mode, params);
    // A chunk is 3840 samples at 24 kHz, or 7680 at 48 kHz, so a short block often completes none
    // and gives 0.
    return produced < 1 ? 0 : produced;
}

ZVSoundLibrary::PullStatus ZVSoundLibrary::pull(int16_t* out, int32_t count) {
    pulling_.fetch_add(1);
    VoiceEngine* engine = visible_.load();
    PullStatus status = PullStatus::NotLoaded;
    if (engine) {
        status = engine->pull(out, count) == count ? PullStatus::Audio : PullStatus::Underrun;
    } else if (loaded_.load(std::memory_order_acquire)) {
        // Loaded but briefly hidden while the queue changes it: a shortfall, which the caller
        // conceals, not a step to silence.
        std::fill(out, out + count, int16_t{0});
        status = PullStatus::Underrun;
    }
    pulling_.fetch_sub(1);
    return status;
}

// Gives 0 while the engine is hidden too, so a 0 does not prove that no voice is loaded.
template <class Read> int32_t ZVSoundLibrary::readVisible(Read read) {
    pulling_.fetch_add(1);
    VoiceEngine* engine = visible_.load();
    const int32_t value = engine ? read(*engine) : 0;
    pulling_.fetch_sub(1);
    return value;
}

int32_t ZVSoundLibrary::queuedOutput() {
    return readVisible([](VoiceEngine& engine) { return engine.queuedOutput(); });
}

int32_t ZVSoundLibrary::holdTarget() {
    return readVisible([](VoiceEngine& engine) { return engine.latestHoldTarget(); });
}

int32_t ZVSoundLibrary::pullAudio(int16_t* out, int32_t count) {
    switch (pull(out, count)) {
    case PullStatus::Audio: return count < 1 ? 0 : count;
    case PullStatus::Underrun: return 0;
    case PullStatus::NotLoaded: break;
    }
    return kNotLoaded;
}

int32_t ZVSoundLibrary::resetEngine(bool fadeOut) {
    if (engine_) {
        hideFromPull();
        engine_->reset(fadeOut);
        // Allowed only because the engine is hidden: it frees the FIFO's space now rather than at
        // the next pull.
        engine_->dropOutputWhileIdle();
        showToPull();
    }
    return kDone;
}

int32_t ZVSoundLibrary::setPrefillCount(int32_t count) {
    if (!engine_)
        return kNotLoaded;
    engine_->setPrefill(count);
    return kDone;
}

void ZVSoundLibrary::discardOutput(int32_t samples) {
    if (engine_ && samples > 0) {
        // Allocated before hiding, so that pulls are shut out for less time.
        std::vector<int16_t> unheard(static_cast<size_t>(samples));
        hideFromPull();  // the queue is the FIFO's only reader meanwhile
        engine_->pullUnheard(unheard.data(), samples);
        showToPull();
    }
}

bool ZVSoundLibrary::calibrationMeasured() const { return engine_ && engine_->calibrationMeasured(); }

bool ZVSoundLibrary::calibrationSpread() const { return engine_ && engine_->calibrationSpread(); }
