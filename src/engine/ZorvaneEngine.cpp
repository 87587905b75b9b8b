/*
 * Puts audio blocks and state changes into one order and converts the audio on one serial queue.
 * Each change submitted takes the next number, each block carries the number of the latest change
 * before it, and a block is converted only once completed_ has reached that number. The per-block
 * entry first pulls audio converted earlier, then stores its block in the ring and raises the
 * signal that runs drainBlocks. A replacement voice is built on the loader's queue, and only the
 * swap goes through the engine queue. Calibration feeds a recording through the same engine as a
 * series of state changes.
 */
#include "ZorvaneEngine.h"

#include "BlockRing.h"
#include "CalibrationTake.h"
#include "SerialQueue.h"
#include "ThreadPriority.h"
#include "VoiceEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {
// Two blocks of the longest accepted size: 153,600 samples, or 3.2 s at 48 kHz.
constexpr uint32_t kRingSamples = 2 * ZorvaneEngine::kResultSamples;
constexpr uint32_t kRingBlocks = 512;
constexpr size_t kCheckPieceSamples = 980;
}  // namespace

// The header only declares SerialQueue and so cannot name its nested Signal; this wrapper can be
// declared there instead.
struct ZorvaneEngine::SignalHolder {
    explicit SignalHolder(SerialQueue::Work handler) : signal(std::move(handler)) {}
    SerialQueue::Signal signal;
};

ZorvaneEngine::ZorvaneEngine() = default;

ZorvaneEngine::ZorvaneEngine(Poster mainPoster)
    : mainPoster_(std::move(mainPoster)), soundLibrary_(std::make_unique<ZVSoundLibrary>()),
      resultShort_(new int16_t[kResultSamples]()), blocks_(std::make_unique<BlockRing>(kRingSamples, kRingBlocks)),
      drainScratch_(kResultSamples), signal_(std::make_unique<SignalHolder>([this] { drainBlocks(); })),
      queue_(std::make_unique<SerialQueue>("test.queue")), loader_(std::make_unique<SerialQueue>("engine loader")) {
    queue_->attach(signal_->signal);
    // Run as a queue item because currentThreadId must be read on the queue's own thread.
    queue_->async([] { ThreadPriority::promote(ThreadPriority::currentThreadId(), ThreadPriority::Role::Engine); });
}

ZorvaneEngine::~ZorvaneEngine() {
    if (loader_)
        loader_->shutdown();
    if (queue_)
        queue_->shutdown();
}

void ZorvaneEngine::submit(std::function<void()> change) {
    if (!queue_)
        return;
    // Numbers start at 1. With changes 1 and 2 submitted and only 1 run, a block carrying 1 may be
    // converted while one carrying 2 waits.
    const uint64_t order = submitted_.fetch_add(1, std::memory_order_acq_rel) + 1;
    queue_->async([this, order, change = std::move(change)] {
        drainBlocks();
        change();
        // Set only after the change, so that dropBlocks inside it still sees the previous number.
        completed_ = order;
        // Blocks that waited for this change may have used up their signal already, as drainBlocks
        // stops at them without raising it again. Without this raise they would lie until another
        // block or change came.
        if (blocks_->pendingBlocks() > 0)
            queue_->raise(signal_->signal);
    });
}

