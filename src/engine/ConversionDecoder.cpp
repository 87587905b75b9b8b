/*
 * Turns content rows into vocoder frames and a pitch track. Stack A produces the content state,
 * which is saved in hidden_; the mode then decides whether stack B, stack C or both supply the
 * pitch, left in pitch_ and voiced_ in normalised units. The common tail embeds that pitch, adds
 * the saved state and runs stack D. Only calibration gathers statistics, and these last across
 * calls until they are reset.
 */
#include "ConversionDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {
constexpr int32_t kHeads = 2, kHeadWidth = 96, kFfWidth = 1024;
constexpr int32_t kPitchColumns = ConversionDecoder::kWidth - 16;  // 176
// Close to kPitchScale but not equal to it. calibratedOffset() multiplies by it and pitchOffset()
// divides by it, so both must use the same value for an offset to survive the trip through
// params[2].
constexpr double kCalibrationOffsetScale = 525.04;

// The spread of a pitch in Hz from float sums. A variance within the sums' own rounding error
// (count × float epsilon of the squared mean) counts as zero: no scale can come from it.
std::optional<double> spreadOf(float count, float sum, float squares) {
    // Pitches of 100 and 200 Hz give count 2, sum 300 and squares 50,000: mean 150, variance
    // 2,500, spread 50.
    const double mean = static_cast<double>(sum) / count;
    const double variance = static_cast<double>(squares) / count - mean * mean;
    const double noise = mean * mean * static_cast<double>(count) * std::numeric_limits<float>::epsilon();
    // A zero count gives NaN and ends here too. Equal pitches leave only rounding error, which the
    // noise bound rejects.
    if (!std::isfinite(variance) || !(variance > noise))
        return std::nullopt;
    return std::sqrt(variance);
}

float rowMean(const float* row, int32_t n) {
    float sum = 0.f;
    for (int32_t i = 0; i < n; ++i)
        sum += row[i];
    return sum / static_cast<float>(n);
}

float voicingOf(const float* row) {
    float sum = 0.f;
    for (int32_t i = kPitchColumns; i < ConversionDecoder::kWidth; ++i)
        sum += row[i];
    // 0.0625 is 1/16, for the 16 columns from 176 to 191.
    return sum * 0.0625f;
}

template <class Blocks>
void run(Blocks& blocks, nn::Tensor& x) {
    for (auto& block : blocks)
        block.forward(x);
}
}  // namespace

ConversionDecoder::ConversionDecoder(nn::WeightReader& r)
    : work_(nn::Tensor::withCapacity(kFrames * 513, kWidth)),
      hidden_(nn::Tensor::withCapacity(kFrames * kWidth, kWidth)),
      pitch_(nn::Tensor::withCapacity(32, 1)) {
    const int64_t start = r.position();
    const nn::PositionalTable table = nn::PositionalTable::power(kWidth);
    inputMlp_ = nn::Mlp(r, 513, kWidth, 0);
    pitchMlp_ = nn::Mlp(r, kWidth, kWidth, 0);
    sideMlp_ = nn::Mlp(r, 60, kWidth, 0);
    pitchEmbedding_ = nn::Linear(r, 1, kWidth);
    // Generic because A and C hold a different block type from B and D. The stacks must be built
    // in the order A, B, C, D, as each build reads on from where the last one stopped.
    auto build = [&](auto& blocks) {
        blocks.reserve(4);
        for (int i = 0; i < 4; ++i)
            blocks.emplace_back(r, table, kHeads, kHeadWidth, kWidth, kFfWidth, true);
    };
    build(blocksA_);
    build(blocksB_);
    build(blocksC_);
    build(blocksD_);
    outputLinear_ = nn::Linear(r, kWidth, kOutputWidth);
    floatsUsed_ = static_cast<int32_t>(r.position() - start);
}

// Stacks A and C take no style, so the user's own pitch does not depend on the chosen voice.
void ConversionDecoder::condition(const float* style) {
    for (auto& block : blocksB_)
        block.condition(style);
    for (auto& block : blocksD_)
        block.condition(style);
}

void ConversionDecoder::reset() {
    frames_ = 0;
    for (auto& block : blocksA_) block.reset();
    for (auto& block : blocksB_) block.reset();
    for (auto& block : blocksC_) block.reset();
    for (auto& block : blocksD_) block.reset();
    resetStatistics();
}

