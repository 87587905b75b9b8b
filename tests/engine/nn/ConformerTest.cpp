// The Conformer block and its modules against a double-precision reference that keeps its own
// attention history and convolution cache, over enough calls to fill and slide the history.
#include "Conformer.h"
#include "TestWeights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

using namespace nn;
using nntest::Blob;
using nntest::relError;
using nntest::Rng;

namespace {

using Vec = std::vector<double>;

// Builds one block's weights as a single flat blob. The int members hold the index that `blob.add`
// returned for each array, and `at()` turns it into a pointer, so the reference can look arrays up
// in any order.
struct BlockWeights {
    int d, H, dk, h;
    bool adaptive;
    Blob blob;
    // attention: q bq k bk v bv o bo pos u v; ffn W1 b1 W2 b2 (x2); conv 8 arrays; norms 5 x 2.
    int att[11], ffn[4], mac[4], conv[8], norm[5][2];

    // The `add` calls run in the order the block reads its arrays from the reader, so moving one
    // shifts everything after it. The order also fixes which random values each array gets.
    BlockWeights(uint64_t seed, int H_, int dk_, int h_, bool adaptive_)
        : d(H_ * dk_), H(H_), dk(dk_), h(h_), adaptive(adaptive_) {
        Rng rng(seed);
        // Weights shrink with the square root of the input count, so a sum over many inputs stays
        // near the size of one. For d = 40 the scale is about 0.158, for h = 72 about 0.118.
        const float wd = 1.0f / std::sqrt(static_cast<float>(d)), wh = 1.0f / std::sqrt(static_cast<float>(h));
        for (int i = 0; i < 4; ++i) {
            att[2 * i] = blob.add(rng, d * d, wd);
            att[2 * i + 1] = blob.add(rng, d, 0.1f);
        }
        att[8] = blob.add(rng, d * d, wd);
        att[9] = blob.add(rng, d, 0.2f);
        att[10] = blob.add(rng, d, 0.2f);
        // `ffn` is stored before `mac`, although `RefBlock::forward` runs `mac` first.
        for (int* f : {ffn, mac}) {
            f[0] = blob.add(rng, d * h, wd);
            f[1] = blob.add(rng, h, 0.1f);
            f[2] = blob.add(rng, h * d, wh);
            f[3] = blob.add(rng, d, 0.1f);
        }
        // The two dense matrices of the convolution module, conv[0] and conv[4], are stored one
        // output after another, the reverse of the attention and feed-forward ones. That is why
        // `convModule` passes `transposed` as true.
        conv[0] = blob.add(rng, 2 * d * d, wd);
        conv[1] = blob.add(rng, 2 * d, 0.2f);
        conv[2] = blob.add(rng, d * 15, 0.25f);
        conv[3] = blob.add(rng, d, 0.1f);
        conv[4] = blob.add(rng, d * d, wd);
        conv[5] = blob.add(rng, d, 0.1f);
        conv[6] = blob.add(rng, d, 0.2f, 1.0f);
        conv[7] = blob.add(rng, d, 0.1f);
        for (auto& n : norm) {
            if (adaptive) {
                n[0] = blob.add(rng, 2 * d * d, 0.05f);
                n[1] = blob.add(rng, 2 * d, 0.1f);
                // Only the first d biases, the gains, are raised by 1. With a zero style an
                // adaptive norm then scales by about 1 and shifts by about 0, like the plain norm
                // in the other branch.
                for (int i = 0; i < d; ++i) blob.data[static_cast<size_t>(blob.offsets[n[1]] + i)] += 1.0f;
            } else {
                n[0] = blob.add(rng, d, 0.2f, 1.0f);
                n[1] = blob.add(rng, d, 0.1f);
            }
        }
    }
    const float* at(int i) const { return blob.at(i); }
};

// Applies y = xW + b row by row, taking the row count from the size of x. With in = 2 and out = 3,
// the weight from input 1 to output 0 is W[3] by default and W[1] when `transposed`.
Vec dense(const Vec& x, int in, int out, const float* W, const float* b, bool transposed = false) {
    const int rows = static_cast<int>(x.size()) / in;
    Vec y(static_cast<size_t>(rows * out));
    for (int r = 0; r < rows; ++r)
        for (int o = 0; o < out; ++o) {
            double acc = b[o];
            for (int i = 0; i < in; ++i)
                acc += x[static_cast<size_t>(r * in + i)] * (transposed ? W[o * in + i] : W[i * out + o]);
            y[static_cast<size_t>(r * out + o)] = acc;
        }
    return y;
}

double swishD(double v) { return v / (1.0 + std::exp(-v)); }
double sigmoidD(double v) { return 1.0 / (1.0 + std::exp(-v)); }

// Normalises each row over its d channels in place, with the variance divided by d, not d - 1.
// `eps` sits inside the square root, so a constant row gives 0 / sqrt(eps) and comes out as `b`
// instead of NaN.
void layerNorm(Vec& x, int d, double eps, const double* g, const double* b) {
    for (size_t r = 0; r < x.size() / static_cast<size_t>(d); ++r) {
        double mean = 0.0, var = 0.0;
        for (int i = 0; i < d; ++i) mean += x[r * d + i];
        mean /= d;
        for (int i = 0; i < d; ++i) var += (x[r * d + i] - mean) * (x[r * d + i] - mean);
        var /= d;
        for (int i = 0; i < d; ++i) x[r * d + i] = (x[r * d + i] - mean) / std::sqrt(var + eps) * g[i] + b[i];
    }
}

// Holds references to the weights and the table, so both must outlive it. The state carried
// between `forward` calls is the key and value history and the convolution cache.
struct RefBlock {
    const BlockWeights& w;
    const PositionalTable& table;
    std::deque<Vec> keys, values;  // one row of d per frame
    Vec convCache;
    std::vector<Vec> gammaBeta;  // per norm: 2d values