// Converts the blocks waiting now whose state changes have all run (after dropping the oldest
// beyond the backlog bound) and comes back for later ones after the queue's next item, so state
// changes are never starved.
void ZorvaneEngine::drainBlocks() {
    const VoiceEngine* engine = soundLibrary_->engine();
    const int64_t perMs = std::max(streamRate_, 8'000) / 1000;
    // At 48 kHz the floor is 48 * 200 = 9600 samples. A hold target of 4800 (100 ms) gives 4800 +
    // 7680 = 12,480, so the larger bound applies; up to a target of 1920 (40 ms) the floor does.
    // The target can be added directly because the engine's output runs at the stream's rate.
    const int64_t backlog = std::max<int64_t>(perMs * kMinBacklogMs, engine ? engine->holdTarget() + perMs * kChunkMs : 0);
    const uint32_t trimmed = blocks_->trimTo(static_cast<uint64_t>(backlog));
    dropped_.fetch_add(trimmed, std::memory_order_relaxed);
    BlockRing::Block block;
    for (uint64_t budget = blocks_->pendingBlocks();
         budget > 0 && blocks_->front(block) && block.after <= completed_; --budget) {
        // Copied before pop, which gives the space back to the capture thread. The scratch buffer
        // fits any block, since longer ones are refused on entry.
        blocks_->copySamples(block, drainScratch_.data());
        blocks_->pop();
        // Built anew for each block because push may write entries 1 and 2 in mode 2; such values
        // must not reach the next block.
        float params[kParamCount] = {0.f, block.pitchFluctuation, block.pitchOffset, 0.1f, 2000.f, 0.f};
        soundLibrary_->pushAudio(drainScratch_.data(), block.count, block.mode, params);
    }
    if (blocks_->front(block) && block.after <= completed_)
        queue_->raise(signal_->signal);
}

// Drops the blocks handed over before the running state change.
void ZorvaneEngine::dropBlocks() {
    BlockRing::Block block;
    // While change 5 runs, completed_ is 4: blocks carrying 4 or less go, and those handed over
    // after the change was submitted carry at least 5 and stay.
    while (blocks_->front(block) && block.after <= completed_)
        blocks_->pop();
}

void ZorvaneEngine::startEngine(const std::string& decoderPath, const std::string& encoderPath,
                                const std::string& vocoderPath, int sampleRate, StartCompletion completion) {
    submit([this, decoderPath, encoderPath, vocoderPath, sampleRate, completion = std::move(completion)] {
        StartResult result;
        result.loaded = soundLibrary_->loadModel(decoderPath.c_str(), encoderPath.c_str(), vocoderPath.c_str(),
                                                 sampleRate, &result.refused) == ZVSoundLibrary::kDone;
        if (result.loaded && sampleRate > 0)
            streamRate_ = sampleRate;
        if (completion)
            completion(result);
    });
}

void ZorvaneEngine::replaceEngine(const std::string& decoderPath, const std::string& encoderPath,
                                  const std::string& vocoderPath, int sampleRate, std::span<const float> style,
                                  StartCompletion completion) {
    // Without a queue or a full style, the completion runs at once on the caller's thread, with
    // nothing loaded and no file marked refused.
    if (!queue_ || style.size() < ZVSoundLibrary::kStyleSize)
        return completion ? completion({}) : void();
    std::vector<float> styleCopy(style.begin(), style.begin() + ZVSoundLibrary::kStyleSize);
    const uint64_t stops = stops_.load();
    loader_->async([=, this, style = std::move(styleCopy), completion = std::move(completion)] {
        StartResult result;
        // Shared because std::function needs a copyable callable, which a captured unique_ptr
        // would prevent.
        std::shared_ptr<ZVSoundLibrary::Prepared> voice = ZVSoundLibrary::prepare(
            decoderPath.c_str(), encoderPath.c_str(), vocoderPath.c_str(), sampleRate, &result.refused);
        submit([=, this]() mutable {
            // Any stop issued since the call has changed the count, whether or not its own queued
            // change has run yet. The new voice is then not installed, so a slow load cannot bring
            // back an engine that was stopped meanwhile.
            result.loaded = voice && stops_.load() == stops;
            if (result.loaded) {
                soundLibrary_->install(*voice, style.data());
                streamRate_ = sampleRate;
            }
            voice.reset();  // the voice replaced, or the one a stop overtook
            if (completion)
                completion(result);
        });
    });
}

bool ZorvaneEngine::setSpeakersStyle(std::span<const float> style) {
    if (style.size() < ZVSoundLibrary::kStyleSize)
        return false;
    std::vector<float> copy(style.begin(), style.begin() + ZVSoundLibrary::kStyleSize);
    // Checked on the copy, so the values queued are exactly the ones tested. True means only that
    // the style was queued: if no engine is loaded when it runs, it is dropped.
    if (!std::all_of(copy.begin(), copy.end(), [](float v) { return std::isfinite(v); }))
        return false;
    submit([this, copy = std::move(copy)] { soundLibrary_->setSpeakerStyle(copy.data()); });
    return true;
}

ZorvaneEngine::BlockResult ZorvaneEngine::getRealTimeSoundTransferData(std::span<const int16_t> block, int mode,
                                                                       float pitchFluctuation, float pitchOffset) {
    if (!queue_ || block.empty() || block.size() > static_cast<size_t>(kResultSamples))
        return {BlockStatus::Refused, {}};
    const auto count = static_cast<int32_t>(block.size());
    // Pulled before the block is queued, so the result comes from earlier blocks only.
    const auto status = soundLibrary_->pull(resultShort_.get(), count);
    // The number read here ties the block to the changes submitted so far: a block handed over
    // just after startEngine waits for the load. If the ring does not take the block, the pulled
    // audio is still returned.
    if (blocks_->push(block, mode, pitchFluctuation, pitchOffset, submitted_.load(std::memory_order_acquire)))
        queue_->raise(signal_->signal);
    switch (status) {
    case ZVSoundLibrary::PullStatus::Audio: return {BlockStatus::Audio, {resultShort_.get(), block.size()}};
    case ZVSoundLibrary::PullStatus::Underrun: return {BlockStatus::NoAudio, {}};
    case ZVSoundLibrary::PullStatus::NotLoaded: break;
    }
    return {BlockStatus::NotLoaded, {}};
}

void ZorvaneEngine::getSoundDataCheck(const std::string& path, CheckCompletion completion) {
    if (!queue_)
        return;
    auto finish = [this, completion](CheckOutcome outcome, float fluctuation, float offset) {
        Task task = [completion, outcome, fluctuation, offset] {
            if (completion)
                completion(outcome, fluctuation, offset);
        };
        // Without a poster the completion runs where the check ended: on the caller's thread for a
        // file that was not read, otherwise on the engine queue.
        mainPoster_ ? mainPoster_(std::move(task)) : task();
    };
    CalibrationTake take = CalibrationTake::read(path);
    if (take.status != CalibrationTake::Status::Read)
        return finish(take.status == CalibrationTake::Status::Unreadable ? CheckOutcome::Unreadable
                                                                          : CheckOutcome::Unsupported,
                      0.f, 0.f);
    // The check runs from the reset state, with fresh statistics and the default parameters: the
    // values of a take never depend on the audio heard before it (the microphone is off meanwhile).
    submit([this] {
        resultFloat_ = kDefaultParams;
        soundLibrary_->resetEngine(false);
    });
    auto samples = std::make_shared<const std::vector<int16_t>>(std::move(take.samples));
    // 48,000 samples make 48 pieces of 980 and a last one of 960. The pieces share one sample
    // buffer, which lives until the last of them has run.
    for (size_t at = 0; at < samples->size(); at += kCheckPieceSamples) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(kCheckPieceSamples, samples->size() - at));
        // Each piece takes out only its own length of converted audio.
        submit([this, samples, at, count] {
            // Nobody plays this audio, so it has to be taken out here. The FIFO holds 23,040
            // samples, three chunks at 48 kHz, and once it overflows push drops chunks.
            soundLibrary_->discardOutput(static_cast<int32_t>(count));
            // Mode 2 may write entries 1 and 2 of resultFloat_. They carry over from piece to
            // piece and are the result read at the end.
            soundLibrary_->pushAudio(samples->data() + at, count, 2, resultFloat_.data());
        });
    }
    const bool empty = samples->empty();
    submit([this, finish, empty] {
        // The order of these tests matters: without an engine calibrationMeasured is false as
        // well, so testing it first would report NoVoice instead of NotLoaded.
        CheckOutcome outcome = CheckOutcome::Calibrated;
        if (empty)
            outcome = CheckOutcome::Empty;
        else if (!soundLibrary_->getStatus())
            outcome = CheckOutcome::NotLoaded;
        else if (!soundLibrary_->calibrationMeasured())
            outcome = CheckOutcome::NoVoice;
        else if (!soundLibrary_->calibrationSpread())
            outcome = CheckOutcome::NoSpread;
        const bool ok = outcome == CheckOutcome::Calibrated;
        soundLibrary_->resetEngine(false);  // live audio then starts silent, as after any reset
        finish(outcome, ok ? resultFloat_[1] : 0.f, ok ? resultFloat_[2] : 0.f);
    });
}