// The predicted-pitch path from the saved content state: pitch = row mean, voiced above 0.001.
// With collect, voiced frames are added to the target statistics.
void ConversionDecoder::predictedPitch(bool collect) {
    // Works on a copy, since the tail still needs hidden_ unchanged.
    work_.copyFrom(hidden_);
    pitchMlp_.forward(work_);
    run(blocksB_, work_);
    for (int32_t t = 0; t < frames_; ++t) {
        const float f = rowMean(work_.row(t), kWidth);
        pitch_.data[t] = f;
        voiced_[t] = static_cast<double>(f) > 0.001 ? 1.f : 0.f;
        if (collect && voiced_[t] > 0.1f) {
            // A normalised 0.2 is 0.2 × 525.05 + 74.94, about 179.9 Hz.
            const double hz = f * kPitchScale + kPitchBase;
            statistics_[TargetCount] += 1.f;
            statistics_[TargetSum] = static_cast<float>(statistics_[TargetSum] + hz);
            statistics_[TargetSquares] = static_cast<float>(statistics_[TargetSquares] + hz * hz);
        }
    }
}

// The own-pitch path from the side features: pitch = mean of the first 176 values,
// voicing = mean of the last 16.
void ConversionDecoder::ownPitch(const nn::Tensor& side) {
    work_.copyFrom(side);
    sideMlp_.forward(work_);
    run(blocksC_, work_);
    for (int32_t t = 0; t < frames_; ++t) {
        pitch_.data[t] = rowMean(work_.row(t), kPitchColumns);
        voicing_[t] = voicingOf(work_.row(t));
        voiced_[t] = static_cast<double>(voicing_[t]) > 0.1 ? 1.f : 0.f;
    }
}

void ConversionDecoder::calibrate(const nn::Tensor& side, float* params) {
    // Both paths write pitch_ and voiced_, so the order matters: the prediction is only measured,
    // then the own pitch replaces it and is what the rest of this method uses.
    predictedPitch(true);
    ownPitch(side);
    for (int32_t t = 0; t < frames_; ++t) {
        if (voiced_[t] > 0.1f) {
            const float hz = static_cast<float>(pitch_.data[t] * kPitchScale + kPitchBase);
            statistics_[SourceCount] += 1.f;
            statistics_[SourceSum] += hz;
            statistics_[SourceSquares] += hz * hz;
        }
    }
    const auto& s = statistics_;
    // Once the voiced target frames exceed params[4], the mapping is frozen: the sums still grow,
    // but Scale, Shift and the reported params no longer change.
    if (s[SourceCount] > 0.f && s[TargetCount] > 0.f && s[TargetCount] <= params[4]) {
        const double meanSource = static_cast<double>(s[SourceSum]) / s[SourceCount];
        const double meanTarget = static_cast<double>(s[TargetSum]) / s[TargetCount];
        double scale = s[Scale], shift = s[Shift];
        bool store = true;
        if (params[0] == 0.f) {
            const auto spreadTarget = spreadOf(s[TargetCount], s[TargetSum], s[TargetSquares]);
            const auto spreadSource = spreadOf(s[SourceCount], s[SourceSum], s[SourceSquares]);
            if (spreadTarget && spreadSource) {
                // Matches mean and spread. A source of mean 120 and spread 20 with a target of 220
                // and 40 gives scale 2 and shift (145.06 - 90.13) / 525.05 = 0.105, which maps 120
                // Hz to 220 Hz.
                scale = *spreadTarget / (*spreadSource + 1e-5);
                shift = (meanTarget - kPitchBase) / kPitchScale - (meanSource - kPitchBase) * scale / kPitchScale;
            } else {
                scale = shift = std::numeric_limits<double>::quiet_NaN();  // degenerate: nothing applied
            }
        } else if (params[0] == 1.f) {
            // Matches the mean by a pure ratio in Hz. As normalised pitch has a base of 74.94 Hz,
            // the shift must make up for scaling it: from 110 to 220 Hz, scale 2 needs shift 74.94
            // / 525.05 = 0.143.
            scale = meanTarget / (meanSource + 1e-5);
            shift = (scale - 1.0) * kPitchBase / kPitchScale;
        } else {
            // Other values of params[0] keep the stored pair and only report it.
            store = false;
        }
        // Keeps a degenerate result out of the statistics, so the last stored pair stays in force.
        if (std::isfinite(scale) && std::isfinite(shift)) {
            if (store) {
                statistics_[Scale] = static_cast<float>(scale);
                statistics_[Shift] = static_cast<float>(shift);
            }
            // The logarithm needs a positive scale; otherwise params[1] keeps its value. A scale
            // of 2 is reported as 12 semitones.
            if (scale > 0)
                params[1] = static_cast<float>(12.0 * std::log2(scale));
            params[2] = calibratedOffset(statistics_[Shift]);
        }
    }
    // voiced_ is exactly 0 or 1 here, unlike the graded voicing_ that mode 1 compares with the
    // same params[3].
    for (int32_t t = 0; t < frames_; ++t)
        if (voiced_[t] > params[3])
            pitch_.data[t] = pitch_.data[t] * statistics_[Scale] + statistics_[Shift];
}

