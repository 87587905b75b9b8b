// Every layer against a plain double-precision loop over the same weights (file orientation),
// and the streaming layers fed in pieces against one pass over the whole signal.
#include "Helpers.h"
#include "Layers.h"
#include "TestWeights.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace nn;
using nntest::Blob;
using nntest::relError;
using nntest::Rng;

namespace {

using Vec = std::vector<double>;

// The capacity counts floats, not rows. Layers write their result back into the same tensor, so it
// must hold the larger of input and output: 16 rows going from 37 to 45 columns need 16 * 45 = 720
// floats, although the input fills only 592.
Tensor makeInput(Rng& rng, int rows, int cols, int capacity, float scale = 1.0f) {
    Tensor t = Tensor::withCapacity(capacity, cols);
    t.reshape(rows, cols);
    for (int i = 0; i < rows * cols; ++i) t.data[i] = rng.uniform(scale);
    return t;
}

// Copies the values out as doubles, so a reference can still be computed from the input after a
// layer has overwritten the tensor.
Vec toVec(const Tensor& t) { return Vec(t.data, t.data + t.size); }

// y = x W + b with W [in][out].
Vec dense(const Vec& x, int in, int out, const float* W, const float* b) {
    // The row count is derived from the length, so x must hold whole rows of `in` values; a
    // remainder would be dropped by the integer division.
    const int rows = static_cast<int>(x.size()) / in;
    Vec y(static_cast<size_t>(rows * out));
    for (int r = 0; r < rows; ++r)
        for (int o = 0; o < out; ++o) {
            // A null b means no bias, which is how the forwardNoBias case gets its reference.
            // Summing in double keeps the reference's own rounding far below the 1e-6 the tests
            // allow.
            double acc = b ? b[o] : 0.0;
            for (int i = 0; i < in; ++i) acc += x[static_cast<size_t>(r * in + i)] * W[i * out + o];
            y[static_cast<size_t>(r * out + o)] = acc;
        }
    return y;
}

// Flag 0 is ReLU and flag 1 is swish, x times the sigmoid of x. With any other value the vector
// stays as it is, so flag 2 in the Mlp test means no activation.
void act(Vec& v, int flag) {
    for (double& x : v) {
        if (flag == 0) x = std::max(x, 0.0);
        if (flag == 1) x = x / (1.0 + std::exp(-x));
    }
}

// Causal convolution over the whole signal with silent history. W [out][tap][in].
Vec conv(const Vec& x, int in, int out, int k, int d, int s, const float* W, const float* b) {
    // pad is how far the oldest tap reaches back: with k = 3 and d = 27 it is 54 frames.
    const int T = static_cast<int>(x.size()) / in, pad = (k - 1) * d;
    // One output for each stride step that starts inside the signal, the last one included: T =
    // 1920 and s = 20 give 1919 / 20 + 1 = 96 rows.
    const int R = (T - 1) / s + 1;
    Vec y(static_cast<size_t>(R * out));
    for (int r = 0; r < R; ++r)
        for (int o = 0; o < out; ++o) {
            double acc = b[o];
            for (int j = 0; j < k; ++j) {
                // The last tap, j = k - 1, lands exactly on frame r * s, so no output looks ahead.
                // For r = 0, k = 3, d = 27 the taps read frames -54, -27 and 0.
                const int p = r * s + j * d - pad;
                // Frames before the start count as zeros, so skipping them gives the same sum as a
                // history of silence.
                if (p < 0) continue;
                for (int i = 0; i < in; ++i) acc += static_cast<double>(W[(o * k + j) * in + i]) * x[static_cast<size_t>(p * in + i)];
            }
            y[static_cast<size_t>(r * out + o)] = acc;
        }
    return y;
}

// Output row t*S + r, channel o: b[o] + sum over taps j and inputs i of W[r][o][j][i] * x[t - (taps-1) + j][i].
Vec convTranspose(const Vec& x, int in, int out, int taps, int S, const float* W, const float* b) {
    const int T = static_cast<int>(x.size()) / in;
    // Each input frame yields S output rows, one for each phase r with its own set of weights;
    // there is no overlap-add, because every output gathers its inputs directly.
    Vec y(static_cast<size_t>(T * S * out));
    for (int t = 0; t < T; ++t)
        for (int r = 0; r < S; ++r)
            for (int o = 0; o < out; ++o) {
                double acc = b ? b[o] : 0.0;
                for (int j = 0; j < taps; ++j) {
                    // The taps run from oldest to newest and end on frame t itself. At t = 0 with
                    // 4 taps they read -3, -2, -1 and 0, and only the last one contributes.
                    const int p = t - (taps - 1) + j;
                    if (p < 0) continue;
                    for (int i = 0; i < in; ++i)
                        acc += static_cast<double>(W[((r * out + o) * taps + j) * in + i]) * x[static_cast<size_t>(p * in + i)];
                }
                y[static_cast<size_t>((t * S + r) * out + o)] = acc;
            }
    return y;
}

// Normalises each row of d values by itself, then scales by g and shifts by b. The variance is
// divided by d, not d - 1, and eps is added under the square root; a layer that differed in either
// would miss the tolerance.
Vec layerNorm(const Vec& x, int d, double eps, const float* g, const float* b) {
    Vec y(x.size());
    for (size_t r = 0; r < x.size() / static_cast<size_t>(d); ++r) {
        double mean = 0.0, var = 0.0;
        for (int i = 0; i < d; ++i) mean += x[r * d + i];
        mean /= d;
        for (int i = 0; i < d; ++i) var += (x[r * d + i] - mean) * (x[r * d + i] - mean);
        var /= d;
        for (int i = 0; i < d; ++i) y[r * d + i] = (x[r * d + i] - mean) / std::sqrt(var + eps) * g[i] + b[i];
    }
    return y;
}

}  // namespace

