/*
 * Turns a chunk of feature frames and its pitch into 16-bit samples. The constructor reads all
 * weights from one reader, so the order in which the layers are built must follow the order of the
 * weights. forward() turns the pitch in source_ into the excitation in place, carries x_ through
 * the stages and hands over to post_, where the spectrum becomes samples. Buffers and layer
 * history are members, so calls on one object must not overlap.
 */
#include "Vocoder.h"

#include "Helpers.h"
#include "RowSplit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int32_t kMaxRows = 1080;
constexpr int32_t kRows = Vocoder::kFrames * Vocoder::kUpsampling;  // 960
constexpr float kSlope = 0.2f;
constexpr float kHarmonicWeight[Vocoder::kHarmonics] = {
    0.00161210506f, -0.00010799928f, -0.000268058677f, -1.37140191f, -0.000806968135f,
    -0.000111417241f, 0.000235783111f, 1.0912652f, -3.55862794e-05f};
constexpr double kTwoPi = 6.2831852;
constexpr float kPi = 3.1415926f;
constexpr double kOutputScale = 87381.333;

// Truncates towards zero, so the sign is kept: 1.25 gives 0.25 and -1.25 gives -0.25. Phases thus
// stay within one turn however long the stream runs.
float frac(float y) { return y - std::trunc(y); }

// y += x, the rows split over the pool.
void addRows(nn::Tensor& y, const nn::Tensor& x) {
    nn::forRowRanges(y.rows(), y.cols(), [&](int32_t begin, int32_t end) {
        const int64_t at = static_cast<int64_t>(begin) * y.cols();
        nn::addTo(y.data + at, x.data + at, static_cast<int64_t>(end - begin) * y.cols());
    });
}

// Clamps before the cast, as converting a double outside the range of int16_t is undefined; NaN
// would pass through the clamp, so it goes first. With kOutputScale, 0.1 becomes 8738 and values
// from 0.375 up end at 32767.
int16_t toSample(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}
}  // namespace

Vocoder::ResidualUnit::ResidualUnit(nn::WeightReader& r, int32_t channels, int32_t dilation, int32_t maxRows)
    : convA(r, channels, channels, 3, dilation, maxRows), convB(r, channels, channels, 3, 1, maxRows) {}

Vocoder::Vocoder(nn::WeightReader& r)
    : x_(nn::Tensor::withCapacity(kMaxRows * 64, 1)),
      post_(nn::Tensor::withCapacity(kMaxRows * 64, 1)),
      source_(nn::Tensor::withCapacity(kMaxRows * 9, 1)),
      branch_(nn::Tensor::withCapacity(kMaxRows * 256, 1)),
      unitOut_(nn::Tensor::withCapacity(kMaxRows * 64, 1)),
      phaseTrack_(static_cast<size_t>(source_.capacity) * kHarmonics) {
    const int64_t start = r.position();
    convPre_ = nn::Conv1d(r, 512, 100, 7, 1, kFrames);
    const int32_t channels[3] = {512, 256, 128};
    const int32_t factors[3] = {3, 5, 4};
    const int32_t noiseKernels[3] = {40, 8, 1};
    // Each stride brings the 960 source rows down to the stage's upsampled rows: 960 / 20 = 16 *
    // 3, 960 / 4 = 48 * 5, 960 / 1 = 240 * 4. Other factors need matching strides, as addRows()
    // takes its bounds from its first tensor alone.
    const int32_t noiseStrides[3] = {20, 4, 1};
    int32_t rows = kFrames;
    stages_.reserve(3);
    for (int i = 0; i < 3; ++i) {
        const int32_t out = channels[i] / 2;
        const int32_t upRows = rows * factors[i];
        Stage stage;
        stage.noiseStride = noiseStrides[i];
        stage.noiseConv = nn::Conv1d(r, out, 1, noiseKernels[i], 1, upRows);
        stage.upsampler = nn::ConvTranspose1d(r, channels[i], out, 2 * factors[i], 1, false, rows);
        for (int32_t dilation = 1; dilation <= 27; dilation *= 3)
            stage.units.emplace_back(r, out, dilation, upRows);
        stages_.push_back(std::move(stage));
        rows = upRows;
    }
    convPost_ = nn::Conv1d(r, 18, 64, 7, 1, kRows);
    inverseTransform_ = nn::ConvTranspose1d(r, 18, 1, 16, 1, true, kRows);
    floatsUsed_ = static_cast<int32_t>(r.position() - start);
}

