#include "Conformer.h"

#include "Blas.h"
#include "Helpers.h"
#include "Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace nn {

namespace {

int32_t padded(int64_t count) { return static_cast<int32_t>(roundUp(count, 32)); }

PositionalTable makeTable(int32_t d, int32_t rows, bool powerForm) {
    PositionalTable t;
    t.rows = rows;
    t.d = d;
    t.table = Tensor(1, 1, rows, d);
    for (int32_t i = 0; i < d / 2; ++i) {
        const double e = 2.0 * i / d;
        const float w = powerForm ? static_cast<float>(1.0 / std::pow(10000.0, e))
                                  : static_cast<float>(std::exp(-2.0 * i * 9.21034049987793 / d));
        for (int32_t p = 0; p < rows; ++p) {
            const float arg = static_cast<float>(p) * w;
            float* row = t.table.data + static_cast<int64_t>(p) * d;
            row[2 * i] = static_cast<float>(std::sin(static_cast<double>(arg)));
            row[2 * i + 1] = static_cast<float>(std::cos(static_cast<double>(arg)));
        }
    }
    return t;
}

void addScaled(Tensor& x, const Tensor& r, float scale) {
    for (int32_t i = 0; i < x.size; ++i) x.data[i] += scale * r.data[i];
}

}  // namespace

PositionalTable PositionalTable::power(int32_t d, int32_t rows) { return makeTable(d, rows, true); }
PositionalTable PositionalTable::exponential(int32_t d, int32_t rows) { return makeTable(d, rows, false); }

// ---- RelPositionAttention

RelPositionAttention::RelPositionAttention(WeightReader& r, const PositionalTable& table, int32_t H,
                                           int32_t dk, int32_t d, int32_t maxRows_)
    : heads(H), headWidth(dk), width(d), maxRows(maxRows_ > 0 ? maxRows_ : (d == 256 ? 4 : 16)) {
    const int64_t dd = static_cast<int64_t>(d) * d;
    Wq = r.takePacked(d, d, false);
    bq = r.take(d);
    Wk = r.takePacked(d, d, false);
    bk = r.take(d);
    Wv = r.takePacked(d, d, false);
    bv = r.take(d);
    Wo = r.takePacked(d, d, false);
    bo = r.take(d);
    Wpos = r.take(dd);
    posBiasU = r.take(d);
    posBiasV = r.take(d);
    floatsUsed = 5 * padded(dd) + 6 * padded(d);

    const int32_t projRows = std::min(std::max(kPositionRows, 22 * maxRows), table.rows);
    positionProjection = Tensor(1, 1, projRows, d);
    if (table.d == d)
        gemm(false, false, projRows, d, d, 1.0f, table.table.data, d, Wpos, d, 0.0f, positionProjection.data, d);

    const int32_t cacheFrames = (kHistoryChunks + 1) * maxRows;
    keyCache = Tensor::withCapacity(cacheFrames * d, dk);
    valueCache = Tensor::withCapacity(cacheFrames * d, dk);
    scores = Tensor::withCapacity(H * cacheFrames * maxRows, cacheFrames);
    scoresPos = Tensor::withCapacity(H * cacheFrames * maxRows, cacheFrames);
    for (Tensor* t : {&q, &k, &v, &qU, &qV, &context}) *t = Tensor::withCapacity(maxRows * d, d);
    reset();
}

void RelPositionAttention::reset() {
    frames = 0;
    positionOffset = 0;
    keyCache.resize(1, 0, heads, headWidth);
    valueCache.resize(1, 0, heads, headWidth);
}

