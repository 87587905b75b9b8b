#include "VoiceEngine.h"

#include "ContentEncoder.h"
#include "ConversionDecoder.h"
#include "FeatureExtractor.h"
#include "ModelFiles.h"
#include "Vocoder.h"
#include "WorkerPool.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int32_t kFrontEndRate = 16'000;
constexpr int32_t kVocoderRate = 24'000;
constexpr int32_t kResamplerQuality = 8;
constexpr int32_t kWarmUpBlock = 640;

using Clock = std::chrono::steady_clock;
// A reset this long after the last pull meets no stream being heard (the capture had stopped).
constexpr int64_t kStreamBreakNs = 500'000'000;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

nn::WeightReader readerOf(const ModelBlob& blob, nn::ModelKind kind) {
    if (blob.repackInPlace)
        return nn::WeightReader::repacking(const_cast<float*>(blob.data), blob.floats, &nn::modelLayout(kind));
    return nn::WeightReader(blob.data, blob.floats, &nn::modelLayout(kind));
}

// Start of the `length` samples of the lowest level in samples[0, n): where a cut is least heard.
int32_t quietestSpan(const int16_t* samples, int32_t n, int32_t length) {
    int64_t sum = 0;
    for (int32_t i = 0; i < length; ++i)
        sum += std::abs(samples[i]);
    int64_t best = sum;
    int32_t start = 0;
    for (int32_t i = length; i < n; ++i) {
        sum += std::abs(samples[i]) - std::abs(samples[i - length]);
        if (sum < best) {
            best = sum;
            start = i - length + 1;
        }
    }
    return start;
}

SpeexResamplerState* makeResampler(int32_t from, int32_t to) {
    int error = 0;
    return speex_resampler_init(1, static_cast<spx_uint32_t>(from), static_cast<spx_uint32_t>(to),
                                kResamplerQuality, &error);
}
}  // namespace

VoiceEngine::VoiceEngine(ModelBlob decoder, ModelBlob encoder, ModelBlob vocoder, int32_t inputRate,
                         int32_t outputRate)
    : inputRate_(inputRate), outputRate_(outputRate), outSamplesPer10ms_(outputRate / 100),
      heard_(std::make_unique<GapConcealer>(outputRate)), hold_(holdAtDesign()) {
    if (inputRate < 8'000 || inputRate > 192'000 || outputRate < 8'000 || outputRate > 192'000)
        throw std::invalid_argument("unsupported sample rate");
    nn::WeightReader decoderReader = readerOf(decoder, nn::ModelKind::Decoder);
    decoder_ = std::make_unique<ConversionDecoder>(decoderReader);
    nn::WeightReader encoderReader = readerOf(encoder, nn::ModelKind::Encoder);
    encoder_ = std::make_unique<ContentEncoder>(encoderReader);
    nn::WeightReader vocoderReader = readerOf(vocoder, nn::ModelKind::Vocoder);
    vocoder_ = std::make_unique<Vocoder>(vocoderReader);
    pool_ = std::make_unique<nn::WorkerPool>(nn::WorkerPool::defaultThreads());

    if (inputRate != kFrontEndRate) {
        inputResampler_ = makeResampler(inputRate, kFrontEndRate);
        inputBuffer_.resize(static_cast<size_t>(inputRate / 5));
    }
    if (outputRate != kVocoderRate) {
        outputResampler_ = makeResampler(kVocoderRate, outputRate);
        outputBuffer_.resize(outputRate / 5);
    }
    if ((inputRate != kFrontEndRate && !inputResampler_) || (outputRate != kVocoderRate && !outputResampler_))
        throw std::runtime_error("resampler creation failed");
    vocoderBuffer_.resize(2 * kChunkSamples24k);
    zeros_.resize(std::max<size_t>(outputBuffer_.size(), vocoderBuffer_.size()) + 16 * outSamplesPer10ms_);
    frontEnd_ = std::make_unique<nn::FeatureExtractor>();
    style_.assign(kStyleSize, 0.f);
    warmUp();
}

VoiceEngine::~VoiceEngine() {
    if (inputResampler_)
        speex_resampler_destroy(inputResampler_);
    if (outputResampler_)
        speex_resampler_destroy(outputResampler_);
}

