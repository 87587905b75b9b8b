/*
 * Dense, convolution and normalisation layers that work on tensors row by row. Constructors take
 * weights from a reader in a fixed sequence and allocate the work buffers, which the forward calls
 * then only reshape. Dense and convolution layers reduce to one product with a packed matrix; the
 * convolutions also carry their last input rows from call to call, so a sequence can arrive in
 * chunks until reset starts a new one. These layers write their own buffers in forward, so one
 * object serves one call at a time.
 */
#include "Layers.h"

#include "Blas.h"
#include "Kernels.h"
#include "Helpers.h"
#include "RowSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace nn {

namespace {

int32_t padded(int64_t count) { return static_cast<int32_t>(roundUp(count, 32)); }

// out[rows, n] = bias rows (or zero) + x[rows, k] * W[k][n]; then x takes out's values.
bool denseInPlace(Tensor& x, Tensor& scratch, const PackedMatrix& W, const float* b, int32_t k, int32_t n) {
    if (x.cols() != k) {
        std::printf("linear input width %d, expected %d\n", x.cols(), k);
        return false;
    }
    const int32_t rows = x.rows();
    // The product cannot write over the rows it is still reading, so it goes to scratch and is
    // copied back.
    if (!scratch.reshape(rows, n)) return false;
    multiply(x.data, rows, k, W, b, scratch.data, n);
    return x.copyFrom(scratch);
}

void activate(Tensor& x, Activation act) {
    if (act == Activation::Relu)
        relu(x);
    else if (act == Activation::Swish)
        swish(x);
}

}  // namespace

// ---- Linear

Linear::Linear(WeightReader& r, int32_t in_, int32_t out_, bool swish_, int32_t maxRows)
    : in(in_), out(out_), swishFlag(swish_) {
    W = r.takePacked(in, out, false);
    b = r.take(out);
    floatsUsed = padded(static_cast<int64_t>(in) * out) + padded(out);
    scratch = Tensor::withCapacity(maxRows * out, out);
}

void Linear::forward(Tensor& x) { denseInPlace(x, scratch, W, b, in, out); }

void Linear::forwardNoBias(Tensor& x) { denseInPlace(x, scratch, W, nullptr, in, out); }

// ---- Mlp

Activation activationFromFlag(int flag) {
    if (flag == 0) return Activation::Relu;
    if (flag == 1) return Activation::Swish;
    return Activation::None;
}

Mlp::Mlp(WeightReader& r, int32_t in_, int32_t out_, int flag, int32_t maxRows)
    : in(in_), out(out_), act(activationFromFlag(flag)) {
    W1 = r.takePacked(in, out, false);
    b1 = r.take(out);
    W2 = r.takePacked(out, out, false);
    b2 = r.take(out);
    W3 = r.takePacked(out, out, false);
    b3 = r.take(out);
    floatsUsed = padded(static_cast<int64_t>(in) * out) + 2 * padded(static_cast<int64_t>(out) * out) + 3 * padded(out);
    scratch = Tensor::withCapacity(maxRows * out, out);
}

// One scratch serves all three products, as each yields out columns. The last product gets no
// activation, and a failed step ends the chain.
void Mlp::forward(Tensor& x) {
    if (!denseInPlace(x, scratch, W1, b1, in, out)) return;
    activate(x, act);
    if (!denseInPlace(x, scratch, W2, b2, out, out)) return;
    activate(x, act);
    denseInPlace(x, scratch, W3, b3, out, out);
}

// ---- Convolutions

namespace {

// Fills window with [cache; act(x)] and moves the last cache rows of it into cache.
bool fillWindow(Tensor& window, Tensor& cache, const Tensor& x, float slope) {
    const int32_t history = cache.rows(), T = x.rows(), C = x.cols();
    if (!window.reshape(history + T, C)) return false;
    // The old history must be copied out before the cache is overwritten below. It was activated
    // when it came in, so the slope is applied to the new rows only.
    std::memcpy(window.data, cache.data, sizeof(float) * static_cast<size_t>(cache.size));
    forRowRanges(T, C, [&](int32_t begin, int32_t end) {
        leakyRelu(x.row(begin), window.row(history + begin), static_cast<int64_t>(end - begin) * C, slope);
    });
    // The window has history + T rows, so its last history rows start at row T. This also holds
    // for short chunks: with history 4 and T = 1, rows 1 to 4 are three old rows and the new one.
    std::memcpy(cache.data, window.row(T), sizeof(float) * static_cast<size_t>(cache.size));
    return true;
}

}  // namespace