    RefBlock(const BlockWeights& w_, const PositionalTable& t) : w(w_), table(t) {
        reset();
        condition(std::vector<float>(static_cast<size_t>(w.d), 0.0f));
    }
    // Leaves `gammaBeta` alone, so a style set earlier still applies after a reset.
    void reset() {
        keys.clear();
        values.clear();
        const int d = w.d;
        convCache.assign(static_cast<size_t>(14 * d), 0.0);
        // The 14 cached rows hold what the gated layer gives for a zero input, when only its bias
        // is left: first half times the sigmoid of the second. A fresh stream thus behaves as if
        // zero frames had come before it, which differs from a cache of zeros.
        for (int r = 0; r < 14; ++r)
            for (int c = 0; c < d; ++c) convCache[static_cast<size_t>(r * d + c)] = w.at(w.conv[1])[c] * sigmoidD(w.at(w.conv[1])[d + c]);
    }
    // Fills the same layout for both kinds of norm, d gains followed by d shifts, so `norm` need
    // not know which kind it has. Plain norms ignore the style.
    void condition(const std::vector<float>& style) {
        const int d = w.d;
        gammaBeta.assign(5, Vec(static_cast<size_t>(2 * d)));
        for (int n = 0; n < 5; ++n) {
            for (int o = 0; o < 2 * d; ++o) {
                if (!w.adaptive) {
                    gammaBeta[n][o] = o < d ? w.at(w.norm[n][0])[o] : w.at(w.norm[n][1])[o - d];
                    continue;
                }
                double acc = w.at(w.norm[n][1])[o];
                for (int i = 0; i < d; ++i) acc += static_cast<double>(w.at(w.norm[n][0])[o * d + i]) * style[static_cast<size_t>(i)];
                gammaBeta[n][o] = acc;
            }
        }
    }
    void norm(Vec& x, int n) { layerNorm(x, w.d, 1e-12, gammaBeta[n].data(), gammaBeta[n].data() + w.d); }

    Vec feedForward(const Vec& x, const int* f) {
        Vec y = dense(x, w.d, w.h, w.at(f[0]), w.at(f[1]));
        for (double& v : y) v = swishD(v);
        return dense(y, w.h, w.d, w.at(f[2]), w.at(f[3]));
    }