TEST(Layers, LinearMatchesReference) {
    Rng rng(1);
    Blob blob;
    const int in = 37, out = 45;
    // The arrays must be added in the order in which the layer takes them from the reader, weights
    // before biases. The returned values are kept to find the arrays again with blob.at.
    const int W = blob.add(rng, in * out, 0.3f), b = blob.add(rng, out, 0.3f);
    WeightReader r = blob.reader();
    Linear lin(r, in, out);
    // The blob's size includes the padding of each array to a multiple of 32, so this also checks
    // that the layer steps over it: 1665 weights take 1696 floats and 45 biases take 64, 1760 in
    // all.
    EXPECT_EQ(lin.floatsUsed, static_cast<int>(blob.data.size()));
    EXPECT_EQ(r.position(), static_cast<int64_t>(blob.data.size()));
    for (bool bias : {true, false}) {
        Tensor x = makeInput(rng, 16, in, 16 * out);
        // The reference has to be computed before the forward call, which replaces the contents of
        // x.
        const Vec ref = dense(toVec(x), in, out, blob.at(W), bias ? blob.at(b) : nullptr);
        bias ? lin.forward(x) : lin.forwardNoBias(x);
        EXPECT_EQ(x.rows(), 16);
        EXPECT_EQ(x.cols(), out);
        EXPECT_LT(relError(x.data, ref), 1e-6);
    }
}

TEST(Layers, MlpMatchesReferenceForEachActivation) {
    for (int flag : {0, 1, 2}) {
        Rng rng(2 + flag);
        Blob blob;
        const int in = 60, out = 70;
        int idx[6];
        idx[0] = blob.add(rng, in * out, 0.2f);
        idx[1] = blob.add(rng, out, 0.2f);
        idx[2] = blob.add(rng, out * out, 0.2f);
        idx[3] = blob.add(rng, out, 0.2f);
        idx[4] = blob.add(rng, out * out, 0.2f);
        idx[5] = blob.add(rng, out, 0.2f);
        WeightReader r = blob.reader();
        Mlp mlp(r, in, out, flag);
        EXPECT_EQ(mlp.floatsUsed, static_cast<int>(blob.data.size()));
        Tensor x = makeInput(rng, 16, in, 16 * out);
        Vec ref = dense(toVec(x), in, out, blob.at(idx[0]), blob.at(idx[1]));
        act(ref, flag);
        ref = dense(ref, out, out, blob.at(idx[2]), blob.at(idx[3]));
        act(ref, flag);
        // The third dense step has no activation after it; only the first two outputs pass through
        // act.
        ref = dense(ref, out, out, blob.at(idx[4]), blob.at(idx[5]));
        mlp.forward(x);
        EXPECT_LT(relError(x.data, ref), 1e-6) << "flag " << flag;
    }
}

