// The engine's activations and products on arbitrary float bit patterns. A whole voice is too big
// to mutate, so each input drives one small layer or primitive. Byte 0 picks the operation, bytes
// 1-3 its shape and options, and the rest are floats: first the weights in the order the layer
// takes them (each array padded as in a model file), then the input rows. Floats the input does
// not reach are a fixed moderate pattern, so a short input still runs the whole layer.
// Properties: every operation agrees with a plain reference computed here in double (to the
// rounding its float arithmetic allows); a product agrees with it on every kernel path, the plain
// and SSE2 paths (which round each product) bit for bit, and so do the two fused paths; every
// layer gives the same bits on the paths that round alike.
#include "Conformer.h"
#include "Helpers.h"
#include "Kernels.h"
#include "Layers.h"
#include "Tensor.h"
#include "WeightReader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

using namespace nn;

namespace {

class Floats {
public:
    Floats(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    float next() {
        float v;
        if (at_ + 4 <= size_) {
            std::memcpy(&v, data_ + at_, 4);
            at_ += 4;
        } else {
            v = static_cast<float>(static_cast<int>(filled_++ * 37 % 17) - 8) / 16.0f;  // [-0.5, 0.5]
        }
        return v;
    }
    std::vector<float> take(int64_t n) {
        std::vector<float> v(static_cast<size_t>(n));
        for (float& x : v) x = next();
        return v;
    }
    // Arrays of the given sizes, each padded to 32 floats as in a model file.
    std::vector<float> blob(std::initializer_list<int64_t> counts) {
        std::vector<float> b;
        for (int64_t n : counts) {
            for (int64_t i = 0; i < n; ++i) b.push_back(next());
            b.resize(static_cast<size_t>(roundUp(static_cast<int64_t>(b.size()), 32)), 0.0f);
        }
        return b;
    }
    Tensor rows(int32_t rows, int32_t cols, int32_t capacity = 0) {
        Tensor t = Tensor::withCapacity(capacity > 0 ? capacity : rows * cols, cols);
        t.reshape(rows, cols);
        for (int32_t i = 0; i < t.size; ++i) t.data[i] = next();
        return t;
    }
    // Whole floats of the input left.
    int64_t left() const { return static_cast<int64_t>((size_ - at_) / 4); }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
    uint32_t filled_ = 0;
};

WeightReader readerOf(const std::vector<float>& blob) {
    return WeightReader(blob.data(), static_cast<int64_t>(blob.size()));
}

void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

constexpr double kUnit = 0x1p-24;  // a float's unit roundoff

bool sameFloat(float a, float b) {
    return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
bool sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameFloat);
}
bool allFiniteIn(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}
// |got - want| within `bound` (a NaN never is).
bool near(float got, double want, double bound) { return std::fabs(double(got) - want) <= bound; }

// bias + sum of a[k] * b[k] in double, and the sum of the terms' magnitudes, which bounds the
// error of any float evaluation in k order: (terms + 1) roundings of at most one unit each, fused
// or not, plus what underflow loses.
struct DotReference {
    double value = 0, magnitude = 0;
    int terms = 0;
    void add(double a, double b) { value += a * b, magnitude += std::fabs(a * b), ++terms; }
    // Whether float arithmetic stays clear of overflow, so that the bound holds.
    bool bounded() const { return std::isfinite(magnitude) && magnitude <= 0x1p126; }
    double bound() const { return 1.01 * (terms + 2) * kUnit * magnitude + (terms + 2) * 0x1p-149; }
    void check(float got, const char* property) const {
        if (bounded()) require(near(got, value, bound()), property);
    }
};

// The activations over every float of the input, each against its plain reference.
void elementWise(Floats& in, uint8_t option) {
    const int64_t n = std::min<int64_t>(in.left(), 4096);
    const std::vector<float> x = in.take(n);
    std::vector<float> y(x), z(x.size());
    for (float v : x) {
        const float e = exponential(v);
        const double want = std::exp(double(v));
        if (std::isnan(v))
            require(std::isnan(e), "e^NaN is NaN");
        else if (want < 0x1p-125)
            require(e >= 0.0f && e <= 0x1p-124f, "e^x below 2^-125 is about zero");
        else if (want > 0x1.000002p128)
            require(std::isinf(e), "e^x beyond the float range is infinite");
        else if (want < 0x1.fffffcp127)
            require(near(e, want, std::ldexp(1.0, std::ilogb(want) - 23)), "e^x to one unit in the last place");
    }
    relu(y.data(), n);
    for (int64_t i = 0; i < n; ++i) require(sameFloat(y[i], x[i] > 0.0f ? x[i] : 0.0f), "relu is max(x, 0)");
    y = x;
    swish(y.data(), n);
    for (int64_t i = 0; i < n; ++i) {
        const double want = x[i] / (1.0 + std::exp(-double(x[i])));
        if (std::isfinite(x[i]))
            // Where e^-x is beyond the float range the result is zero; x * e^x is below 2^-121 there.
            require(near(y[i], want, 4 * kUnit * std::fabs(want) + 0x1p-120), "swish is x * sigmoid(x)");
        else
            require(!std::isnan(x[i]) || std::isnan(y[i]), "swish keeps a NaN");
    }
    const float slope = static_cast<float>(option) / 255.0f;
    leakyRelu(x.data(), z.data(), n, slope);
    for (int64_t i = 0; i < n; ++i)
        if (std::isfinite(x[i]))
            require(sameFloat(z[i], x[i] > 0.0f ? x[i] : x[i] * slope), "leaky relu scales what is below zero");
        else
            require(std::isnan(x[i]) == std::isnan(z[i]), "leaky relu keeps a NaN");
    // y[i] = x[n-1-i]: the gate of each value is another value.
    y.assign(x.rbegin(), x.rend());
    gatedLinear(x.data(), y.data(), z.data(), n);
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        const double want = x[i] / (1.0 + std::exp(-double(y[i])));
        // The sigmoid itself may be cut to zero where it falls below the float range.
        require(near(z[i], want, 4 * kUnit * std::fabs(want) + std::fabs(x[i]) * 0x1p-124 + 0x1p-140),
                "a gated unit is a * sigmoid(g)");
    }
    z = y;
    addTo(z.data(), x.data(), n);
    for (int64_t i = 0; i < n; ++i) require(sameFloat(z[i], y[i] + x[i]), "addTo adds");
    require(allFinite(x.data(), n) == allFiniteIn(x), "allFinite finds every NaN and infinity");
    if (!allFiniteIn(x)) return;

