// The vocoder as a whole against a reference built here from its definition: plain loops in double
// over the blob's file layout, each convolution keeping every input row since its last reset, run
// over consecutive chunks and across a reset. The reference's back end also knows the two wrong
// readings of the start-of-stream reflection (on every chunk, never), and the test shows that each
// of them lands far outside the tolerance the right one keeps.

#include "TestVoice.h"
#include "Vocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vocoder_reference {

using enginetest::detail::offsetOf;
using Rows = std::vector<double>;  // row-major

constexpr nn::ModelKind kKind = nn::ModelKind::Vocoder;
constexpr int kRows = 960;

const float* array(const std::vector<float>& blob, const std::string& name) { return blob.data() + offsetOf(kKind, name); }

// A causal convolution continuing across calls: W [out][tap][in], taps oldest first. It keeps every
// input row since its last reset behind (k - 1) d zero rows; output row r of a call reads rows
// r * stride + j * d (j = 0 .. k - 1) of the (k - 1) d rows before the call followed by the call's rows.
struct Conv {
    int out, in, k, d;
    const float *W, *b;
    Rows past;

    Conv(const std::vector<float>& blob, const std::string& name, int out_, int in_, int k_, int d_ = 1)
        : out(out_), in(in_), k(k_), d(d_), W(array(blob, name + ".W")), b(array(blob, name + ".b")) {
        reset();
    }
    void reset() { past.assign(static_cast<size_t>((k - 1) * d * in), 0.0); }
    Rows forward(const Rows& x, int stride = 1) {
        const int T = static_cast<int>(x.size()) / in;
        const size_t origin = past.size() / in - static_cast<size_t>((k - 1) * d);
        past.insert(past.end(), x.begin(), x.end());
        const int R = (T - 1) / stride + 1;
        Rows y(static_cast<size_t>(R * out));
        for (int r = 0; r < R; ++r)
            for (int o = 0; o < out; ++o) {
                double s = b[o];
                for (int j = 0; j < k; ++j) {
                    const double* row = &past[(origin + static_cast<size_t>(r * stride + j * d)) * in];
                    const float* w = W + (static_cast<size_t>(o) * k + j) * in;
                    for (int i = 0; i < in; ++i) s += w[i] * row[i];
                }
                y[static_cast<size_t>(r * out + o)] = s;
            }
        return y;
    }
};

// A transposed convolution of stride S = K / taps, phase by phase: output row t S + p, channel o,
// is b[o] (or 0) plus weight row p * out + o ([phase][out][tap][in]) times the taps most recent
// input rows up to row t, oldest first.
struct ConvTranspose {
    int in, out, taps, S;
    const float *W, *b;
    Rows past;

    ConvTranspose(const std::vector<float>& blob, const std::string& name, int in_, int out_, int K, bool bias)
        : in(in_), out(out_), taps(bias ? 2 : 4), S(K / taps), W(array(blob, name + ".W")),
          b(bias ? array(blob, name + ".b") : nullptr) {
        reset();
    }
    void reset() { past.assign(static_cast<size_t>((taps - 1) * in), 0.0); }
    Rows forward(const Rows& x) {
        const int T = static_cast<int>(x.size()) / in;
        const size_t origin = past.size() / in - static_cast<size_t>(taps - 1);
        past.insert(past.end(), x.begin(), x.end());
        Rows y(static_cast<size_t>(T * S * out));
        for (int t = 0; t < T; ++t)
            for (int p = 0; p < S; ++p)
                for (int o = 0; o < out; ++o) {
                    double s = b ? b[o] : 0.0;
                    for (int j = 0; j < taps; ++j) {
                        const double* row = &past[(origin + static_cast<size_t>(t + j)) * in];
                        const float* w = W + ((static_cast<size_t>(p) * out + o) * taps + j) * in;
                        for (int i = 0; i < in; ++i) s += w[i] * row[i];
                    }
                    y[static_cast<size_t>((t * S + p) * out + o)] = s;
                }
        return y;
    }
};

void leaky(Rows& x) {
    for (double& v : x) v = v >= 0 ? v : 0.2 * v;
}

void add(Rows& x, const Rows& y) {
    for (size_t i = 0; i < x.size(); ++i) x[i] += y[i];
}

