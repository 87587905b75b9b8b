/*
 * Checks the log filter-bank values of a single 400-sample frame against a separate
 * double-precision computation, and then the exact sample counts at which pushed audio becomes
 * frames and chunks. Frames start 160 samples apart. A chunk takes 19 of them and its last three
 * also open the next one, so chunks follow each other every 16 frames, or 2,560 samples.
 */
#include "FeatureExtractor.h"
#include "TestWeights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace nn;

namespace {

// Three sines and a constant of 200 at 16 kHz. Their peaks sum to at most 10,700, so the cast
// cannot overflow. The offset moves the start: vowel(400, 123) equals samples 123 to 522 of a
// longer signal.
std::vector<int16_t> vowel(int n, int offset = 0) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = (i + offset) / 16000.0;
        s[static_cast<size_t>(i)] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 140 * t) + 3000 * std::sin(2 * M_PI * 700 * t) +
                                                         1500 * std::sin(2 * M_PI * 2200 * t) + 200);
    }
    return s;
}

// The whole frame computation in double, with a direct DFT and the filter bank built here. The
// centred samples and the windowed frame are rounded to float, where the engine stores them:
// low-energy filters are sensitive to that rounding far beyond float precision.
std::vector<double> referenceFrame(const int16_t* s) {
    double x[400], mean = 0.0;
    for (int n = 0; n < 400; ++n) mean += (x[n] = s[n]);
    mean /= 400;
    for (double& v : x) v = static_cast<float>(v - mean);
    double y[512] = {};
    for (int n = 0; n < 400; ++n) {
        const double w = std::pow(0.5 - 0.5 * std::cos(2 * M_PI * n / 399), 0.85);
        // The first sample has no predecessor and uses itself; the window is zero there, so y[0]
        // is zero either way.
        y[n] = static_cast<float>((x[n] - 0.97 * x[n > 0 ? n - 1 : 0]) * static_cast<float>(w));
    }
    double power[256];
    // Bins are 16000 / 512 = 31.25 Hz apart. Bin 256 can be left out: at 8000 Hz it is the right
    // edge of the last filter, where the weight is zero.
    for (int k = 0; k < 256; ++k) {
        std::complex<double> acc = 0.0;
        for (int n = 0; n < 512; ++n) acc += y[n] * std::polar(1.0, -2 * M_PI * k * n / 512);
        power[k] = std::norm(acc);
    }
    auto mel = [](double f) { return 1127.0 * std::log(1.0 + f / 700.0); };
    // 80 half-overlapping triangles need 82 evenly spaced edges, hence 81 steps.
    const double lo = mel(20), step = (mel(8000) - lo) / 81;
    std::vector<double> out(80);
    for (int j = 0; j < 80; ++j) {
        const double l = lo + j * step, c = l + step, r = c + step;
        double e = 0.0;
        for (int k = 0; k < 256; ++k) {
            const double m = mel(k * 31.25);
            if (l < m && m <= c) e += power[k] * (m - l) / (c - l);
            else if (c < m && m < r) e += power[k] * (r - m) / (r - c);
        }
        // The lower bound keeps the logarithm finite when a filter gathers no energy.
        out[static_cast<size_t>(j)] = std::log(std::max(e, 0.01));
    }
    return out;
}

// The engine's warm-up: 640-sample blocks of silence until a chunk is queued, which is dropped.
void warmUp(FeatureExtractor& fe) {
    const std::vector<int16_t> zeros(640, 0);
    while (fe.chunkCount() == 0) fe.push(zeros.data(), 640);
    fe.popChunk();
}

}  // namespace

TEST(FeatureExtractor, FilterBankSpotValues) {
    EXPECT_FLOAT_EQ(FeatureExtractor::melWeight(0, 1), 0.50398326f);
    // Bin 2 lies on the falling side of filter 0 and the rising side of filter 1, so its two
    // weights add up to one.
    EXPECT_FLOAT_EQ(FeatureExtractor::melWeight(0, 2), 0.13572337f);
    EXPECT_FLOAT_EQ(FeatureExtractor::melWeight(1, 2), 0.86427665f);
    EXPECT_EQ(FeatureExtractor::melWeight(0, 0), 0.0f);
    EXPECT_EQ(FeatureExtractor::melWeight(79, 239), 0.0f);
    EXPECT_FLOAT_EQ(FeatureExtractor::melWeight(79, 240), 0.07599067f);
    EXPECT_FLOAT_EQ(FeatureExtractor::melWeight(79, 248), 0.9477717f);
    EXPECT_FLOAT_EQ(FeatureExtractor::melWeight(79, 255), 0.116971225f);
    EXPECT_EQ(FeatureExtractor::window()[0], 0.0f);
    EXPECT_FLOAT_EQ(FeatureExtractor::window()[199], static_cast<float>(std::pow(0.5 - 0.5 * std::cos(2 * M_PI * 199 / 399), 0.85)));
}

TEST(FeatureExtractor, FrameMatchesDoublePrecisionReference) {
    const std::vector<int16_t> s = vowel(400, 123);
    float out[80];
    FeatureExtractor fe;
    fe.computeFrame(s.data(), out);
    const std::vector<double> ref = referenceFrame(s.data());
    for (int j = 0; j < 80; ++j) EXPECT_NEAR(out[j], ref[static_cast<size_t>(j)], 1e-4) << "filter " << j;
}