    // Softmax over the first n - cut values, zeros after them; log-softmax over all.
    const int32_t count = static_cast<int32_t>(n - (n > 0 ? option % (n + 1) : 0));
    const double top = count > 0 ? *std::max_element(x.begin(), x.begin() + count) : 0.0;
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += std::exp(x[i] - top);
    y = x;
    softmax(y.data(), count, static_cast<int32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        if (i >= count) {
            require(y[i] == 0.0f, "softmax clears what it does not cover");
            continue;
        }
        const double want = std::exp(x[i] - top) / sum;
        require(near(y[i], want, (2 * (count + 2) + 2 * std::fabs(x[i] - top)) * kUnit * want + 0x1p-140),
                "softmax is e^x over the sum");
    }
    if (n == 0) return;
    const double all = *std::max_element(x.begin(), x.end());
    double total = 0;
    for (float v : x) total += std::exp(v - all);
    const double logSum = std::log(total) + all;
    y = x;
    logSoftmax(y.data(), static_cast<int32_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const double want = x[i] - logSum;
        if (!(std::fabs(want) < 0x1p127)) continue;  // beyond the float range
        const double bound = kUnit * (3 * (n + 2) + 2 * std::log(total) + 2 * std::fabs(logSum) + 2 * std::fabs(want));
        require(near(y[i], want, bound), "log-softmax is x minus the log of the sum");
    }
}