// Primes the front end with silence so the first chunk completes after 2,000 samples at 16 kHz.
void VoiceEngine::warmUp() {
    const int16_t silence[kWarmUpBlock] = {};
    while (frontEnd_->chunkCount() < 1)
        frontEnd_->push(silence, kWarmUpBlock);
    frontEnd_->popChunk();
}

int32_t VoiceEngine::push(const int16_t* samples, uint32_t count, int32_t mode, float* params) {
    auto mark = Clock::now();
    if (samples && count > 0) {
        if (inputResampler_) {
            // The buffer holds a fifth of a second; a longer block is resampled in pieces.
            uint32_t done = 0;
            while (done < count) {
                spx_uint32_t consumed = count - done;
                spx_uint32_t produced = static_cast<spx_uint32_t>(inputBuffer_.size());
                speex_resampler_process_int(inputResampler_, 0, samples + done, &consumed, inputBuffer_.data(), &produced);
                if (produced > 0)
                    frontEnd_->push(inputBuffer_.data(), static_cast<int32_t>(produced));
                if (consumed == 0 && produced == 0)
                    break;
                done += consumed;
            }
        } else {
            frontEnd_->push(samples, static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX)));
        }
    }
    times_.frontEnd = secondsSince(mark);
    // Every chunk the block completed is converted now, so none waits for a later push.
    int32_t appended = 0;
    while (frontEnd_->chunkCount() > 0) {
        const int32_t k = convertChunk(mode, params);
        if (k < 0) {
            while (frontEnd_->chunkCount() > 0)
                frontEnd_->popChunk();
            return 0;
        }
        appended += k;
    }
    if (appended > 0)
        pool_->rest();  // the next chunk is a while away
    return appended;
}

int32_t VoiceEngine::convertChunk(int32_t mode, float* params) {
    std::unique_ptr<nn::Tensor> chunk = frontEnd_->popChunk();
    auto mark = Clock::now();
    const nn::WorkerPool::Scope split(pool_.get(), splitFromStart_ ? Clock::time_point{} : mark + timeAlone());
    encoder_->forward(*chunk);
    times_.encoder = secondsSince(mark);
    mark = Clock::now();
    nn::Tensor& frames = encoder_->content();
    decoder_->forward(frames, encoder_->side(), mode, params);
    times_.decoder = secondsSince(mark);
    mark = Clock::now();
    vocoder_->forward(frames, decoder_->pitchHz(), vocoderBuffer_.data());
    times_.vocoder = secondsSince(mark);

    mark = Clock::now();
    const int16_t* converted = vocoderBuffer_.data();
    int32_t k = kChunkSamples24k;
    if (outputResampler_) {
        spx_uint32_t consumed = kChunkSamples24k;
        spx_uint32_t produced = static_cast<spx_uint32_t>(outputBuffer_.size());
        speex_resampler_process_int(outputResampler_, 0, vocoderBuffer_.data(), &consumed, outputBuffer_.data(), &produced);
        converted = outputBuffer_.data();
        k = static_cast<int32_t>(produced);
    }
    times_.resample = secondsSince(mark);

    bool ok = true;
    if (!started_.load(std::memory_order_relaxed)) {
        // The first chunk after a start reaches the listener as silence, behind the prefill.
        ok = append(zeros_.data(), prefillCount_ * outSamplesPer10ms_) && append(zeros_.data(), k);
        hold_ = holdAtDesign();
        if (ok)
            started_.store(true, std::memory_order_release);
    } else {
        ok = appendHolding(converted, k);
    }
    if (!ok) {
        std::printf("%s out length too long. The output FIFO was full, with nobody reading it: the rest of this "
                    "chunk and the input waiting behind it are dropped.\n",
                    outputResampler_ ? "E1:" : "E2:");
        return -1;
    }
    if (!outputResampler_)
        std::printf("pm------------%f", params ? params[1] : 0.f);
    return k;
}

// How long a chunk runs on the engine's thread alone before the pool joins it. The hold keeps the
// FIFO at its target just before a chunk is appended, so a chunk as quick as the ones before it
// uses up what the FIFO holds above the target when it starts. It runs alone while it keeps that
// pace, and for half the target's margin above a block besides; a chunk that falls behind (the
// machine is busy) or starts short of time has the rest of its products split. An idle machine
// thus converts on one core, without a second thread waiting through every chunk.
std::chrono::microseconds VoiceEngine::timeAlone() const {
    const int64_t level = outputFifo_.unread() / static_cast<int32_t>(sizeof(int16_t));
    const int64_t alone = level - holdTarget() + (holdTarget() - outSamplesPer10ms_) / 2;
    return std::chrono::microseconds(alone * 1'000'000 / outputRate_);
}

