#include "Conformer.h"

#include "Blas.h"
#include "Helpers.h"
#include "Kernels.h"
#include "RowSplit.h"
#include "WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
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

// The loops below are plain C++ that the compiler vectorises, built once per instruction set and
// chosen with the kernel path in force (not ifunc resolvers, which sanitizer builds cannot run), so
// a forced path runs the engine as a processor with only that instruction set would. They are
// compiled without contracting a * b + c, so every version computes exactly what the plain one
// does: results never depend on the processor's vector width, nor on how the rows are split over
// the pool.
#define ZV_ROW_LOOP inline __attribute__((always_inline))

template <auto Loop, class... Args>
__attribute__((target("avx512f"))) void onAvx512(Args... args) { Loop(args...); }
template <auto Loop, class... Args>
__attribute__((target("avx2"))) void onAvx2(Args... args) { Loop(args...); }
template <auto Loop, class... Args>
__attribute__((noinline)) void onPlain(Args... args) { Loop(args...); }

// Runs the loop built for the kernel path in force: Wide with AVX-512, Mid with AVX2, Narrow
// otherwise (one loop for all where the compiler fits it to each width itself).
template <auto Wide, auto Mid = Wide, auto Narrow = Mid, class... Args>
void vectorised(Args... args) {
    switch (kernelPath()) {
    case KernelPath::Avx512: return onAvx512<Wide>(args...);
    case KernelPath::Avx2: return onAvx2<Mid>(args...);
    case KernelPath::Sse2:
    case KernelPath::Plain: break;
    }
    onPlain<Narrow>(args...);
}

// Lanes floats, loaded and stored unaligned: 16 fill an AVX-512 register, 8 an AVX2 one and 4 an
// SSE2 one. (Declared in a class: on an alias template GCC drops the attribute.)
template <int Lanes>
struct Vector {
    typedef float type __attribute__((vector_size(4 * Lanes)));
};
template <int Lanes>
using Vec = typename Vector<Lanes>::type;
static_assert(sizeof(Vec<4>) == 16 && sizeof(Vec<16>) == 64);

template <int Lanes>
inline Vec<Lanes> load(const float* p) {
    Vec<Lanes> v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// Columns the buffers a product reads as B keep beyond their last used one: a block (two vectors
// per row, at most 32 columns) may read (never use) up to 31 of them.
constexpr int32_t kColumnPad = 32;

// Up to four rows by two vectors: eight accumulators, which stay in registers at each width. Each
// step of k also asks for the lines of the next block's row (16 floats to a line), so that they
// come from memory while this block is worked on; integer arithmetic, as past the last block they
// may lie beyond the buffer (a prefetch never faults).
template <int Lanes, int MR>
inline __attribute__((always_inline)) void productBlock(const float* A, int32_t lda, const float* B, int32_t ldb,
                                                        int32_t K, int32_t width, float* C, int32_t ldc) {
    constexpr int32_t columns = 2 * Lanes;
    Vec<Lanes> acc[MR][2] = {};
    for (int32_t k = 0; k < K; ++k) {
        const float* b = B + static_cast<int64_t>(k) * ldb;
        for (int32_t f = columns + 15; f < 2 * columns + 15; f += 16)
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(b) + sizeof(float) * f));
        const Vec<Lanes> b0 = load<Lanes>(b), b1 = load<Lanes>(b + Lanes);
        #pragma GCC unroll 4
        for (int i = 0; i < MR; ++i) {
            const float a = A[static_cast<int64_t>(i) * lda + k];
            acc[i][0] += a * b0;
            acc[i][1] += a * b1;
        }
    }
    #pragma GCC unroll 4
    for (int i = 0; i < MR; ++i) {
        float* c = C + static_cast<int64_t>(i) * ldc;
        if (width == columns) {
            __builtin_memcpy(c, &acc[i][0], sizeof(Vec<Lanes>));
            __builtin_memcpy(c + Lanes, &acc[i][1], sizeof(Vec<Lanes>));
        } else {
            float row[columns];
            __builtin_memcpy(row, &acc[i][0], sizeof(Vec<Lanes>));
            __builtin_memcpy(row + Lanes, &acc[i][1], sizeof(Vec<Lanes>));
            for (int32_t j = 0; j < width; ++j) c[j] = row[j];
        }
    }
}