// One product on every kernel path this processor has, each against the plain reference; paths
// that round alike give the same bits.
void product(Floats& in, uint8_t a, uint8_t b, uint8_t c) {
    const int32_t M = 1 + a % 13, K = 1 + b % 97, N = 1 + c % 81;
    const bool transposed = a & 0x80, withBias = b & 0x80;
    const std::vector<float> A = in.take(static_cast<int64_t>(M) * K), B = in.take(static_cast<int64_t>(K) * N),
                             bias = in.take(N);
    const PackedMatrix packed = PackedMatrix::pack(B.data(), K, N, transposed);
    std::vector<float> results[4];
    for (KernelPath path : {KernelPath::Plain, KernelPath::Sse2, KernelPath::Avx2, KernelPath::Avx512}) {
        if (!kernelPathSupported(path)) continue;
        std::vector<float>& C = results[static_cast<int>(path)];
        C.assign(static_cast<size_t>(M) * N, std::nanf(""));
        multiplyOn(path, A.data(), M, K, packed, 0, packed.panels(), withBias ? bias.data() : nullptr, C.data(), N);
        for (int32_t i = 0; i < M; ++i)
            for (int32_t j = 0; j < N; ++j) {
                DotReference dot;
                if (withBias) dot.add(bias[j], 1.0);
                for (int32_t k = 0; k < K; ++k)
                    dot.add(A[static_cast<size_t>(i) * K + k], B[transposed ? static_cast<size_t>(j) * K + k
                                                                            : static_cast<size_t>(k) * N + j]);
                dot.check(C[static_cast<size_t>(i) * N + j], "a product is bias + A * B");
            }
    }
    require(results[1].empty() || sameFloats(results[1], results[0]), "SSE2 gives the plain path's bits");
    require(results[3].empty() || results[2].empty() || sameFloats(results[3], results[2]),
            "AVX-512 gives the AVX2 path's bits");
}

constexpr int32_t kWidth = 16, kHeads = 2, kHeadWidth = 8, kFfWidth = 32;

const PositionalTable& table() {
    static const PositionalTable t = PositionalTable::exponential(kWidth, 400);
    return t;
}

std::vector<float> valuesOf(const Tensor& x) { return std::vector<float>(x.data, x.data + x.size); }
std::vector<float> leaky(const float* x, int64_t n, float slope) {
    std::vector<float> y(x, x + n);
    for (float& v : y) v = std::max(v, v * slope);
    return y;
}

std::vector<float> feedForward(Floats& in, uint8_t rows) {
    const auto blob = in.blob({kWidth * kFfWidth, kFfWidth, kFfWidth * kWidth, kWidth});
    WeightReader r = readerOf(blob);
    FeedForward ff(r, kWidth, kFfWidth);
    Tensor x = in.rows(1 + rows % 16, kWidth);
    ff.forward(x);
    ff.forward(x);  // as the block's two feed-forward modules meet what the first one made
    return valuesOf(x);
}

std::vector<float> attention(Floats& in, uint8_t calls, uint8_t rows) {
    const int64_t dd = kWidth * kWidth;
    const auto blob = in.blob({dd, kWidth, dd, kWidth, dd, kWidth, dd, kWidth, dd, kWidth, kWidth});
    WeightReader r = readerOf(blob);
    RelPositionAttention attention(r, table(), kHeads, kHeadWidth, kWidth, 4);
    Tensor x = in.rows(1 + rows % 4, kWidth, 4 * kWidth);
    for (int call = 0; call <= calls % 24; ++call) attention.forward(x);  // the history fills and slides
    return valuesOf(x);
}

std::vector<float> convModule(Floats& in, uint8_t rows, uint8_t option) {
    const int64_t d = kWidth;
    const auto blob = in.blob({2 * d * d, 2 * d, d * kDepthwiseTaps, d, d * d, d, d, d});
    WeightReader r = readerOf(blob);
    ConvModule conv(r, kWidth, option & 1);
    Tensor x = in.rows(1 + rows % 16, kWidth);
    conv.forward(x);
    conv.forward(x);
    return valuesOf(x);
}