int32_t VoiceEngine::holdCap() const { return kHoldCapMs * (outputRate_ / 1000); }

AdaptiveHold VoiceEngine::holdAtDesign() const {
    return AdaptiveHold(prefillCount_ * outSamplesPer10ms_, kHoldStepMs * (outputRate_ / 1000), holdCap(),
                        kHoldStretchChunks, kHoldStepBackEveryChunks);
}

bool VoiceEngine::append(const int16_t* samples, int32_t count) {
    const int32_t bytes = count * static_cast<int32_t>(sizeof(int16_t));
    return outputFifo_.write(samples, bytes) == bytes;
}

// Latency control. Just before a chunk is appended the FIFO should hold the hold target: the
// slack left for a chunk slower than the ones before it (the prefill at design).
// More stands there after a slow first chunk, dropped input or a stall, and that delay would
// stay. The lowest level over the last few chunks is slack the reader never needed: what of it
// stands above the target is dropped from this chunk where it is quietest, and the remembered
// levels drop with it. A chunk slower than the slack allows makes the reader find too little;
// each such pull leaves the delay a pull longer. That chunk raises the target by the delay the
// pulls added (up to a larger step: a stall of the whole machine is no lateness to keep), from
// the target, or from the highest level of the last few chunks when the FIFO stood below the
// target (a load that slowed every chunk): the gap's delay stands in the FIFO, so the same
// lateness again finds the slack it needs, and such chunks one after another raise the target
// up to its cap; stable chunks bring it back (see AdaptiveHold). A chunk that found the FIFO
// nearly empty but was in time raises nothing: it only keeps the target from stepping back so far
// that the same chunk would have left it dry. A reader that takes more than a block at once meets
// the chunks at a varying phase, so one of its pulls more is allowed. The samples kept are
// delivered unchanged, but for the cross-fade of a few milliseconds across the cut.
bool VoiceEngine::appendHolding(const int16_t* samples, int32_t count) {
    const int32_t lastPull = lastPull_.load(std::memory_order_relaxed);
    if (lastPull == 0)  // nobody reads yet: there is no delay to hold, only an overflow to cut
        return appendCut(samples, count, 0) >= 0;
    const int32_t level = outputFifo_.unread() / static_cast<int32_t>(sizeof(int16_t));
    const uint32_t underruns = underruns_.load(std::memory_order_relaxed);
    const int64_t added = int64_t{underruns - underrunsSeen_} * lastPull;
    const auto recent = levels_.begin() + std::min<int64_t>(levelsSeen_, kHoldChunks);
    const int64_t held = recent == levels_.begin() ? holdTarget() : *std::max_element(levels_.begin(), recent);
    hold_.record(added > 0, level, held, std::min<int64_t>(added, kHoldDryStepMs * (outputRate_ / 1000)));
    latestHoldTarget_.store(holdTarget(), std::memory_order_relaxed);
    underrunsSeen_ = underruns;
    levels_[levelsSeen_++ % kHoldChunks] = level;
    const int32_t lowest = *std::min_element(levels_.begin(), levels_.end());
    const int32_t target = std::min(holdTarget() + (lastPull > outSamplesPer10ms_ ? lastPull : 0), holdCap());
    const int32_t standing = levelsSeen_ < kHoldChunks || lowest <= target ? 0 : lowest - target;
    // A chunk that would overflow the FIFO (the burst after the engine was held up) is cut the
    // same way instead of losing its tail. A chunk keeps enough to cross-fade the cut; the rest
    // of the standing excess goes with the next.
    const int32_t dropped = appendCut(samples, count, standing);
    for (int32_t& remembered : levels_)
        remembered -= dropped;
    return dropped >= 0;
}