// C[M x N] = A[M x K] * B[K x N], all row-major with the given strides; each element sums its k
// terms in order. B's rows must be readable kColumnPad floats beyond N (the values there are unused).
// Each block of B's columns is taken by all rows in turn while it is in the cache.
template <int Lanes>
ZV_ROW_LOOP void smallProduct(const float* A, int32_t M, int32_t lda, const float* B, int32_t ldb, int32_t K,
                              int32_t N, float* C, int32_t ldc) {
    constexpr int32_t columns = 2 * Lanes;
    for (int32_t n = 0; n < N; n += columns) {
        const int32_t width = std::min(columns, N - n);
        for (int32_t r = 0; r < M; r += 4) {
            const float* a = A + static_cast<int64_t>(r) * lda;
            float* c = C + static_cast<int64_t>(r) * ldc;
            switch (std::min(M - r, 4)) {
            case 4: productBlock<Lanes, 4>(a, lda, B + n, ldb, K, width, c + n, ldc); break;
            case 3: productBlock<Lanes, 3>(a, lda, B + n, ldb, K, width, c + n, ldc); break;
            case 2: productBlock<Lanes, 2>(a, lda, B + n, ldb, K, width, c + n, ldc); break;
            default: productBlock<Lanes, 1>(a, lda, B + n, ldb, K, width, c + n, ldc); break;
            }
        }
    }
}

void attentionProduct(const float* A, int32_t M, int32_t lda, const float* B, int32_t ldb, int32_t K, int32_t N,
                      float* C, int32_t ldc) {
    tallyWork(2 * static_cast<int64_t>(M) * K * N, 0);
    vectorised<smallProduct<16>, smallProduct<8>, smallProduct<4>>(A, M, lda, B, ldb, K, N, C, ldc);
}

// Swish over columns [c0, c1) of `rows` rows of stride ld.
ZV_ROW_LOOP void swishColumns(float* x, int32_t rows, int32_t ld, int32_t c0, int32_t c1) {
    for (int32_t r = 0; r < rows; ++r) {
        float* v = x + static_cast<int64_t>(r) * ld;
        for (int32_t c = c0; c < c1; ++c) v[c] = v[c] / (1.0f + exponential(-v[c]));
    }
}

// GLU of T rows of [a (d values); g (d values)] into T rows of d: a * sigmoid(g).
ZV_ROW_LOOP void gatedRows(const float* h, int32_t T, int32_t d, float* out) {
    for (int32_t t = 0; t < T; ++t) {
        const float* a = h + static_cast<int64_t>(t) * 2 * d;
        const float* g = a + d;
        float* o = out + static_cast<int64_t>(t) * d;
        for (int32_t c = 0; c < d; ++c) o[c] = a[c] * (1.0f / (1.0f + exponential(-g[c])));
    }
}

// The attention scores of one row, scaled, then their softmax over the first n values (largest
// subtracted first); the sum is taken in 16 fixed partial sums.
ZV_ROW_LOOP void scaledSoftmax(float* v, const float* pos, int32_t n, double root) {
    constexpr int kParts = 16;
    for (int32_t i = 0; i < n; ++i) v[i] = static_cast<float>(static_cast<double>(v[i] + pos[i]) / root);
    float top = v[0];
    for (int32_t i = 1; i < n; ++i) top = std::max(top, v[i]);
    float part[kParts] = {};
    int32_t i = 0;
    for (; i + kParts <= n; i += kParts)
        for (int j = 0; j < kParts; ++j) {
            v[i + j] = exponential(v[i + j] - top);
            part[j] += v[i + j];
        }
    for (int j = 0; i < n; ++i, ++j) {
        v[i] = exponential(v[i] - top);
        part[j] += v[i];
    }
    float sum = 0.0f;
    for (float p : part) sum += p;
    for (int32_t k = 0; k < n; ++k) v[k] /= sum;
}

// y[t][c] = bias[c] + sum over taps j of taps[j][c] * window[t + j][c], taps in order.
ZV_ROW_LOOP void depthwise(const float* window, const float* taps, const float* bias, int32_t T, int32_t d,
                                float* y) {
    for (int32_t t = 0; t < T; ++t) {
        float* out = y + static_cast<int64_t>(t) * d;
        for (int32_t c = 0; c < d; ++c) out[c] = bias[c];
        for (int32_t j = 0; j < kDepthwiseTaps; ++j) {
            const float* w = taps + static_cast<int64_t>(j) * d;
            const float* z = window + static_cast<int64_t>(t + j) * d;
            for (int32_t c = 0; c < d; ++c) out[c] += w[c] * z[c];
        }
    }
}

// One product of a batch run on the pool.
struct Product {
    const float* A;
    int32_t M, lda;
    const PackedMatrix* B;
    const float* bias;
    float* C;
    int32_t ldc;
    bool swish = false;  // Swish on the output, by each part on its own columns
};