float frac(float y) { return y - std::trunc(y); }

// Everything up to the last leaky ReLU: 16 frames and their pitch -> 960 rows of 64 values.
class VocoderFront {
public:
    explicit VocoderFront(const std::vector<float>& blob) : convPre_(blob, "convPre", 512, 100, 7) {
        const int kernels[3] = {40, 8, 1}, strides[3] = {20, 4, 1}, factors[3] = {3, 5, 4};
        for (int s = 0; s < 3; ++s) {
            const int C = 512 >> s, c = C / 2;
            const std::string p = "stage" + std::to_string(s);
            Stage stage{Conv(blob, p + ".noiseConv", c, 1, kernels[s]), strides[s],
                        ConvTranspose(blob, p + ".upsampler", C, c, 2 * factors[s], true), {}};
            for (int u = 0, d = 1; u < 4; ++u, d *= 3) {
                const std::string q = p + ".unit" + std::to_string(u);
                stage.units.push_back({Conv(blob, q + ".convA", c, c, 3, d), Conv(blob, q + ".convB", c, c, 3)});
            }
            stages_.push_back(std::move(stage));
        }
    }

    // The noise convolutions and the harmonic phases continue across a reset.
    void reset() {
        convPre_.reset();
        for (Stage& stage : stages_) {
            stage.upsampler.reset();
            for (Unit& unit : stage.units) {
                unit.a.reset();
                unit.b.reset();
            }
        }
    }

    Rows forward(const float* frames, const float* pitch) {
        const Rows source = harmonicSource(pitch);
        Rows x = convPre_.forward(Rows(frames, frames + 16 * 100));
        for (Stage& stage : stages_) {
            const Rows branch = stage.noise.forward(source, stage.noiseStride);
            leaky(x);
            x = stage.upsampler.forward(x);
            add(x, branch);
            for (Unit& unit : stage.units) {
                const Rows r = x;
                leaky(x);
                x = unit.a.forward(x);
                leaky(x);
                x = unit.b.forward(x);
                add(x, r);
            }
        }
        leaky(x);
        return x;
    }

private:
    struct Unit {
        Conv a, b;
    };
    struct Stage {
        Conv noise;
        int noiseStride;
        ConvTranspose upsampler;
        std::vector<Unit> units;
    };

    // Nine harmonics of the pitch (each row repeated 60 times), phases in cycles advanced in
    // single precision, terms and sums in double with the sum rounded after every harmonic.
    Rows harmonicSource(const float* pitch) {
        static constexpr float kWeight[9] = {0.00161210506f, -0.00010799928f, -0.000268058677f,
                                             -1.37140191f,   -0.000806968135f, -0.000111417241f,
                                             0.000235783111f, 1.0912652f,      -3.55862794e-05f};
        static constexpr float kBias = -0.0162510071f;
        Rows source(kRows);
        for (int n = 0; n < kRows; ++n) {
            const float f = pitch[n / 60];
            float acc = 0.f;
            for (int h = 1; h <= 9; ++h) {
                const float increment = f * static_cast<float>(h) / 24000.f;
                float& phase = phases_[static_cast<size_t>(h - 1)];
                phase = frac(phase + frac(increment));
                acc = static_cast<float>(acc + std::sin(6.2831852 * phase) * 0.1 * (f > 0 ? 1.0 : 0.0) * kWeight[h - 1]);
            }
            source[static_cast<size_t>(n)] = std::tanh(static_cast<double>(acc) + kBias);
        }
        return source;
    }

    Conv convPre_;
    std::vector<Stage> stages_;
    float phases_[9] = {};
};

enum class Reflection { OncePerStream, EveryChunk, Never };

// The rest: the start-of-stream reflection, the spectrum head and the inverse transform -> 3,840
// scaled samples before their conversion to integers.
class VocoderBack {
public:
    VocoderBack(const std::vector<float>& blob, Reflection reflection)
        : reflection_(reflection), convPost_(blob, "convPost", 18, 64, 7),
          inverse_(blob, "inverseTransform", 18, 1, 16, false) {}

    void reset() {
        started_ = false;
        convPost_.reset();
        inverse_.reset();
    }