// Sums nine harmonics of the pitch at 24 kHz into the source signal, one value per upsampled row.
// The phases advance sample by sample; the sums, independent per row, are split over the pool.
void Vocoder::harmonicSource() {
    // A NaN or infinite pitch counts as 0; let through, it would stay in phases_ for later chunks
    // too.
    auto pitchAt = [&](int32_t n) {
        const float f = source_.data[n];
        return std::isfinite(f) ? f : 0.f;
    };
    // Phases count in turns, not radians: at 240 Hz the fundamental moves 240 / 24000 = 0.01 a row
    // and the ninth harmonic 0.09. At pitch 0 they stand still and go on from there.
    std::array<float, kHarmonics> step{};
    for (int32_t n = 0; n < source_.size; ++n) {
        const float f = pitchAt(n);
        if (n == 0 || f != pitchAt(n - 1))  // the pitch holds for a frame's 60 rows
            for (int32_t h = 0; h < kHarmonics; ++h) step[h] = frac(f * static_cast<float>(h + 1) / 24000.f);
        for (int32_t h = 0; h < kHarmonics; ++h) {
            phases_[h] = frac(phases_[h] + step[h]);
            phaseTrack_[static_cast<size_t>(n) * kHarmonics + h] = phases_[h];
        }
    }
    // Must follow the loop above, which looks back at the pitch of row n - 1, because source_ is
    // overwritten here. Each row now reads just its own pitch before replacing it, so the ranges
    // are independent.
    nn::forRowRanges(source_.size, kHarmonics * nn::kTranscendentalWork, [&](int32_t begin, int32_t end) {
        for (int32_t n = begin; n < end; ++n) {
            // Without pitch the sum is 0 and the row becomes tanh(kSourceBias), about -0.01625,
            // not zero.
            const double gate = pitchAt(n) > 0.f ? 1.0 : 0.0;
            const float* phase = phaseTrack_.data() + static_cast<size_t>(n) * kHarmonics;
            float acc = 0.f;
            for (int32_t h = 0; h < kHarmonics; ++h) {
                const double term = std::sin(kTwoPi * phase[h]) * 0.1 * gate * kHarmonicWeight[h];
                acc = static_cast<float>(acc + term);
            }
            source_.data[n] = std::tanh(acc + kSourceBias);
        }
    });
}

int32_t Vocoder::forward(const nn::Tensor& frames, const nn::Tensor& pitch, int16_t* out) {
    x_.copyFrom(frames);
    x_.reshape(frames.rows(), frames.cols());
    source_.repeatRows(pitch, kUpsampling);
    source_.reshape(pitch.rows() * kUpsampling, 1);
    harmonicSource();

    convPre_.forward(x_, 1);
    for (auto& stage : stages_) {
        stage.noiseConv.forward(source_, branch_, stage.noiseStride);
        stage.upsampler.forward(x_, kSlope);
        addRows(x_, branch_);
        for (auto& unit : stage.units) {
            unit.convA.forward(x_, unitOut_, 1, kSlope);
            unit.convB.forward(unitOut_, 1, kSlope);
            addRows(x_, unitOut_);
        }
    }

    if (!started_) {
        // A one-frame reflection at the start of the stream.
        const int32_t rows = x_.rows(), cols = x_.cols();
        // Rows 0, 1, 2 go in as 1, 0, 1: the rows move down by one behind a copy of the second,
        // and the last gives up its place so that the count holds.
        post_.reshape(rows, cols);
        std::memcpy(post_.row(0), x_.row(rows > 1 ? 1 : 0), cols * sizeof(float));
        std::memcpy(post_.row(1), x_.row(0), static_cast<size_t>(rows - 1) * cols * sizeof(float));
        started_ = true;
        convPost_.forward(post_, 1, kSlope);
    } else {
        convPost_.forward(x_, post_, 1, kSlope);
    }

    // Magnitude and phase to the real and imaginary parts of each bin.
    nn::forRowRanges(post_.rows(), kHarmonics * nn::kTranscendentalWork, [&](int32_t begin, int32_t end) {
        for (int32_t t = begin; t < end; ++t) {
            float* row = post_.row(t);
            for (int32_t j = 0; j < kHarmonics; ++j) {
                // Columns 0 to 8 hold log magnitudes, 9 to 17 values the sine bounds to phases
                // within pi either way. Both are read before either is overwritten by the results.
                const float magnitude = std::exp(row[j]);
                const float phase = kPi * std::sin(row[kHarmonics + j]);
                row[j] = magnitude * std::cos(phase);
                row[kHarmonics + j] = magnitude * std::sin(phase);
            }
        }
    });
    inverseTransform_.forward(post_);
    for (int32_t n = 0; n < post_.size; ++n)
        out[n] = toSample(static_cast<double>(post_.data[n]) * kOutputScale);
    return post_.size;
}

void Vocoder::reset() {
    // Makes the next forward() lead in with a reflected row again, as convPost_ starts afresh too.
    started_ = false;
    convPre_.reset();
    for (auto& stage : stages_) {
        stage.upsampler.reset();
        for (auto& unit : stage.units) {
            unit.convA.reset();
            unit.convB.reset();
        }
    }
    convPost_.reset();
    inverseTransform_.reset();
}