Conv1d::Conv1d(WeightReader& r, int32_t out_, int32_t in_, int32_t k_, int32_t d_, int32_t maxOutRows)
    : out(out_), in(in_), k(k_), dilation(d_) {
    W = r.takePacked(k * in, out, true);
    b = r.take(out);
    floatsUsed = padded(static_cast<int64_t>(out) * k * in) + padded(out);
    const int32_t history = (k - 1) * dilation;
    cache = Tensor(1, 1, history, in);
    // R output rows consume at most R * stride input rows, so this room suffices for maxOutRows as
    // long as stride does not exceed k.
    window = Tensor::withCapacity((history + maxOutRows * k) * in, in);
    if (dilation > 1) columns = Tensor::withCapacity(maxOutRows * k * in, k * in);
}

void Conv1d::forward(const Tensor& x, Tensor& y, int32_t stride, float inputSlope) {
    const int32_t T = x.rows();
    if (x.cols() != in || stride < 1 || T < 1) {
        std::printf("conv input [%d,%d], expected width %d\n", T, x.cols(), in);
        return;
    }
    // Output row r ends on input row r * stride and sees nothing later. T = 5 with stride 2 gives
    // 3 rows, ending on inputs 0, 2 and 4. The next chunk starts again at its own row 0, so the
    // spacing carries on evenly only when T is a multiple of stride.
    const int32_t R = (T - 1) / stride + 1;
    if (static_cast<int64_t>(R) * out > y.capacity) {
        std::printf("resize overflow [%d,%d]\n", y.capacity, R * out);
        return;
    }
    // The columns are checked first and fillWindow last, as it moves the cache on: a call refused
    // here or above leaves the history as it was.
    if ((dilation > 1 && !columns.reshape(R, k * in)) || !fillWindow(window, cache, x, inputSlope)) return;
    // Without dilation the k input rows of an output row are adjacent in the window, so the window
    // itself serves as A. Its rows overlap whenever stride < k.
    const float* A = window.data;
    int32_t lda = stride * in;
    if (dilation > 1) {
        // Output rows [begin, end) gather window rows from begin*stride on, no padding needed.
        const int32_t span = (k - 1) * dilation + 1;
        // With k = 3, dilation 2 and stride 1, span is 5, and output rows 4 to 7 read 3 + 5 = 8
        // window rows from row 4 on.
        forRowRanges(R, static_cast<int64_t>(k) * in, [&](int32_t begin, int32_t end) {
            im2col(window.row(begin * stride), nullptr, (end - begin - 1) * stride + span, in, k, stride, dilation, 0,
                   0, columns.row(begin));
        });
        A = columns.data;
        lda = k * in;
    }
    y.reshape(R, out);
    multiply(A, R, lda, W, b, y.data, out);
}

void Conv1d::reset() { cache.zero(); }

ConvTranspose1d::ConvTranspose1d(WeightReader& r, int32_t in_, int32_t out_, int32_t K_, int32_t groups_,
                                 bool noBias_, int32_t maxInRows)
    : in(in_), out(out_), K(K_), groups(groups_), noBias(noBias_) {
    // Each input row yields S output rows, and each output row depends on taps input rows. K = 16
    // gives S = 8 with a bias and S = 4 without.
    taps = noBias ? 4 : 2;
    S = K / taps;
    W = r.takePacked(taps * in, S * out, true);
    floatsUsed = padded(static_cast<int64_t>(in) * K * out);
    if (!noBias) {
        b = r.take(out);
        floatsUsed += padded(out);
        // A product row holds S output rows end to end, so the bias is repeated once for each of
        // them.
        for (int32_t phase = 0; phase < S; ++phase) phaseBias.insert(phaseBias.end(), b, b + out);
    }
    cache = Tensor(1, 1, taps - 1, in);
    window = Tensor::withCapacity((taps - 1 + maxInRows) * in, in);
}

// Input row t and the taps-1 before it, oldest first, are row t of the window read taps*in wide.
void ConvTranspose1d::forward(Tensor& x, float inputSlope) {
    const int32_t T = x.rows();
    if (x.cols() != in || T < 1) {
        std::printf("transposed conv input [%d,%d], expected width %d\n", T, x.cols(), in);
        return;
    }
    if (static_cast<int64_t>(T) * S * out > x.capacity) {
        std::printf("resize overflow [%d,%d]\n", x.capacity, T * S * out);
        return;
    }
    // The input now lives on in the window, which lets the longer output overwrite x: T = 10 and S
    // = 4 turn 10 rows into 40.
    if (!fillWindow(window, cache, x, inputSlope)) return;
    x.reshape(T * S, out);
    multiply(window.data, T, in, W, noBias ? nullptr : phaseBias.data(), x.data, S * out);
}