// The Mlp, and a Linear against its reference.
std::vector<float> mlpAndLinear(Floats& in, uint8_t rows, uint8_t option) {
    constexpr int32_t inWidth = 8;
    const auto blob = in.blob({inWidth * kWidth, kWidth, kWidth * kWidth, kWidth, kWidth * kWidth, kWidth,
                               inWidth * kWidth, kWidth});
    WeightReader r = readerOf(blob);
    Mlp mlp(r, inWidth, kWidth, option % 3);
    const int64_t linearAt = r.position();
    Linear linear(r, inWidth, kWidth);
    const float* W = blob.data() + linearAt;
    const float* b = W + roundUp(inWidth * kWidth, 32);
    const int32_t T = 1 + rows % 16;
    Tensor x = in.rows(T, inWidth, T * kWidth);
    Tensor y = Tensor::withCapacity(T * kWidth, inWidth);
    y.reshape(T, inWidth);
    std::memcpy(y.data, x.data, sizeof(float) * static_cast<size_t>(x.size));
    const std::vector<float> input = valuesOf(y);
    mlp.forward(x);
    const bool withBias = !(option & 2);
    withBias ? linear.forward(y) : linear.forwardNoBias(y);
    for (int32_t t = 0; t < T; ++t)
        for (int32_t o = 0; o < kWidth; ++o) {
            DotReference dot;
            if (withBias) dot.add(b[o], 1.0);
            for (int32_t i = 0; i < inWidth; ++i) dot.add(input[t * inWidth + i], W[i * kWidth + o]);
            dot.check(y.row(t)[o], "a linear layer is x W + b");
        }
    std::vector<float> out = valuesOf(x);
    out.insert(out.end(), y.data, y.data + y.size);
    return out;
}

// Per row: (x - mean) / sqrt(var + eps) * gamma + beta, in double; the float evaluation's error
// grows with what rounding does to the mean and the variance, to first order (rows whose variance
// rounding could swamp are left out).
void checkNorm(const std::vector<float>& input, const Tensor& x, const float* gamma, const float* beta, float eps) {
    const int32_t d = x.cols();
    for (int32_t r = 0; r < x.rows(); ++r) {
        const float* row = input.data() + static_cast<size_t>(r) * d;
        double mean = 0, var = 0, largest = 0;
        for (int32_t i = 0; i < d; ++i) mean += row[i], largest = std::max(largest, std::fabs(double(row[i])));
        mean /= d;
        for (int32_t i = 0; i < d; ++i) var += (row[i] - mean) * (row[i] - mean);
        var /= d;
        const double shift = (d + 2) * (kUnit * largest + 0x1p-149);       // of x - mean
        const double spread = 8 * (d + 2) * kUnit * largest * largest;     // of the variance
        const double inv = 1 / std::sqrt(var + eps), invError = 0.5 * inv * inv * inv * spread + 4 * kUnit * inv;
        if (!std::isfinite(mean) || !std::isfinite(spread) || largest > 0x1p60 || spread > 0.25 * (var + eps)) continue;
        for (int32_t i = 0; i < d; ++i) {
            const double scaled = (row[i] - mean) * inv, want = scaled * gamma[i] + beta[i];
            const double size = std::fabs(want) + std::fabs(scaled * gamma[i]) + std::fabs(beta[i]);
            if (!(size <= 0x1p126)) continue;  // beyond the float range
            const double bound = 1.5 * std::fabs(gamma[i]) * (shift * inv + 2 * largest * invError) +
                                 4 * kUnit * size + 0x1p-140;
            require(near(x.row(r)[i], want, bound), "a layer norm normalises each row");
        }
    }
}