// Appends the samples less `standing` of them, or less what would overflow the FIFO if that is
// more, cut where the chunk is quietest and cross-faded; the samples dropped, -1 when a write failed.
int32_t VoiceEngine::appendCut(const int16_t* samples, int32_t count, int32_t standing) {
    const int32_t overflow = count - outputFifo_.freeSpace() / static_cast<int32_t>(sizeof(int16_t));
    const int32_t join = static_cast<int32_t>(GapConcealer::joinLength(outputRate_));
    const int32_t drop = std::min(std::max(standing, overflow), count - join);
    if (drop <= 0)
        return append(samples, count) ? 0 : -1;
    trimmed_ += drop;
    const bool ok = GapConcealer::splice(samples, size_t(count), size_t(quietestSpan(samples, count, drop)),
                                         size_t(drop), size_t(join),
                                         [this](const int16_t* kept, size_t n) { return append(kept, int32_t(n)); });
    return ok ? drop : -1;
}

// The FIFO's next `count` samples: count, 0 while the engine has not started, -1 on an underrun.
int32_t VoiceEngine::read(int16_t* out, int32_t count) {
    lastPull_.store(count, std::memory_order_relaxed);
    const int64_t bytes = static_cast<int64_t>(count) * sizeof(int16_t);
    if (bytes <= outputFifo_.capacity() && outputFifo_.read(out, static_cast<int32_t>(bytes)))
        return count;
    std::fill(out, out + count, int16_t{0});
    if (!started_.load(std::memory_order_acquire))
        return 0;
    underruns_.fetch_add(1, std::memory_order_relaxed);
    return -1;
}

int32_t VoiceEngine::pull(int16_t* out, int32_t count) {
    if (!out || count <= 0)
        return 0;
    if (startHeardOver_.exchange(false, std::memory_order_acquire))
        heard_->restart();
    lastHeard_.store(nowNs(), std::memory_order_relaxed);
    const int32_t got = read(out, count);
    if (got == count)
        heard_->take(out, static_cast<size_t>(count));
    else if (got == 0)
        heard_->conceal(out, static_cast<size_t>(count));  // the voice before a reset fades out
    return got < 0 ? -1 : count;
}

int32_t VoiceEngine::pullUnheard(int16_t* out, int32_t count) {
    if (!out || count <= 0)
        return 0;
    return read(out, count) < 0 ? -1 : count;
}

void VoiceEngine::continueFrom(VoiceEngine& previous) {
    if (previous.outputRate_ == outputRate_) {
        std::swap(heard_, previous.heard_);
        lastHeard_.store(previous.lastHeard_.load());
    }
}

void VoiceEngine::reset(bool fadeOut) {
    if (!fadeOut || nowNs() - lastHeard_.load(std::memory_order_relaxed) > kStreamBreakNs)
        startHeardOver_.store(true, std::memory_order_release);
    outputFifo_.clear();
    lastPull_.store(0, std::memory_order_relaxed);
    hold_ = holdAtDesign();  // a new stream: a delay held for the last one would stay
    levelsSeen_ = 0;
    underrunsSeen_ = underruns_.load(std::memory_order_relaxed);
    started_.store(false, std::memory_order_release);
    if (inputResampler_)
        speex_resampler_reset_mem(inputResampler_);
    if (outputResampler_)
        speex_resampler_reset_mem(outputResampler_);
    decoder_->reset();
    encoder_->reset();
    vocoder_->reset();
    frontEnd_->reset();  // its chunk queue is empty: every push converts what it completed
    warmUp();
}

void VoiceEngine::setStyle(const float* style) {
    std::copy(style, style + kStyleSize, style_.begin());
    decoder_->condition(style_.data());
}

int32_t VoiceEngine::setPrefill(int32_t n) {
    if (n >= 1)
        prefillCount_ = std::min(n, 16);
    return prefillCount_;
}

int32_t VoiceEngine::setWorkerThreads(int32_t n) {
    const int32_t threads = n > 0 ? nn::WorkerPool::clampThreads(n) : nn::WorkerPool::defaultThreads();
    if (threads != pool_->threads())
        pool_ = std::make_unique<nn::WorkerPool>(threads);
    return threads;
}

int32_t VoiceEngine::workerThreads() const { return pool_->threads(); }

void VoiceEngine::clearOutput() { outputFifo_.clear(); }

void VoiceEngine::dropOutputWhileIdle() { outputFifo_.reset(); }

bool VoiceEngine::calibrationMeasured() const {
    const auto& s = decoder_->statistics();
    return s[ConversionDecoder::SourceCount] > 0.f && s[ConversionDecoder::TargetCount] > 0.f;
}

bool VoiceEngine::calibrationSpread() const { return decoder_->spreadUsable(); }