    Vec attention(const Vec& x) {
        const int d = w.d, T = static_cast<int>(x.size()) / d, H = w.H, dk = w.dk;
        const Vec q = dense(x, d, d, w.at(w.att[0]), w.at(w.att[1]));
        const Vec k = dense(x, d, d, w.at(w.att[2]), w.at(w.att[3]));
        const Vec v = dense(x, d, d, w.at(w.att[4]), w.at(w.att[5]));
        // The new frames join the history before any scoring, and no mask is applied, so each
        // query sees its whole chunk, later frames included.
        for (int t = 0; t < T; ++t) {
            keys.emplace_back(k.begin() + t * d, k.begin() + (t + 1) * d);
            values.emplace_back(v.begin() + t * d, v.begin() + (t + 1) * d);
        }
        int o = 0;
        // The history is capped at 20 chunks, and the oldest chunk leaves only after the new one
        // is in. With T = 16 the 21st call reaches 336 frames and drops back to 320.
        if (static_cast<int>(keys.size()) > 20 * T) {
            for (int t = 0; t < T; ++t) {
                keys.pop_front();
                values.pop_front();
            }
            // On calls that drop a chunk, the position rows start at T instead of 0. For T = 16
            // they run from 16 to 335, so the table needs at least 336 rows.
            o = T;
        }
        const int L = static_cast<int>(keys.size());
        Vec ctx(static_cast<size_t>(T * d), 0.0);
        for (int t = 0; t < T; ++t)
            for (int hd = 0; hd < H; ++hd) {
                Vec s(static_cast<size_t>(L));
                for (int j = 0; j < L; ++j) {
                    double ac = 0.0, bd = 0.0;
                    for (int c = 0; c < dk; ++c) {
                        const int col = hd * dk + c;
                        double p = 0.0;  // positional row o + j projected by Wpos
                        // The row depends on the key index j and not on the query t, so all
                        // queries of a chunk share the same position terms.
                        for (int i = 0; i < d; ++i) p += static_cast<double>(table.row(o + j)[i]) * w.at(w.att[8])[i * d + col];
                        ac += (q[static_cast<size_t>(t * d + col)] + w.at(w.att[9])[col]) * keys[static_cast<size_t>(j)][static_cast<size_t>(col)];
                        bd += (q[static_cast<size_t>(t * d + col)] + w.at(w.att[10])[col]) * p;
                    }
                    s[static_cast<size_t>(j)] = (ac + bd) / std::sqrt(static_cast<double>(dk));
                }
                // Subtracting the largest score keeps each exponential at 1 or below, so none
                // overflows and `sum` is at least 1. The loop leaves unnormalised values in `s`;
                // the division by `sum` comes when the values are mixed.
                double top = s[0], sum = 0.0;
                for (double e : s) top = std::max(top, e);
                for (double& e : s) sum += (e = std::exp(e - top));
                for (int j = 0; j < L; ++j)
                    for (int c = 0; c < dk; ++c)
                        ctx[static_cast<size_t>(t * d + hd * dk + c)] += s[static_cast<size_t>(j)] / sum * values[static_cast<size_t>(j)][static_cast<size_t>(hd * dk + c)];
            }
        return dense(ctx, d, d, w.at(w.att[6]), w.at(w.att[7]));
    }

    Vec convModule(const Vec& x) {
        const int d = w.d, T = static_cast<int>(x.size()) / d;
        const Vec hid = dense(x, d, 2 * d, w.at(w.conv[0]), w.at(w.conv[1]), true);
        // With 14 old rows in front, output t reads rows t to t + 14 of `z`, and the last of these
        // is input frame t. The convolution therefore never looks ahead.
        Vec z = convCache;
        for (int t = 0; t < T; ++t)
            for (int c = 0; c < d; ++c) z.push_back(hid[static_cast<size_t>(t * 2 * d + c)] * sigmoidD(hid[static_cast<size_t>(t * 2 * d + d + c)]));
        Vec y(static_cast<size_t>(T * d));
        for (int t = 0; t < T; ++t)
            for (int c = 0; c < d; ++c) {
                double acc = w.at(w.conv[3])[c];
                for (int j = 0; j < 15; ++j) acc += static_cast<double>(w.at(w.conv[2])[c * 15 + j]) * z[static_cast<size_t>((t + j) * d + c)];
                y[static_cast<size_t>(t * d + c)] = acc;
            }
        // Taking the tail of `z`, not just the new rows, also works for chunks shorter than 14.
        // With T = 4, `z` has 18 rows and the cache keeps 10 old ones and 4 new ones.
        convCache.assign(z.end() - 14 * d, z.end());
        Vec g(w.at(w.conv[6]), w.at(w.conv[6]) + d), b(w.at(w.conv[7]), w.at(w.conv[7]) + d);
        layerNorm(y, d, 1e-5, g.data(), b.data());
        for (double& v : y) v = swishD(v);
        return dense(y, d, d, w.at(w.conv[4]), w.at(w.conv[5]), true);
    }