std::vector<float> norms(Floats& in, uint8_t rows) {
    const int64_t d = kWidth;
    const auto blob = in.blob({d, d, 2 * d * d, 2 * d});
    WeightReader r = readerOf(blob);
    LayerNorm plain(r, kWidth, 1e-5f);
    AdaptiveLayerNorm adaptive(r, kWidth, 1e-12f);
    const std::vector<float> style = in.take(kWidth);
    Tensor x = in.rows(1 + rows % 16, kWidth);
    if (!allFiniteIn(blob) || !allFiniteIn(style) || !allFinite(x.data, x.size)) {
        plain.forward(x), adaptive.forward(x), adaptive.condition(style.data()), adaptive.forward(x);
        return valuesOf(x);
    }
    std::vector<float> before = valuesOf(x);
    plain.forward(x);
    checkNorm(before, x, plain.gamma, plain.beta, 1e-5f);
    adaptive.forward(x);
    adaptive.condition(style.data());
    for (int32_t j = 0; j < 2 * kWidth; ++j) {
        DotReference dot;
        dot.add(adaptive.b[j], 1.0);
        for (int32_t i = 0; i < kWidth; ++i) dot.add(adaptive.W[j * kWidth + i], style[i]);
        dot.check(adaptive.gammaBeta.data[j], "a style gives gamma and beta as W s + b");
    }
    before = valuesOf(x);
    adaptive.forward(x);
    checkNorm(before, x, adaptive.gammaBeta.data, adaptive.gammaBeta.data + kWidth, 1e-12f);
    return valuesOf(x);
}

// A causal convolution of two calls (the second continues from the first's cache), against the
// convolution written out: output row r, channel o is b[o] + sum over taps j and channels c of
// W[o][j][c] * window[r * stride + j * dilation][c], window = [last inputs; leaky(x)].
std::vector<float> conv1d(Floats& in, uint8_t a, uint8_t b, uint8_t c) {
    constexpr int32_t out = 8, channels = 4, maxOut = 64;
    const int32_t k = 1 + a % 7, dilation = 1 + b % 3, stride = 1 + c % k, T = 1 + c / 8 % 32;
    const auto blob = in.blob({static_cast<int64_t>(out) * k * channels, out});
    WeightReader r = readerOf(blob);
    Conv1d conv(r, out, channels, k, dilation, maxOut);
    const float* W = blob.data();
    const float* bias = W + roundUp(out * k * channels, 32);
    const float slope = static_cast<float>(b >> 2) / 63.0f;  // [0, 1]
    Tensor x = in.rows(T, channels, maxOut * out + T * channels);
    Tensor y = Tensor::withCapacity(maxOut * out, out);
    const int32_t history = (k - 1) * dilation, R = (T - 1) / stride + 1;
    std::vector<float> window(static_cast<size_t>(history) * channels, 0.0f), results;
    for (int call = 0; call < 2; ++call) {
        const std::vector<float> rows = leaky(x.data, x.size, slope);
        window.insert(window.end(), rows.begin(), rows.end());
        call == 0 ? conv.forward(x, y, stride, slope) : conv.forward(x, stride, slope);
        const Tensor& output = call == 0 ? y : x;
        for (int32_t row = 0; row < R; ++row)
            for (int32_t o = 0; o < out; ++o) {
                DotReference dot;
                dot.add(bias[o], 1.0);
                for (int32_t j = 0; j < k; ++j)
                    for (int32_t ch = 0; ch < channels; ++ch)
                        dot.add(W[(o * k + j) * channels + ch],
                                window[static_cast<size_t>(row * stride + j * dilation) * channels + ch]);
                dot.check(output.row(row)[o], "a convolution sums its taps");
            }
        window.erase(window.begin(), window.end() - static_cast<int64_t>(history) * channels);
        results.insert(results.end(), output.data, output.data + output.size);
    }
    return results;
}