    Rows forward(const Rows& x) {
        Rows post = x;
        const bool reflect = reflection_ == Reflection::EveryChunk || (reflection_ == Reflection::OncePerStream && !started_);
        if (reflect) {
            // Row 0 takes x row 1, rows 1 .. 959 take x rows 0 .. 958.
            std::copy(x.begin() + 64, x.begin() + 128, post.begin());
            std::copy(x.begin(), x.end() - 64, post.begin() + 64);
        }
        started_ = true;
        post = convPost_.forward(post);
        for (int t = 0; t < kRows; ++t) {
            double* row = &post[static_cast<size_t>(t * 18)];
            for (int j = 0; j < 9; ++j) {
                const double m = std::exp(row[j]), p = 3.1415926 * std::sin(row[9 + j]);
                row[j] = m * std::cos(p);
                row[9 + j] = m * std::sin(p);
            }
        }
        Rows samples = inverse_.forward(post);
        for (double& s : samples) s *= 87381.333;
        return samples;
    }

private:
    Reflection reflection_;
    bool started_ = false;
    Conv convPost_;
    ConvTranspose inverse_;
};

// The largest distance of the engine's samples from the reference's values.
double largestDistance(const std::vector<int16_t>& samples, const Rows& reference) {
    double largest = 0;
    for (size_t n = 0; n < samples.size(); ++n) largest = std::max(largest, std::fabs(samples[n] - reference[n]));
    return largest;
}

nn::Tensor filled(int rows, int cols, enginetest::detail::Rng& rng, float scale, float shift) {
    nn::Tensor t(1, 1, rows, cols);
    for (int i = 0; i < t.size; ++i) t.data[i] = shift + rng.uniform(scale);
    return t;
}

// The conversion to integers truncates, which puts every sample up to 1 from the reference's exact
// value. The engine's float arithmetic (sums of up to 3,584 products through some 30 layers; float
// exp, sin and cos in the spectrum head) moves the value itself by about 1e-7 of its size, a few
// thousandths of a unit even at full scale: 0.05 leaves room for a different summation order.
// A reflection misplaced by one chunk moves samples by tens of units.
constexpr double kTolerance = 1.05;

TEST(VocoderReference, WholeVocoderMatchesOverConsecutiveChunksWithOneReflectionPerStream) {
    std::vector<float> blob = enginetest::detail::generate(kKind, {.seed = 2});
    // Quieter than the generated weights make it, so that no sample saturates.
    float* inverseW = blob.data() + offsetOf(kKind, "inverseTransform.W");
    std::for_each(inverseW, inverseW + 18 * 16, [](float& w) { w *= 0.02f; });
    nn::WeightReader reader(blob.data(), static_cast<int64_t>(blob.size()), &nn::modelLayout(kKind));
    Vocoder vocoder(reader);
    VocoderFront front(blob);
    VocoderBack once(blob, Reflection::OncePerStream), every(blob, Reflection::EveryChunk), never(blob, Reflection::Never);

    // Three chunks, a reset, two more. Pitch glides per frame, with unvoiced frames in chunk 1.
    enginetest::detail::Rng rng(17);
    std::vector<int16_t> samples(Vocoder::kSamples);
    for (int chunk = 0; chunk < 5; ++chunk) {
        if (chunk == 3) {
            vocoder.reset();
            front.reset();
            for (VocoderBack* back : {&once, &every, &never}) back->reset();
        }
        const nn::Tensor frames = filled(16, 100, rng, 1.f, 0.f);
        nn::Tensor pitch = filled(16, 1, rng, 10.f, 100.f + 25.f * chunk);
        if (chunk == 1) pitch.data[5] = pitch.data[6] = pitch.data[12] = 0.f;

        ASSERT_EQ(vocoder.forward(frames, pitch, samples.data()), Vocoder::kSamples);
        const Rows x = front.forward(frames.data, pitch.data);
        const Rows expected = once.forward(x), reflectedAgain = every.forward(x), notReflected = never.forward(x);

        EXPECT_LE(largestDistance(samples, expected), kTolerance) << "chunk " << chunk;
        const bool streamStart = chunk == 0 || chunk == 3;
        EXPECT_GT(largestDistance(samples, streamStart ? notReflected : reflectedAgain), 20.0)
            << "chunk " << chunk << " does not show a misplaced reflection";
    }
}

}  // namespace vocoder_reference