    // Norm order in the file: ff, mha, ffMacaron, conv, final.
    void forward(Vec& x) {
        // The feed-forward steps normalise the copy `r` and add half of the result to `x`.
        // Attention and convolution do the reverse: `r` keeps the unnormalised input, which is
        // added back at full weight.
        Vec r = x;
        norm(r, 2);
        r = feedForward(r, w.mac);
        for (size_t i = 0; i < x.size(); ++i) x[i] += 0.5 * r[i];
        r = x;
        norm(x, 1);
        x = attention(x);
        for (size_t i = 0; i < x.size(); ++i) x[i] += r[i];
        r = x;
        norm(x, 3);
        x = convModule(x);
        for (size_t i = 0; i < x.size(); ++i) x[i] += r[i];
        r = x;
        norm(r, 0);
        r = feedForward(r, w.ffn);
        for (size_t i = 0; i < x.size(); ++i) x[i] += 0.5 * r[i];
        norm(x, 4);
    }
};

// `style` may be null, but the `condition` call is still compiled for each Block type, so every
// type used here must have that method.
template <class Block>
void runAgainstReference(const BlockWeights& w, const PositionalTable& table, int T, int calls,
                         const std::vector<float>* style) {
    WeightReader r = w.blob.reader();
    Block block(r, table, w.H, w.dk, w.d, w.h, true, T);
    // Both checks compare against the whole blob, so an array that is skipped or read with the
    // wrong size shows up here, before any output is compared.
    EXPECT_EQ(block.floatsUsed, static_cast<int>(w.blob.data.size()));
    EXPECT_EQ(r.position(), static_cast<int64_t>(w.blob.data.size()));
    RefBlock ref(w, table);
    if (style) {
        block.condition(style->data());
        ref.condition(*style);
    }
    Rng rng(99);
    for (int call = 0; call < calls; ++call) {
        // Needs at least 3 calls for the reset to happen. With 50 calls it comes before call 47,
        // leaving three calls on a restarted history. The style is not set again, so it has to
        // survive the reset.
        if (call == calls - 3) {  // a reset mid-stream: both start from an empty history again
            block.reset();
            ref.reset();
        }
        Tensor x = Tensor::withCapacity(T * w.d, w.d);
        x.reshape(T, w.d);
        Vec xr(static_cast<size_t>(T * w.d));
        // Both sides get the same float value, so input rounding adds nothing to the measured
        // error.
        for (int i = 0; i < T * w.d; ++i) xr[static_cast<size_t>(i)] = x.data[i] = rng.uniform(2.0f);
        block.forward(x);
        ref.forward(xr);
        ASSERT_EQ(x.rows(), T);
        EXPECT_LT(relError(x.data, xr), 2e-5) << "call " << call;
        // With T = 16 and 50 calls, call 4 expects 80 frames, call 30 the cap of 320, and call 47,
        // the first after the reset, 16 again.
        const int expectFrames = call < calls - 3 ? std::min(call + 1, 20) * T : (call - (calls - 3) + 1) * T;
        EXPECT_EQ(block.attention.frames, expectFrames) << "call " << call;
        EXPECT_EQ(block.attention.positionOffset, 0);
    }
}

}  // namespace

// 50 calls: the history fills, slides and, about call 42, moves back to the start of its buffers.
TEST(Conformer, PlainBlockMatchesReferenceWhileHistorySlides) {
    const BlockWeights w(1, 2, 20, 72, false);  // d = 40: padded biases
    const PositionalTable table = PositionalTable::power(w.d, 400);
    runAgainstReference<ConformerBlock>(w, table, 16, 50, nullptr);
}

TEST(Conformer, EncoderShapedBlockWithFourFrameChunks) {
    // Chunks of 4 are shorter than the 14 cached convolution rows, so the cache mixes rows from
    // several calls. The history is capped at 80 frames here.
    const BlockWeights w(2, 4, 10, 48, false);
    const PositionalTable table = PositionalTable::exponential(w.d, 400);
    runAgainstReference<ConformerBlock>(w, table, 4, 50, nullptr);
}

// Six calls put the reset at call 3, so the history stays at 48 frames or fewer and never slides.
// This case is about the adaptive norms.
TEST(Conformer, SpeakerBlockConditionedOnStyle) {
    const BlockWeights w(3, 2, 20, 64, true);
    const PositionalTable table = PositionalTable::power(w.d, 400);
    Rng rng(5);
    std::vector<float> style(static_cast<size_t>(w.d));
    for (float& s : style) s = rng.uniform(1.0f);
    runAgainstReference<SpeakerConformerBlock>(w, table, 16, 6, &style);
}