// A transposed convolution against its phases written out: output row t * S + p, channel o is
// bias[o] + sum over taps j and channels c of W[p][o][j][c] * window[t + j][c].
std::vector<float> convTranspose1d(Floats& in, uint8_t a, uint8_t rows) {
    constexpr int32_t channels = 4, out = 8;
    const bool noBias = a & 1;
    const int32_t K = noBias ? 16 : 2 * (1 + a / 2 % 5), taps = noBias ? 4 : 2;
    std::vector<float> blob = noBias ? in.blob({channels * K * out}) : in.blob({channels * K * out, out});
    WeightReader r = readerOf(blob);
    ConvTranspose1d up(r, channels, out, K, 1, noBias, 16);
    const float* W = blob.data();
    const float* bias = noBias ? nullptr : W + roundUp(channels * K * out, 32);
    const int32_t T = 1 + rows % 16, S = K / taps;
    Tensor x = in.rows(T, channels, T * S * out);
    const float slope = static_cast<float>(a >> 4) / 15.0f;
    std::vector<float> window(static_cast<size_t>(taps - 1) * channels, 0.0f);
    const std::vector<float> activated = leaky(x.data, x.size, slope);
    window.insert(window.end(), activated.begin(), activated.end());
    up.forward(x, slope);
    for (int32_t t = 0; t < T; ++t)
        for (int32_t p = 0; p < S; ++p)
            for (int32_t o = 0; o < out; ++o) {
                DotReference dot;
                if (bias) dot.add(bias[o], 1.0);
                for (int32_t j = 0; j < taps; ++j)
                    for (int32_t ch = 0; ch < channels; ++ch)
                        dot.add(W[((p * out + o) * taps + j) * channels + ch],
                                window[static_cast<size_t>(t + j) * channels + ch]);
                dot.check(x.row(t * S + p)[o], "a transposed convolution sums its phase's taps");
            }
    return valuesOf(x);
}

template <class Block>
std::vector<float> block(Floats& in, uint8_t rows) {
    const int64_t d = kWidth, h = kFfWidth, dd = d * d;
    const bool adaptive = std::is_same_v<Block, SpeakerConformerBlock>;
    const int64_t norm = adaptive ? 2 * dd : d, normB = adaptive ? 2 * d : d;
    const auto blob = in.blob({dd, d, dd, d, dd, d, dd, d, dd, d, d,  // attention
                               d * h, h, h * d, d, d * h, h, h * d, d,  // feed-forward modules
                               2 * dd, 2 * d, d * kDepthwiseTaps, d, dd, d, d, d,  // convolution module
                               norm, normB, norm, normB, norm, normB, norm, normB, norm, normB});
    WeightReader r = readerOf(blob);
    Block b(r, table(), kHeads, kHeadWidth, kWidth, kFfWidth, true, 4);
    const std::vector<float> style = in.take(kWidth);
    b.condition(style.data());
    Tensor x = in.rows(1 + rows % 4, kWidth, 4 * kWidth);
    b.forward(x);
    b.forward(x);
    return valuesOf(x);
}

std::vector<float> layer(const uint8_t* h, Floats& in) {
    switch (h[0] % 11) {
    case 2: return feedForward(in, h[2]);
    case 3: return attention(in, h[2], h[3]);
    case 4: return convModule(in, h[2], h[3]);
    case 5: return mlpAndLinear(in, h[2], h[3]);
    case 6: return norms(in, h[2]);
    case 7: return conv1d(in, h[1], h[2], h[3]);
    case 8: return convTranspose1d(in, h[2], h[3]);
    case 9: return block<ConformerBlock>(in, h[2]);
    default: return block<SpeakerConformerBlock>(in, h[2]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t h[4] = {};
    const size_t header = std::min<size_t>(size, 4);
    std::memcpy(h, data, header);
    auto floats = [&] { return Floats(data + header, size - header); };
    if (h[0] % 11 < 2) {
        Floats in = floats();
        h[0] % 11 == 0 ? elementWise(in, h[1]) : product(in, h[1], h[2], h[3]);
        return 0;
    }
    // A layer on every path: those that round alike give the same bits.
    std::vector<float> results[4];
    for (KernelPath path : {KernelPath::Plain, KernelPath::Sse2, KernelPath::Avx2, KernelPath::Avx512}) {
        if (!setKernelPath(path)) continue;
        Floats in = floats();
        results[static_cast<int>(path)] = layer(h, in);
    }
    setKernelPath(bestKernelPath());
    require(results[1].empty() || sameFloats(results[1], results[0]), "a layer on SSE2 gives the plain path's bits");
    require(results[3].empty() || results[2].empty() || sameFloats(results[3], results[2]),
            "a layer on AVX-512 gives the AVX2 path's bits");
    return 0;
}
