#pragma once
// Streaming Conformer block: half-step feed-forward, relative-position self-attention over a
// history of earlier chunks, a convolution module with a causal depthwise convolution, a second
// half-step feed-forward and a final norm. ConformerBlock uses LayerNorm, SpeakerConformerBlock
// AdaptiveLayerNorm conditioned on the voice style.

#include "Layers.h"
#include "Tensor.h"
#include "WeightReader.h"

#include <cstdint>

namespace nn {

// Sinusoidal table: row p holds sin(p*w_i) at column 2i and cos(p*w_i) at 2i+1.
struct PositionalTable {
    int32_t rows = 0, d = 0;
    Tensor table;  // [rows, d]

    // w_i = 1 / 10000^(2i/d) in double (the decoder's form).
    static PositionalTable power(int32_t d, int32_t rows = 5000);
    // w_i = e^(-2i * 9.21034049987793 / d) (the encoder's form).
    static PositionalTable exponential(int32_t d, int32_t rows = 5000);
    const float* row(int32_t p) const { return table.data + static_cast<int64_t>(p) * d; }
};

// The modules' element-wise loops, built per instruction set and run in the version of the kernel
// path in force (each gives the same bits): Swish over columns [c0, c1) of `rows` rows of stride
// ld, in place; the gated linear unit of T rows [a (d values); g (d values)] into T rows of d,
// a * sigmoid(g).
void swishRows(float* x, int32_t rows, int32_t ld, int32_t c0, int32_t c1);
void gatedLinearRows(const float* h, int32_t T, int32_t d, float* out);

// Rows of the positional table each attention layer projects at construction.
constexpr int32_t kPositionRows = 336;
// History kept between calls: 20 chunks of T frames.
constexpr int32_t kHistoryChunks = 20;

struct RelPositionAttention {
    int32_t heads = 0, headWidth = 0, width = 0;
    int32_t maxRows = 16;      // largest T per call
    int32_t floatsUsed = 0;    // 5 d^2 + 6 d, each array padded
    int32_t positionOffset = 0;
    int32_t frames = 0;        // frames in the history
    int32_t first = 0;         // slot of the oldest frame in the history buffers
    int32_t slots = 0;         // frame slots of the history buffers: twice the history, so it
                               // moves back to slot 0 only once in many calls
    PackedMatrix Wq, Wk, Wv, Wo;
    const float *bq = nullptr, *bk = nullptr, *bv = nullptr, *bo = nullptr, *Wpos = nullptr, *posBiasU = nullptr,
                *posBiasV = nullptr;
    // Table rows times Wpos, computed once, transposed per head: [H][dk][positions + pad], so
    // that a score row reads consecutive positions.
    Tensor positions;
    int32_t positionStride = 0;
    // The history: keys transposed per head [H][dk][slots + pad], values as rows [slots, d].
    Tensor keys, values;
    Tensor scores, scoresPos;         // [T][H][L] rows, each written by one task
    Tensor q, k, v, qU, qV, context;  // [maxRows, d]

    RelPositionAttention() = default;
    // maxRows 0: 4 when d = 256 (the encoder), else 16.
    RelPositionAttention(WeightReader& r, const PositionalTable& table, int32_t heads, int32_t headWidth,
                         int32_t width, int32_t maxRows = 0);
    void forward(Tensor& x);
    void reset();

private:
    void appendHistory(int32_t T);
    // Scores, softmax and context of all rows of head h.
    void attendHead(int32_t h);
};

// x <- Swish(x W1 + b1) W2 + b2; W1 [d][h], W2 [h][d].
struct FeedForward {
    int32_t d = 0, h = 0;
    int32_t floatsUsed = 0;
    bool swishFlag = true;
    PackedMatrix W1, W2;
    const float *b1 = nullptr, *b2 = nullptr;
    Tensor scratch;  // [maxRows, h]
    Tensor out;      // [maxRows, d]

    FeedForward() = default;
    FeedForward(WeightReader& r, int32_t d, int32_t h, bool swishFlag = true, int32_t maxRows = 16);
    void forward(Tensor& x);
};

// Pointwise conv + GLU, causal depthwise conv of 15 taps (cache of 14 rows), LayerNorm (eps 1e-5),
// Swish, pointwise conv. Pointwise weights [out][in], depthwise [channel][tap], taps oldest first.
constexpr int32_t kDepthwiseTaps = 15;

struct ConvModule {
    int32_t d = 0;
    int32_t maxRows = 16;
    int32_t floatsUsed = 0;
    bool streaming = true;
    PackedMatrix Wpw1, Wpw2;
    const float *bpw1 = nullptr, *Wdw = nullptr, *bdw = nullptr, *bpw2 = nullptr;
    LayerNorm norm;
    Tensor cache;   // [14, d]
    Tensor hidden;  // [maxRows, 2d]
    Tensor window;   // [maxRows + 14, d]: [cache; GLU output]
    Tensor taps;     // [15, d]: the depthwise weights by tap, so a tap's channels are consecutive
    Tensor y;       // [maxRows, d]

    ConvModule() = default;
    ConvModule(WeightReader& r, int32_t d, bool streaming = true, int32_t maxRows = 16);
    void forward(Tensor& x);
    // Cache back to its start value: 14 rows of GLU(bpw1).
    void reset();
};

// One block; Norm is LayerNorm or AdaptiveLayerNorm.
template <class Norm>
struct ConformerBlockT {
    RelPositionAttention attention;
    FeedForward ffn, ffnMacaron;
    ConvModule conv;
    Norm normFf, normMha, normFfMacaron, normConv, normFinal;
    Tensor residual;  // [maxRows, d]
    int32_t floatsUsed = 0;

    ConformerBlockT() = default;
    // heads H, head width dk, width d = H*dk, feed-forward width h. maxRows 0: as the attention.
    ConformerBlockT(WeightReader& r, const PositionalTable& table, int32_t heads, int32_t headWidth,
                    int32_t width, int32_t ffWidth, bool streaming = true, int32_t maxRows = 0);
    // x [T, d] -> [T, d], T <= maxRows.
    void forward(Tensor& x);
    // Empties the attention history and restores the convolution cache's start value.
    void reset();
    // Only for the adaptive form: conditions all five norms on the style (d floats).
    void condition(const float* style);
};

using ConformerBlock = ConformerBlockT<LayerNorm>;
using SpeakerConformerBlock = ConformerBlockT<AdaptiveLayerNorm>;

extern template struct ConformerBlockT<LayerNorm>;
extern template struct ConformerBlockT<AdaptiveLayerNorm>;

}  // namespace nn