TEST(Conformer, ConvModuleStreamsAndStartsFromItsRestValue) {
    const BlockWeights w(4, 2, 20, 64, false);
    // The module's arrays start at conv[0]; read from there in a blob of its own.
    const int64_t start = w.blob.offsets[static_cast<size_t>(w.conv[0])];
    // Each module gets its own reader at the same start, because reading moves the position. Both
    // then hold equal weights.
    WeightReader r1(w.blob.data.data() + start, static_cast<int64_t>(w.blob.data.size()) - start);
    WeightReader r2(w.blob.data.data() + start, static_cast<int64_t>(w.blob.data.size()) - start);
    ConvModule whole(r1, w.d, true, 32), pieces(r2, w.d, true, 16);

    // Zero input right after construction: the same row T times.
    Tensor z = Tensor::withCapacity(16 * w.d, w.d);
    z.reshape(16, w.d);
    z.zero();
    pieces.forward(z);
    // Zero frames pass the gate as the same row the cache starts with, so every window of 15 rows
    // is alike and so are the outputs. A cache that started from zeros would make the first rows
    // differ.
    for (int t = 1; t < 16; ++t)
        for (int c = 0; c < w.d; ++c) ASSERT_NEAR(z.row(t)[c], z.row(0)[c], 1e-6f);  // BLAS kernels may round rows differently
    pieces.reset();

    Rng rng(6);
    Tensor a = Tensor::withCapacity(32 * w.d, w.d);
    a.reshape(32, w.d);
    for (int i = 0; i < a.size; ++i) a.data[i] = rng.uniform(1.0f);
    std::vector<float> got;
    // The second half depends on the cache: output row 16 needs gated rows 2 to 16, and rows 2 to
    // 15 came from the first call.
    for (int half = 0; half < 2; ++half) {
        Tensor x = Tensor::withCapacity(16 * w.d, w.d);
        x.reshape(16, w.d);
        // `forward` overwrites its tensor, so the halves are copied out and `a` stays intact until
        // `whole` runs on it.
        std::copy(a.row(16 * half), a.row(16 * half + 16), x.data);
        pieces.forward(x);
        got.insert(got.end(), x.data, x.data + x.size);
    }
    whole.forward(a);
    EXPECT_LT(relError(got.data(), Vec(a.data, a.data + a.size)), 1e-6);
}

TEST(Conformer, PositionalTableForms) {
    const PositionalTable p = PositionalTable::power(192, 400);
    const PositionalTable e = PositionalTable::exponential(256, 400);
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(p.row(0)[2 * i], 0.0f);
        EXPECT_EQ(p.row(0)[2 * i + 1], 1.0f);
        const float w = static_cast<float>(1.0 / std::pow(10000.0, 2.0 * i / 192));
        // The frequency and the angle are each rounded to float before the sine is taken in
        // double. The exact comparisons below hold only with this order of rounding. Row 335 is
        // the last one a sliding history of 16-frame chunks reaches.
        const float arg = 335.0f * w;
        EXPECT_EQ(p.row(335)[2 * i], static_cast<float>(std::sin(static_cast<double>(arg))));
        EXPECT_EQ(p.row(335)[2 * i + 1], static_cast<float>(std::cos(static_cast<double>(arg))));
    }
    // Here the frequency comes from `exp` instead of `pow`. Row 83 is the last one used with
    // 4-frame chunks: 4 + 80 - 1.
    const float w1 = static_cast<float>(std::exp(-2.0 * 9.21034049987793 / 256));
    EXPECT_EQ(e.row(83)[2], static_cast<float>(std::sin(static_cast<double>(83.0f * w1))));
    // This side skips the float rounding of frequency and angle, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(e.row(83)[2], std::sin(83.0 * std::pow(10000.0, -2.0 / 256)), 1e-5);
}

TEST(Conformer, BlockSizesOfTheThreeStacks) {
    struct Case { int H, dk, h; bool adaptive; int floats; };
    // A plain block holds 8dd + 4dh + 39d + 2h floats. For d = 192 and h = 1024 that is 294912 +
    // 786432 + 7488 + 2048 = 1090880. Adaptive norms add 10dd, here 368640, which gives 1459520.
    const Case cases[] = {{2, 96, 1024, false, 1090880}, {2, 96, 1024, true, 1459520}, {4, 64, 2048, false, 2635520}};
    for (const Case& c : cases) {
        // Zeros are enough because only sizes are checked and `forward` is never run.
        std::vector<float> zeros(static_cast<size_t>(c.floats), 0.0f);
        const int d = c.H * c.dk;
        const PositionalTable table = PositionalTable::power(d, 400);
        WeightReader r(zeros.data(), c.floats);
        if (c.adaptive) {
            SpeakerConformerBlock b(r, table, c.H, c.dk, d, c.h);
            EXPECT_EQ(b.floatsUsed, c.floats);
        } else {
            ConformerBlock b(r, table, c.H, c.dk, d, c.h);
            EXPECT_EQ(b.floatsUsed, c.floats);
            // The last constructor arguments are left out here, so this checks the default chunk
            // size: 4 rows at width 256, 16 at width 192.
            EXPECT_EQ(b.attention.maxRows, d == 256 ? 4 : 16);
        }
        EXPECT_EQ(r.position(), c.floats);
    }
}