TEST(FeatureExtractor, SilenceAndConstantGiveTheFloor) {
    for (int16_t value : {int16_t(0), int16_t(1234), int16_t(-32768)}) {
        const std::vector<int16_t> s(400, value);
        float out[80];
        FeatureExtractor fe;
        fe.computeFrame(s.data(), out);
        // Removing the mean turns a constant into zeros, so the energy bound decides: log(0.01) =
        // -4.6051702.
        for (float v : out) EXPECT_FLOAT_EQ(v, -4.6051702f) << value;
    }
}

TEST(FeatureExtractor, FrameAndChunkBoundaries) {
    FeatureExtractor fe;
    const std::vector<int16_t> s = vowel(20000);
    // Frame n ends at sample 400 + (n - 1) * 160, so 400 samples complete one, 560 two, 3,120
    // eighteen and 3,280 nineteen.
    fe.push(s.data(), 399);
    EXPECT_EQ(fe.pendingFrames(), 0);
    fe.push(s.data() + 399, 1);
    EXPECT_EQ(fe.pendingFrames(), 1);
    fe.push(s.data() + 400, 160);
    EXPECT_EQ(fe.pendingFrames(), 2);
    // Frame 19 completes the first chunk, frame 35 the second.
    fe.push(s.data() + 560, 160 * 16);
    EXPECT_EQ(fe.chunkCount(), 0);
    EXPECT_EQ(fe.pendingFrames(), 18);
    fe.push(s.data() + 3120, 160);
    ASSERT_EQ(fe.chunkCount(), 1);
    EXPECT_EQ(fe.pendingFrames(), 3);
    fe.push(s.data() + 3280, 160 * 15);
    EXPECT_EQ(fe.chunkCount(), 1);
    fe.push(s.data() + 5680, 160);
    ASSERT_EQ(fe.chunkCount(), 2);
    auto first = fe.popChunk();
    auto second = fe.popChunk();
    ASSERT_EQ(first->rows(), 19);
    ASSERT_EQ(first->cols(), 80);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 80; ++c) EXPECT_EQ(second->row(r)[c], first->row(16 + r)[c]);
    // Frame 19 is samples 2880..3279.
    float frame[80];
    fe.computeFrame(s.data() + 2880, frame);
    for (int c = 0; c < 80; ++c) EXPECT_EQ(first->row(18)[c], frame[c]);
    EXPECT_EQ(fe.popChunk(), nullptr);
}

TEST(FeatureExtractor, AfterWarmUpFirstChunkAt2000ThenEvery2560) {
    FeatureExtractor fe;
    warmUp(fe);
    // Six blocks, 3,840 samples, are the first to pass 3,280. They give 22 frames, 16 of them used
    // up by the chunk, and 3,840 - 22 * 160 = 320 samples stay, which is 640 bytes.
    EXPECT_EQ(fe.pendingFrames(), 6);
    EXPECT_EQ(fe.pendingBytes(), 640);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The first chunk lacks 13 frames, which span 400 + 12 * 160 = 2,320 samples; 320 are
        // already there, hence 2,000.
        const int need = cycle == 0 ? 2000 : 2560;
        const std::vector<int16_t> s = vowel(need);
        fe.push(s.data(), need - 1);
        EXPECT_EQ(fe.chunkCount(), 0) << cycle;
        fe.push(s.data() + need - 1, 1);
        EXPECT_EQ(fe.chunkCount(), 1) << cycle;
        fe.popChunk();
    }
    // A reset drops the half-filled chunk and the unframed samples; the warm-up restores the timing.
    const std::vector<int16_t> s = vowel(1000);
    // Three frames and 240 samples are held here; 1,000 more make nine frames and leave 280
    // samples, so the reset has both to drop.
    fe.push(s.data(), 1000);
    fe.reset();
    EXPECT_EQ(fe.pendingFrames(), 0);
    EXPECT_EQ(fe.pendingBytes(), 0);
    warmUp(fe);
    const std::vector<int16_t> more = vowel(2000);
    fe.push(more.data(), 1999);
    EXPECT_EQ(fe.chunkCount(), 0);
    fe.push(more.data() + 1999, 1);
    EXPECT_EQ(fe.chunkCount(), 1);
}

TEST(FeatureExtractor, OversizedPushIsFramedWholeAndFramingGoesOn) {
    const std::vector<int16_t> s = vowel(30000);
    FeatureExtractor big, small;
    testing::internal::CaptureStdout();
    big.push(s.data(), 20000);  // more than the 7,680 samples the input holds
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FE: audio length too long (longer than 160ms)."), std::string::npos);
    // Blocks of 500 stay below the limit and are no multiple of 160, so frames straddle the
    // pushes.
    for (int i = 0; i < 20000; i += 500) small.push(s.data() + i, 500);
    // 20,000 samples: 123 frames, chunks at frames 19, 35, ..., 115.
    ASSERT_EQ(big.chunkCount(), 7);
    ASSERT_EQ(small.chunkCount(), 7);
    EXPECT_EQ(big.pendingFrames(), 123 - 115 + 3);
    big.push(s.data() + 20000, 10000);
    small.push(s.data() + 20000, 10000);
    ASSERT_EQ(big.chunkCount(), small.chunkCount());
    // An empty queue gives nullptr and ends the loop; the equal counts checked above give each
    // chunk its partner.
    while (auto a = big.popChunk()) {
        auto b = small.popChunk();
        for (int i = 0; i < a->size; ++i) ASSERT_EQ(a->data[i], b->data[i]);
    }
}