void ZorvaneEngine::engineReset(Completion completion) {
    submit([this, completion = std::move(completion)] {
        dropBlocks();
        soundLibrary_->resetEngine();
        if (completion)
            completion();
    });
}

void ZorvaneEngine::stopEngine(Completion completion) {
    // Counted on the caller's thread before the change is queued, so that a replacement whose swap
    // runs ahead of this stop is called off too.
    stops_.fetch_add(1);
    submit([this, completion = std::move(completion)] {
        dropBlocks();
        soundLibrary_->stopEngine();
        if (completion)
            completion();
    });
}

void ZorvaneEngine::setEngineThreads(int threads) {
    // Queued without submit, so it takes no number and no block waits for it; the queue still
    // keeps it between pushes.
    if (queue_)
        queue_->async([this, threads] { soundLibrary_->setEngineThreads(threads); });
}

uint64_t ZorvaneEngine::droppedBlocks() const {
    // Adds the blocks trimmed by drainBlocks to those the ring refused on entry.
    return dropped_.load(std::memory_order_relaxed) + (blocks_ ? blocks_->refusedBlocks() : 0);
}

bool ZorvaneEngine::getEngineStatus() const { return soundLibrary_ && soundLibrary_->getStatus(); }

std::vector<float> ZorvaneEngine::getSpeakersInfo(std::string_view text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    std::vector<float> values;
    size_t begin = 0;
    // Every piece gives a value, even an empty one: "1,,2" gives 1, 0, 2, and empty text gives a
    // single 0.
    for (;;) {
        const size_t end = std::min(text.find(',', begin), text.size());
        std::string_view piece = text.substr(begin, end - begin);
        while (!piece.empty() && std::string_view(" \t\n\r\f\v").find(piece.front()) != std::string_view::npos)
            piece.remove_prefix(1);
        // from_chars finds the longest decimal prefix (it knows no locale and no hexadecimal
        // form); strtof rounds it as the C library does: beyond float's range to infinity, below
        // it to a subnormal or 0.
        const size_t sign = !piece.empty() && (piece.front() == '+' || piece.front() == '-') ? 1 : 0;
        const std::string_view digits = piece.substr(sign);
        float value = 0.f;
        // from_chars takes a minus but no plus, so the sign was set aside above. A second minus
        // must be turned away here, or "+-5" would pass as a number; it gives 0.
        if (!digits.empty() && digits.front() != '-') {
            float ignored;
            const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ignored);
            // The text from the sign up to where from_chars stopped is converted: "-1.5abc"
            // becomes "-1.5". Words such as "inf" are also read, and setSpeakersStyle refuses the
            // value they give.
            if (error == std::errc() || error == std::errc::result_out_of_range)
                value = strtof_l(std::string(piece.data(), last).c_str(), nullptr, cLocale);
        }
        values.push_back(value);
        if (end == text.size())
            break;
        begin = end + 1;
    }
    return values;
}

std::vector<float> ZorvaneEngine::getArrayFloat(std::span<const double> numbers) {
    return std::vector<float>(numbers.begin(), numbers.end());
}

std::array<float, ZorvaneEngine::kParamCount> ZorvaneEngine::getFloatArray(const float* values) {
    std::array<float, kParamCount> out{};
    // Reads six floats without a check, so values must not be null or point to fewer.
    std::copy(values, values + kParamCount, out.begin());
    return out;
}