TEST(Layers, Conv1dStreamingEqualsOnePass) {
    struct Case { int in, out, k, d, stride, chunk, chunks; };
    const Case cases[] = {
        {12, 20, 7, 1, 1, 16, 2},    // two chunks of 16 = one of 32
        {8, 8, 3, 27, 1, 16, 5},     // dilation 27: 54 frames of history across chunks
        {1, 24, 40, 1, 20, 960, 2},  // the source branch: stride 20
        {10, 6, 1, 1, 1, 5, 3},      // no history
    };
    for (const Case& c : cases) {
        Rng rng(10 + c.k);
        Blob blob;
        const int W = blob.add(rng, c.out * c.k * c.in, 0.3f), b = blob.add(rng, c.out, 0.3f);
        WeightReader r = blob.reader();
        // Output rows per chunk: 960 frames at stride 20 give 959 / 20 + 1 = 48. Since 960 is a
        // multiple of 20, each chunk starts on a stride step, and two chunks give the same 96 rows
        // as one pass.
        const int maxOut = (c.chunk - 1) / c.stride + 1;
        Conv1d layer(r, c.out, c.in, c.k, c.d, maxOut);
        EXPECT_EQ(layer.floatsUsed, static_cast<int>(blob.data.size()));
        // The layer keeps exactly the frames the oldest tap needs from earlier chunks: 54 for k =
        // 3 and d = 27, none for k = 1.
        EXPECT_EQ(layer.cache.rows(), (c.k - 1) * c.d);

        const int total = c.chunk * c.chunks;
        Tensor whole = makeInput(rng, total, c.in, total * std::max(c.in, c.out));
        const Vec ref = conv(toVec(whole), c.in, c.out, c.k, c.d, c.stride, blob.at(W), blob.at(b));
        for (int pass = 0; pass < 2; ++pass) {  // the second pass after reset() starts from silence again
            std::vector<float> got;
            for (int i = 0; i < c.chunks; ++i) {
                // A fresh tensor for each chunk, because forward changes its shape and contents in
                // place; `whole` stays untouched for the second pass.
                Tensor x = Tensor::withCapacity(c.chunk * std::max(c.in, c.out), c.in);
                x.reshape(c.chunk, c.in);
                std::copy(whole.row(i * c.chunk), whole.row((i + 1) * c.chunk), x.data);
                layer.forward(x, c.stride);
                ASSERT_EQ(x.rows(), maxOut);
                ASSERT_EQ(x.cols(), c.out);
                got.insert(got.end(), x.data, x.data + x.size);
            }
            // relError receives only a pointer for the streamed output, so the lengths must be
            // known to agree first.
            ASSERT_EQ(got.size(), ref.size());
            EXPECT_LT(relError(got.data(), ref), 1e-6) << "k " << c.k << " d " << c.d << " pass " << pass;
            // Without this the second pass would begin with the end of the first one as its
            // history, and its first rows would differ from the reference.
            layer.reset();
        }
    }
}

TEST(Layers, ConvTranspose1dStreamingEqualsOnePass) {
    struct Case { int in, out, K; bool noBias; int chunk, chunks; };
    const Case cases[] = {
        {20, 12, 6, false, 16, 3},   // taps 2, S 3: 16 frames -> 48
        {18, 1, 16, true, 960, 2},   // taps 4, S 4, no bias: 960 -> 3840
        {16, 8, 10, false, 48, 2},   // S 5
    };
    for (const Case& c : cases) {
        Rng rng(20 + c.K);
        Blob blob;
        const int W = blob.add(rng, c.in * c.K * c.out, 0.3f);
        // -1 marks a missing bias. No array is added then, so the floatsUsed check also shows that
        // the layer takes none.
        const int b = c.noBias ? -1 : blob.add(rng, c.out, 0.3f);
        WeightReader r = blob.reader();
        ConvTranspose1d layer(r, c.in, c.out, c.K, 1, c.noBias, c.chunk);
        EXPECT_EQ(layer.floatsUsed, static_cast<int>(blob.data.size()));
        // K covers all taps of all phases, so S = K / taps: 6 / 2 = 3 and 10 / 2 = 5 with a bias,
        // 16 / 4 = 4 without.
        const int taps = c.noBias ? 4 : 2, S = c.K / taps;
        const int total = c.chunk * c.chunks;
        Tensor whole = makeInput(rng, total, c.in, total * c.in);
        const Vec ref = convTranspose(toVec(whole), c.in, c.out, taps, S, blob.at(W), b < 0 ? nullptr : blob.at(b));
        std::vector<float> got;
        for (int i = 0; i < c.chunks; ++i) {
            // The output can be larger than the input even with fewer channels: in the last case
            // 48 frames of 16 become 240 rows of 8, so each input frame needs room for 5 * 8 = 40
            // floats.
            Tensor x = Tensor::withCapacity(c.chunk * std::max(c.in, S * c.out), c.in);
            x.reshape(c.chunk, c.in);
            std::copy(whole.row(i * c.chunk), whole.row((i + 1) * c.chunk), x.data);
            layer.forward(x);
            ASSERT_EQ(x.rows(), c.chunk * S);
            ASSERT_EQ(x.cols(), c.out);
            got.insert(got.end(), x.data, x.data + x.size);
        }
        EXPECT_LT(relError(got.data(), ref), 1e-6) << "K " << c.K;
    }
}