void ConvTranspose1d::reset() { cache.zero(); }

// ---- LayerNorm

// Sums run in index order per row; eight rows at a time keep eight independent sums in flight
// (a last, smaller group repeats its last row in the spare places).
void layerNormRows(float* x, int32_t rows, int32_t d, float eps, const float* gamma, const float* beta) {
    constexpr int32_t kGroup = 8;
    for (int32_t r0 = 0; r0 < rows; r0 += kGroup) {
        const int32_t n = std::min(kGroup, rows - r0);
        const float* v[kGroup];
        // With 3 rows left, places 3 to 7 all point at row 2. Their sums are computed but dropped,
        // as only the first n rows are written.
        for (int32_t r = 0; r < kGroup; ++r) v[r] = x + static_cast<int64_t>(r0 + std::min(r, n - 1)) * d;
        float mean[kGroup] = {}, var[kGroup] = {};
        for (int32_t i = 0; i < d; ++i)
            #pragma GCC unroll 8
            for (int32_t r = 0; r < kGroup; ++r) mean[r] += v[r][i];
        for (int32_t r = 0; r < kGroup; ++r) mean[r] /= static_cast<float>(d);
        for (int32_t i = 0; i < d; ++i)
            #pragma GCC unroll 8
            for (int32_t r = 0; r < kGroup; ++r) {
                const float e = v[r][i] - mean[r];
                var[r] += e * e;
            }
        for (int32_t r = 0; r < n; ++r) {
            // The variance divides by d, not d - 1, and a positive eps keeps a row of equal values
            // from dividing by zero.
            const float inv = 1.0f / std::sqrt(var[r] / static_cast<float>(d) + eps);
            float* row = x + static_cast<int64_t>(r0 + r) * d;
            for (int32_t i = 0; i < d; ++i) row[i] = (row[i] - mean[r]) * inv * gamma[i] + beta[i];
        }
    }
}

LayerNorm::LayerNorm(WeightReader& r, int32_t d_, float eps_) : d(d_), eps(eps_) {
    gamma = r.take(d);
    beta = r.take(d);
    floatsUsed = 2 * padded(d);
}

LayerNorm::LayerNorm(const float* g, const float* b, int32_t d_, float eps_)
    : d(d_), floatsUsed(2 * padded(d_)), eps(eps_), gamma(g), beta(b) {}

void LayerNorm::forward(Tensor& x) const {
    if (x.cols() != d) return;
    layerNormRows(x.data, x.rows(), d, eps, gamma, beta);
}

// ---- AdaptiveLayerNorm

AdaptiveLayerNorm::AdaptiveLayerNorm(WeightReader& r, int32_t d_, float eps_) : d(d_), eps(eps_) {
    W = r.take(2 * static_cast<int64_t>(d) * d);
    b = r.take(2 * d);
    floatsUsed = padded(2 * static_cast<int64_t>(d) * d) + padded(2 * d);
    gammaBeta = Tensor(1, 1, 1, 2 * d);
    // Until condition is called, the scales and shifts are the bare bias, the same as for an
    // all-zero style.
    std::memcpy(gammaBeta.data, b, sizeof(float) * 2 * static_cast<std::size_t>(d));
}

AdaptiveLayerNorm::AdaptiveLayerNorm(const float* W_, const float* b_, int32_t d_, float eps_)
    : d(d_), eps(eps_), W(W_), b(b_) {
    floatsUsed = padded(2 * static_cast<int64_t>(d) * d) + padded(2 * d);
    gammaBeta = Tensor(1, 1, 1, 2 * d);
    std::memcpy(gammaBeta.data, b, sizeof(float) * 2 * static_cast<std::size_t>(d));
}

void AdaptiveLayerNorm::condition(const float* style) {
    // gemv adds W * style to what gammaBeta holds, so the bias is put back first; otherwise
    // successive styles would pile up. The result stays in force for forward until the next call.
    std::memcpy(gammaBeta.data, b, sizeof(float) * 2 * static_cast<std::size_t>(d));
    gemv(false, 2 * d, d, 1.0f, W, d, style, 1.0f, gammaBeta.data);
}

void AdaptiveLayerNorm::forward(Tensor& x) const {
    if (x.cols() != d) return;
    // The first d values are the scales, the next d the shifts.
    layerNormRows(x.data, x.rows(), d, eps, gammaBeta.data, gammaBeta.data + d);
}

}  // namespace nn