void RelPositionAttention::forward(Tensor& x) {
    const int32_t T = x.rows();
    const int32_t d = width, H = heads, dk = headWidth;
    if (x.cols() != d || T < 1 || T > maxRows) {
        std::printf("attention input [%d,%d] exceeds [%d,%d]\n", T, x.cols(), maxRows, d);
        return;
    }
    // 1. Projections.
    const struct { Tensor* out; const PackedMatrix* W; const float* b; } proj[] = {{&q, &Wq, bq}, {&k, &Wk, bk}, {&v, &Wv, bv}};
    for (const auto& p : proj) {
        p.out->reshape(T, d);
        multiply(x.data, T, d, *p.W, p.b, p.out->data, d);
    }
    // 2./3. Append to the history; beyond 20 chunks drop the oldest T frames.
    const int32_t capacityFrames = keyCache.capacity / d;
    if (frames + T > capacityFrames) {
        const int32_t drop = frames + T - capacityFrames;
        std::memmove(keyCache.data, keyCache.data + static_cast<int64_t>(drop) * d, sizeof(float) * static_cast<size_t>(frames - drop) * d);
        std::memmove(valueCache.data, valueCache.data + static_cast<int64_t>(drop) * d, sizeof(float) * static_cast<size_t>(frames - drop) * d);
        frames -= drop;
    }
    std::memcpy(keyCache.data + static_cast<int64_t>(frames) * d, k.data, sizeof(float) * static_cast<size_t>(T) * d);
    std::memcpy(valueCache.data + static_cast<int64_t>(frames) * d, v.data, sizeof(float) * static_cast<size_t>(T) * d);
    frames += T;
    if (frames > kHistoryChunks * T) {
        const size_t keep = static_cast<size_t>(frames - T) * d;
        std::memmove(keyCache.data, keyCache.data + static_cast<int64_t>(T) * d, sizeof(float) * keep);
        std::memmove(valueCache.data, valueCache.data + static_cast<int64_t>(T) * d, sizeof(float) * keep);
        frames -= T;
        positionOffset += T * d;
    }
    keyCache.resize(1, frames, H, dk);
    valueCache.resize(1, frames, H, dk);

    // 4. Query plus the two position biases.
    qU.reshape(T, d);
    qV.reshape(T, d);
    for (int32_t t = 0; t < T; ++t)
        for (int32_t c = 0; c < d; ++c) {
            qU.data[t * d + c] = q.data[t * d + c] + posBiasU[c];
            qV.data[t * d + c] = q.data[t * d + c] + posBiasV[c];
        }

    // 5./6. Scores [T][H][L]: content and position products, scaled, softmax over L.
    const int32_t L = frames;
    const int32_t o = positionOffset / d;
    if (o + L > positionProjection.rows()) {
        std::printf("attention positions %d beyond the table (%d)\n", o + L, positionProjection.rows());
        positionOffset = 0;
        return;
    }
    scores.resize(1, T, H, L);
    scoresPos.resize(1, T, H, L);
    for (int32_t h = 0; h < H; ++h) {
        gemm(false, true, T, L, dk, 1.0f, qU.data + h * dk, d, keyCache.data + h * dk, d, 0.0f, scores.data + h * L, H * L);
        gemm(false, true, T, L, dk, 1.0f, qV.data + h * dk, d, positionProjection.data + static_cast<int64_t>(o) * d + h * dk, d,
             0.0f, scoresPos.data + h * L, H * L);
    }
    const double root = std::sqrt(static_cast<double>(dk));
    for (int32_t i = 0; i < scores.size; ++i)
        scores.data[i] = static_cast<float>(static_cast<double>(scores.data[i] + scoresPos.data[i]) / root);
    for (int32_t row = 0; row < T * H; ++row) softmax(scores.data + static_cast<int64_t>(row) * L, L, L);

    // 7. Context per head.
    context.reshape(T, d);
    for (int32_t h = 0; h < H; ++h)
        gemm(false, false, T, dk, L, 1.0f, scores.data + h * L, H * L, valueCache.data + h * dk, d, 0.0f,
             context.data + h * dk, d);

    // 8. Output projection.
    x.reshape(T, d);
    multiply(context.data, T, d, Wo, bo, x.data, d);

    // 9.
    if (positionOffset >= T * d) positionOffset = 0;
}

// ---- FeedForward

FeedForward::FeedForward(WeightReader& r, int32_t d_, int32_t h_, bool swish_, int32_t maxRows)
    : d(d_), h(h_), swishFlag(swish_) {
    W1 = r.takePacked(d, h, false);
    b1 = r.take(h);
    W2 = r.takePacked(h, d, false);
    b2 = r.take(d);
    floatsUsed = 2 * padded(static_cast<int64_t>(d) * h) + padded(h) + padded(d);
    scratch = Tensor::withCapacity(maxRows * h, h);
    out = Tensor::withCapacity(maxRows * d, d);
}

void FeedForward::forward(Tensor& x) {
    const int32_t T = x.rows();
    if (x.cols() != d || !scratch.reshape(T, h) || !out.reshape(T, d)) return;
    multiply(x.data, T, d, W1, b1, scratch.data, h);
    if (swishFlag) swish(scratch);
    multiply(scratch.data, T, h, W2, b2, out.data, d);
    x.copyFrom(out);
}

// ---- ConvModule

ConvModule::ConvModule(WeightReader& r, int32_t d_, bool streaming_, int32_t maxRows_)
    : d(d_), maxRows(maxRows_), streaming(streaming_) {
    Wpw1 = r.takePacked(d, 2 * d, true);
    bpw1 = r.take(2 * d);
    Wdw = r.take(static_cast<int64_t>(d) * kDepthwiseTaps);
    bdw = r.take(d);
    Wpw2 = r.takePacked(d, d, true);
    bpw2 = r.take(d);
    norm = LayerNorm(r, d, 1e-5f);
    floatsUsed = padded(2 * static_cast<int64_t>(d) * d) + padded(2 * d) + padded(static_cast<int64_t>(d) * kDepthwiseTaps) +
                 padded(d) + padded(static_cast<int64_t>(d) * d) + padded(d) + norm.floatsUsed;
    cache = Tensor(1, 1, kDepthwiseTaps - 1, d);
    hidden = Tensor::withCapacity(maxRows * 2 * d, 2 * d);
    window = Tensor::withCapacity((maxRows + kDepthwiseTaps - 1) * d, d);
    y = Tensor::withCapacity(maxRows * d, d);
    reset();
}