// The leaky ReLU taken in by a convolution, and row ranges split over a pool, give the bits of an
// activation pass before the layer on one thread, chunk after chunk.
TEST(Layers, ConvolutionsWithTheirInputActivationSplitOverAPoolGiveTheSameBits) {
    struct Case { int in, out, k, d, stride, chunk; bool transposed; };
    const Case cases[] = {
        {64, 64, 3, 27, 1, 16, false},   // history longer than a chunk
        {64, 64, 3, 9, 1, 960, false},   // dilated: columns gathered in parallel row ranges
        {64, 64, 3, 1, 1, 959, false},   // read from the window, an odd length
        {1, 64, 40, 1, 20, 960, false},  // strided
        {12, 20, 7, 1, 1, 1, false},     // a single row
        {128, 64, 8, 1, 1, 240, true},   // upsampling by 4
        {18, 1, 16, 1, 1, 960, true},    // no bias
    };
    WorkerPool pool(3);
    for (const Case& c : cases) {
        SCOPED_TRACE("in " + std::to_string(c.in) + " k " + std::to_string(c.k) + " d " + std::to_string(c.d) +
                     " chunk " + std::to_string(c.chunk));
        Rng rng(40 + c.k);
        Blob blob;
        // The weight count is the same for both kinds of layer. The bias is added even for the
        // case that has none; there it simply stays unread at the end of the blob.
        blob.add(rng, c.out * c.k * c.in, 0.3f);
        blob.add(rng, c.out, 0.3f);
        // k is a generous bound for the upsampling factor, which is k divided by the number of
        // taps. With k = 8 the factor is 4, so half of this would already be enough for the rows.
        const int capacity = c.chunk * std::max(c.in, c.out) * (c.transposed ? c.k : 1);
        std::vector<float> separate, fused;
        // The layers are built anew for each mode, so both start from silent history and read the
        // same weights.
        for (bool split : {false, true}) {
            WeightReader r = blob.reader();
            Conv1d conv;
            ConvTranspose1d up;
            if (c.transposed)
                up = ConvTranspose1d(r, c.in, c.out, c.k, 1, c.out == 1, c.chunk);
            else
                conv = Conv1d(r, c.out, c.in, c.k, c.d, (c.chunk - 1) / c.stride + 1);
            // The same seed in both modes makes the three input chunks identical; otherwise the
            // outputs could not be compared exactly.
            Rng input(7);
            for (int chunk = 0; chunk < 3; ++chunk) {
                Tensor x = makeInput(input, c.chunk, c.in, capacity);
                Tensor y = Tensor::withCapacity(capacity, c.out);
                if (!split) {
                    leakyRelu(x.data, x.size, 0.2f);
                    c.transposed ? up.forward(x) : conv.forward(x, c.stride);
                    separate.insert(separate.end(), x.data, x.data + x.size);
                    continue;
                }
                // The pool is in effect only while this object lives, that is for the rest of this
                // chunk; the separate mode has already left through `continue` and runs without
                // it.
                const WorkerPool::Scope scope(&pool);
                if (c.transposed) {
                    up.forward(x, 0.2f);
                    // The transposed layer works in place, while the convolution below writes to a
                    // second tensor; after the copy both leave their result in y.
                    y.copyFrom(x);
                } else {
                    conv.forward(x, y, c.stride, 0.2f);
                }
                fused.insert(fused.end(), y.data, y.data + y.size);
            }
        }
        // Two empty vectors would compare equal, so the exact comparison below means something
        // only if output was collected.
        ASSERT_FALSE(separate.empty());
        EXPECT_EQ(fused, separate);
    }
}