// Undoes the semitones written by calibrate(): 12 gives 2, -12 gives 0.5.
float ConversionDecoder::pitchRatio(float semitones) {
    return static_cast<float>(std::pow(2.0, static_cast<double>(semitones / 12.f)));
}

float ConversionDecoder::pitchOffset(float offsetValue) {
    return static_cast<float>(static_cast<double>(offsetValue) / kCalibrationOffsetScale);
}

float ConversionDecoder::calibratedOffset(float shift) {
    return static_cast<float>(static_cast<double>(shift) * kCalibrationOffsetScale);
}

// Mode 1: voiced frames shifted by ratio and offset. Values that are not finite, or that would
// make a frame's pitch (times the vocoder's 9 harmonics) overflow in float, are refused like
// any non-finite value: the pitch stays unshifted, so the vocoder's phases never become NaN.
void ConversionDecoder::shiftOwnPitch(float ratio, float offset, float threshold) {
    // Built aside so that one unusable frame leaves the whole chunk unshifted, rather than part of
    // it.
    float shifted[kFrames * 2];
    bool usable = std::isfinite(ratio) && std::isfinite(offset);
    for (int32_t t = 0; t < frames_ && usable; ++t) {
        shifted[t] = voicing_[t] > threshold ? pitch_.data[t] * ratio + offset : pitch_.data[t];
        const float hz = static_cast<float>(shifted[t] * kPitchScale + kPitchBase);
        usable = std::isfinite(hz * 9.f);
    }
    if (usable)
        std::copy(shifted, shifted + frames_, pitch_.data);
}

// Applies the same test as calibrate() does for params[0] equal to 0, so it tells whether that
// mapping can be computed from the present sums.
bool ConversionDecoder::spreadUsable() const {
    const auto& s = statistics_;
    return s[SourceCount] > 0.f && s[TargetCount] > 0.f && spreadOf(s[SourceCount], s[SourceSum], s[SourceSquares]) &&
           spreadOf(s[TargetCount], s[TargetSum], s[TargetSquares]);
}

void ConversionDecoder::forward(nn::Tensor& content, const nn::Tensor& side, int32_t mode, float* params) {
    // The per-frame arrays have kFrames entries, so content must not have more than 16 rows.
    frames_ = content.rows();
    pitch_.reshape(frames_, 1);
    inputMlp_.forward(content);
    run(blocksA_, content);
    // Saved before the pitch paths run; the prediction starts from it and the tail adds it back.
    hidden_.copyFrom(content);

    if (mode == 0) {
        predictedPitch(false);
    } else if (mode == 1) {
        ownPitch(side);
        shiftOwnPitch(pitchRatio(params[1]), pitchOffset(params[2]), params[3]);
    } else {
        calibrate(side, params);
    }

    // Common tail: embed the normalised pitch, add the content state, then the output stack.
    work_.copyFrom(pitch_);
    work_.reshape(frames_, 1);
    pitchEmbedding_.forward(work_);
    // Must follow the copy into work_: the embedding takes normalised pitch, while from here on
    // pitch_ holds Hz for the caller. Unvoiced frames become 0 only in this track, not in the
    // embedding.
    for (int32_t t = 0; t < frames_; ++t) {
        const double hz = voiced_[t] > 0.1f ? pitch_.data[t] * kPitchScale + kPitchBase : 0.0;
        pitch_.data[t] = std::isfinite(hz) ? static_cast<float>(hz) : 0.f;
    }
    for (int32_t i = 0; i < work_.size; ++i)
        work_.data[i] += hidden_.data[i];
    run(blocksD_, work_);
    outputLinear_.forward(work_);
    content.copyFrom(work_);
}