void ConvModule::reset() {
    for (int32_t row = 0; row < kDepthwiseTaps - 1; ++row)
        gatedLinear(bpw1, bpw1 + d, cache.data + static_cast<int64_t>(row) * d, d);
}

void ConvModule::forward(Tensor& x) {
    const int32_t T = x.rows();
    const int32_t ctx = kDepthwiseTaps - 1;
    if (x.cols() != d || T < 1 || T > maxRows) {
        std::printf("convolution module input [%d,%d] exceeds [%d,%d]\n", T, x.cols(), maxRows, d);
        return;
    }
    // 1. Pointwise convolution and GLU, written after the context rows.
    hidden.reshape(T, 2 * d);
    multiply(x.data, T, d, Wpw1, bpw1, hidden.data, 2 * d);
    const int32_t lead = streaming ? ctx : ctx / 2;
    const int32_t total = T + ctx;
    window.reshape(total, d);
    if (streaming)
        std::memcpy(window.data, cache.data, sizeof(float) * static_cast<size_t>(ctx) * d);
    else
        window.zero();
    for (int32_t t = 0; t < T; ++t) {
        const float* hr = hidden.data + static_cast<int64_t>(t) * 2 * d;
        gatedLinear(hr, hr + d, window.data + static_cast<int64_t>(lead + t) * d, d);
    }
    // 2. Depthwise convolution over 15 rows.
    y.reshape(T, d);
    for (int32_t t = 0; t < T; ++t)
        for (int32_t c = 0; c < d; ++c) {
            float acc = bdw[c];
            for (int32_t j = 0; j < kDepthwiseTaps; ++j)
                acc += Wdw[c * kDepthwiseTaps + j] * window.data[static_cast<int64_t>(t + j) * d + c];
            y.data[t * d + c] = acc;
        }
    // 3. Context for the next call.
    if (streaming) std::memcpy(cache.data, window.data + static_cast<int64_t>(T) * d, sizeof(float) * static_cast<size_t>(ctx) * d);
    // 4./5.
    norm.forward(y);
    swish(y);
    x.reshape(T, d);
    multiply(y.data, T, d, Wpw2, bpw2, x.data, d);
}

// ---- Block

template <class Norm>
ConformerBlockT<Norm>::ConformerBlockT(WeightReader& r, const PositionalTable& table, int32_t H, int32_t dk,
                                       int32_t d, int32_t h, bool streaming, int32_t maxRows)
    : attention(r, table, H, dk, d, maxRows),
      ffn(r, d, h, true, attention.maxRows),
      ffnMacaron(r, d, h, true, attention.maxRows),
      conv(r, d, streaming, attention.maxRows),
      normFf(r, d, 1e-12f),
      normMha(r, d, 1e-12f),
      normFfMacaron(r, d, 1e-12f),
      normConv(r, d, 1e-12f),
      normFinal(r, d, 1e-12f) {
    residual = Tensor::withCapacity(attention.maxRows * d, d);
    floatsUsed = attention.floatsUsed + ffn.floatsUsed + ffnMacaron.floatsUsed + conv.floatsUsed + normFf.floatsUsed +
                 normMha.floatsUsed + normFfMacaron.floatsUsed + normConv.floatsUsed + normFinal.floatsUsed;
}

template <class Norm>
void ConformerBlockT<Norm>::forward(Tensor& x) {
    if (x.cols() != attention.width || x.rows() > attention.maxRows) {
        std::printf("block input [%d,%d] exceeds [%d,%d]\n", x.rows(), x.cols(), attention.maxRows, attention.width);
        return;
    }
    residual.copyFrom(x);
    normFfMacaron.forward(residual);
    ffnMacaron.forward(residual);
    addScaled(x, residual, 0.5f);

    residual.copyFrom(x);
    normMha.forward(x);
    attention.forward(x);
    addScaled(x, residual, 1.0f);

    residual.copyFrom(x);
    normConv.forward(x);
    conv.forward(x);
    addScaled(x, residual, 1.0f);

    residual.copyFrom(x);
    normFf.forward(residual);
    ffn.forward(residual);
    addScaled(x, residual, 0.5f);

    normFinal.forward(x);
}

template <class Norm>
void ConformerBlockT<Norm>::reset() {
    attention.reset();
    conv.reset();
}

template <class Norm>
void ConformerBlockT<Norm>::condition(const float* style) {
    if constexpr (std::is_same_v<Norm, AdaptiveLayerNorm>) {
        for (AdaptiveLayerNorm* n : {&normFf, &normMha, &normFfMacaron, &normConv, &normFinal}) n->condition(style);
    } else {
        (void)style;
    }
}

template struct ConformerBlockT<LayerNorm>;
template struct ConformerBlockT<AdaptiveLayerNorm>;

}  // namespace nn