TEST(Layers, LayerNormMatchesReferenceAndConstantRowGivesBeta) {
    Rng rng(30);
    Blob blob;
    const int d = 50;
    const int g = blob.add(rng, d, 0.5f, 1.0f), b = blob.add(rng, d, 0.5f);
    WeightReader r = blob.reader();
    LayerNorm norm(r, d, 1e-5f);
    // Two arrays of 50 values, each padded to 64.
    EXPECT_EQ(norm.floatsUsed, 128);
    Tensor x = makeInput(rng, 5, d, 5 * d, 3.0f);
    const Vec ref = layerNorm(toVec(x), d, 1e-5, blob.at(g), blob.at(b));
    norm.forward(x);
    EXPECT_LT(relError(x.data, ref), 1e-6);

    Tensor same = makeInput(rng, 1, d, d);
    for (int i = 0; i < d; ++i) same.data[i] = 7.25f;
    // In a constant row every value equals the mean, so only beta should remain. The tiny eps
    // makes this strict: dividing by sqrt(1e-12) = 1e-6 would magnify a small rounding error in
    // the mean nearly a million times. It also keeps the zero variance from giving 0 / 0.
    LayerNorm tight(blob.at(g), blob.at(b), d, 1e-12f);
    tight.forward(same);
    for (int i = 0; i < d; ++i) EXPECT_NEAR(same.data[i], blob.at(b)[i], 1e-6);
}

TEST(Layers, AdaptiveLayerNormConditionsOnStyle) {
    Rng rng(31);
    Blob blob;
    const int d = 40;
    const int W = blob.add(rng, 2 * d * d, 0.1f), b = blob.add(rng, 2 * d, 0.5f, 0.5f);
    WeightReader r = blob.reader();
    AdaptiveLayerNorm norm(r, d, 1e-12f);
    EXPECT_EQ(norm.floatsUsed, static_cast<int>(blob.data.size()));
    // Before any style, and with the zero style, gamma and beta are b.
    for (int i = 0; i < 2 * d; ++i) EXPECT_EQ(norm.gammaBeta.data[i], blob.at(b)[i]);
    std::vector<float> zero(d, 0.0f);
    norm.condition(zero.data());
    // Exact equality is right here, since a zero style adds only zero products to b.
    for (int i = 0; i < 2 * d; ++i) EXPECT_EQ(norm.gammaBeta.data[i], blob.at(b)[i]);

    std::vector<float> style(d);
    for (float& s : style) s = rng.uniform(1.0f);
    norm.condition(style.data());
    Vec gb(2 * d);
    for (int o = 0; o < 2 * d; ++o) {
        gb[o] = blob.at(b)[o];
        // These weights are stored as [out][in], the opposite of the order `dense` uses. The first
        // d outputs are gamma and the next d are beta.
        for (int i = 0; i < d; ++i) gb[o] += static_cast<double>(blob.at(W)[o * d + i]) * style[i];
    }
    EXPECT_LT(relError(norm.gammaBeta.data, gb), 1e-6);
    std::vector<float> g32(gb.begin(), gb.begin() + d), b32(gb.begin() + d, gb.end());
    Tensor x = makeInput(rng, 4, d, 4 * d, 2.0f);
    const Vec ref = layerNorm(toVec(x), d, 1e-12, g32.data(), b32.data());
    norm.forward(x);
    // The bound is looser than elsewhere because the layer's gamma and beta already carry their
    // own float error, which adds to that of the normalisation.
    EXPECT_LT(relError(x.data, ref), 1e-5);
}

TEST(Layers, ReaderRefusesArraysPastTheBlob) {
    Rng rng(40);
    Blob blob;
    blob.add(rng, 100, 1.0f);  // 128 floats: too few for a Linear 10 -> 12 (120 + 12 -> 128 + 32)
    WeightReader r = blob.reader();
    // The 120 weights round up to exactly the 128 floats present, so it is the biases that find
    // nothing left.
    EXPECT_THROW(Linear(r, 10, 12), WeightError);
    std::vector<ArraySpec> layout = {{"W", 120}, {"b", 13}};
    // 256 floats are more than the 160 this layer needs, so only the disagreement with the layout
    // can cause the refusal.
    std::vector<float> data(256, 0.0f);
    WeightReader checked(data.data(), 256, &layout);
    EXPECT_THROW(Linear(checked, 10, 12), WeightError);  // the layout says 13 biases
}