// Runs the products on the calling thread's pool in one go, their panels handed out in ranges
// that may span products, or in turn on this thread without a pool. Each element is computed as
// multiply() does.
void runProducts(std::initializer_list<Product> products) {
    const KernelPath path = kernelPath();
    auto part = [path](const Product& p, int32_t panel0, int32_t panel1) {
        multiplyOn(path, p.A, p.M, p.lda, *p.B, panel0, panel1, p.bias, p.C, p.ldc);
        if (p.swish)
            vectorised<swishColumns>(p.C, p.M, p.ldc, panel0 * kPanelWidth, std::min(panel1 * kPanelWidth, p.B->cols()));
    };
    int32_t panels = 0;
    for (const Product& p : products) {
        tallyWork(2 * static_cast<int64_t>(p.M) * p.B->rows() * p.B->cols(), static_cast<int64_t>(p.B->rows()) * p.B->cols() * 4);
        panels += p.B->panels();
    }
    WorkerPool* pool = WorkerPool::current();
    if (!pool) {
        for (const Product& p : products) part(p, 0, p.B->panels());
        return;
    }
    pool->runRanges(panels, panelGrain(path), [&](int begin, int end) {
        int32_t first = 0;  // of the product at hand
        for (const Product& p : products) {
            const int32_t last = first + p.B->panels();
            if (begin < last && end > first) part(p, std::max(begin, first) - first, std::min(end, last) - first);
            first = last;
        }
    });
}

}  // namespace

void swishRows(float* x, int32_t rows, int32_t ld, int32_t c0, int32_t c1) {
    vectorised<swishColumns>(x, rows, ld, c0, c1);
}

void gatedLinearRows(const float* h, int32_t T, int32_t d, float* out) { vectorised<gatedRows>(h, T, d, out); }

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
    Tensor projection(1, 1, projRows, d);
    if (table.d == d)
        gemm(false, false, projRows, d, d, 1.0f, table.table.data, d, Wpos, d, 0.0f, projection.data, d);
    positionStride = projRows + kColumnPad;
    positions = Tensor(1, 1, d, positionStride);
    for (int32_t p = 0; p < projRows; ++p)
        for (int32_t c = 0; c < d; ++c) positions.data[static_cast<int64_t>(c) * positionStride + p] = projection.row(p)[c];

    const int32_t historyFrames = (kHistoryChunks + 1) * maxRows;
    slots = 2 * historyFrames;
    keys = Tensor(1, 1, d, slots + kColumnPad);
    values = Tensor::withCapacity(slots * d + kColumnPad, d);
    scores = Tensor::withCapacity(H * historyFrames * maxRows, historyFrames);
    scoresPos = Tensor::withCapacity(H * historyFrames * maxRows, historyFrames);
    for (Tensor* t : {&q, &k, &v, &qU, &qV, &context}) *t = Tensor::withCapacity(maxRows * d, d);
    reset();
}

void RelPositionAttention::reset() {
    frames = 0;
    first = 0;
    positionOffset = 0;
}

// Appends this call's keys and values; beyond 20 chunks the oldest T frames leave the history.
void RelPositionAttention::appendHistory(int32_t T) {
    const int32_t d = width, historyFrames = slots / 2, keyStride = keys.cols();
    if (frames + T > historyFrames) {  // a call longer than the engine's chunk: keep what fits
        const int32_t drop = frames + T - historyFrames;
        first += drop;
        frames -= drop;
    }
    if (first + frames + T > slots) {
        for (int32_t c = 0; c < d; ++c) {
            float* row = keys.row(c);
            std::memmove(row, row + first, sizeof(float) * static_cast<size_t>(frames));
        }
        std::memmove(values.data, values.data + static_cast<int64_t>(first) * d, sizeof(float) * static_cast<size_t>(frames) * d);
        first = 0;
    }
    const int32_t slot = first + frames;
    std::memcpy(values.data + static_cast<int64_t>(slot) * d, v.data, sizeof(float) * static_cast<size_t>(T) * d);
    for (int32_t c = 0; c < d; ++c) {
        float* row = keys.data + static_cast<int64_t>(c) * keyStride + slot;
        for (int32_t t = 0; t < T; ++t) row[t] = k.data[t * d + c];
    }
    frames += T;
    if (frames > kHistoryChunks * T) {
        first += T;
        frames -= T;
        positionOffset += T * d;
    }
}

void RelPositionAttention::attendHead(int32_t h) {
    const int32_t d = width, dk = headWidth, H = heads, L = frames, rows = q.rows();
    const int32_t stride = slots / 2;  // floats per score row: the longest history
    float* score = scores.data + static_cast<int64_t>(h) * stride;
    float* scorePos = scoresPos.data + static_cast<int64_t>(h) * stride;
    const float* keyRows = keys.data + static_cast<int64_t>(h) * dk * keys.cols() + first;
    const float* posRows = positions.data + static_cast<int64_t>(h) * dk * positionStride + positionOffset / d;
    attentionProduct(qU.data + h * dk, rows, d, keyRows, keys.cols(), dk, L, score, H * stride);
    attentionProduct(qV.data + h * dk, rows, d, posRows, positionStride, dk, L, scorePos, H * stride);
    const double root = std::sqrt(static_cast<double>(dk));
    for (int32_t t = 0; t < rows; ++t)
        vectorised<scaledSoftmax>(score + static_cast<int64_t>(t) * H * stride, scorePos + static_cast<int64_t>(t) * H * stride, L, root);
    attentionProduct(score, rows, H * stride, values.data + static_cast<int64_t>(first) * d + h * dk, d, L, dk,
                 context.data + h * dk, d);
}

void RelPositionAttention::forward(Tensor& x) {
    const int32_t T = x.rows();
    const int32_t d = width, H = heads;
    if (x.cols() != d || T < 1 || T > maxRows) {
        std::printf("attention input [%d,%d] exceeds [%d,%d]\n", T, x.cols(), maxRows, d);
        return;
    }
    // 1. Projections.
    for (Tensor* t : {&q, &k, &v, &qU, &qV, &context}) t->reshape(T, d);
    runProducts({{x.data, T, d, &Wq, bq, q.data, d}, {x.data, T, d, &Wk, bk, k.data, d}, {x.data, T, d, &Wv, bv, v.data, d}});
    // 2./3. The history.
    appendHistory(T);
    const int32_t L = frames;
    if (positionOffset / d + L > positions.cols() - kColumnPad) {
        std::printf("attention positions %d beyond the table (%d)\n", positionOffset / d + L, positions.cols() - kColumnPad);
        positionOffset = 0;
        return;
    }
    // 4. Query plus the two position biases.
    for (int32_t t = 0; t < T; ++t)
        for (int32_t c = 0; c < d; ++c) {
            qU.data[t * d + c] = q.data[t * d + c] + posBiasU[c];
            qV.data[t * d + c] = q.data[t * d + c] + posBiasV[c];
        }
    // 5.-7. Scores, softmax and context, by head: all rows of a head take each stretch of its
    // history in turn, so that a call reads the history once.
    auto attend = [&](int h) { attendHead(h); };
    if (WorkerPool* pool = WorkerPool::current())
        pool->run(H, attend);
    else
        for (int h = 0; h < H; ++h) attend(h);
    // 8. Output projection.
    x.reshape(T, d);
    runProducts({{context.data, T, d, &Wo, bo, x.data, d}});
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
    runProducts({{x.data, T, d, &W1, b1, scratch.data, h, swishFlag}});
    runProducts({{scratch.data, T, h, &W2, b2, out.data, d}});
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
    taps = Tensor(1, 1, kDepthwiseTaps, d);
    for (int32_t c = 0; c < d; ++c)
        for (int32_t j = 0; j < kDepthwiseTaps; ++j) taps.row(j)[c] = Wdw[c * kDepthwiseTaps + j];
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
    runProducts({{x.data, T, d, &Wpw1, bpw1, hidden.data, 2 * d}});
    const int32_t lead = streaming ? ctx : ctx / 2;
    const int32_t total = T + ctx;
    window.reshape(total, d);
    if (streaming)
        std::memcpy(window.data, cache.data, sizeof(float) * static_cast<size_t>(ctx) * d);
    else
        window.zero();
    forRowRanges(T, static_cast<int64_t>(d) * kTranscendentalWork, [&](int32_t begin, int32_t end) {
        vectorised<gatedRows>(hidden.row(begin), end - begin, d, window.row(lead + begin));
    });
    // 2. Depthwise convolution over 15 rows, then 4./5. norm and swish, row by row.
    y.reshape(T, d);
    forRowRanges(T, static_cast<int64_t>(d) * (kDepthwiseTaps + kTranscendentalWork), [&](int32_t begin, int32_t end) {
        float* rows = y.row(begin);
        vectorised<depthwise>(window.row(begin), taps.data, bdw, end - begin, d, rows);
        layerNormRows(rows, end - begin, d, norm.eps, norm.gamma, norm.beta);
        vectorised<swishColumns>(rows, end - begin, d, 0, d);
    });
    // 3. Context for the next call.
    if (streaming) std::memcpy(cache.data, window.data + static_cast<int64_t>(T) * d, sizeof(float) * static_cast<size_t>(ctx) * d);
    x.reshape(T, d);
    runProducts({{y.data, T, d, &Wpw2, bpw2, x.data, d}});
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
