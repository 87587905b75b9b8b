/*
 * Checks the storage and array helpers under the network engine: aligned tensors that refuse to
 * outgrow their capacity, softmax, the cutting of a padded signal into overlapping rows, and a
 * byte ring whose reads may consume less than they copy. Steps within a test build on the state
 * left by earlier ones, so their order matters, while the tests share nothing with each other.
 */
#include "ByteFifo.h"
#include "Helpers.h"
#include "Tensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

using namespace nn;

TEST(Tensor, RoundUpAndAlignedAllocation) {
    EXPECT_EQ(roundUp(192, 32), 192);
    EXPECT_EQ(roundUp(100, 32), 128);
    EXPECT_EQ(roundUp(18, 32), 32);
    // Sizes 1 and 31 are not multiples of the alignment, so a request need not be one. Writing the
    // last byte touches the far end of the block.
    for (size_t bytes : {1u, 31u, 4096u}) {
        void* p = alignedAlloc(32, bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        static_cast<unsigned char*>(p)[bytes - 1] = 1;
        alignedFree(p);
    }
    Tensor t(1, 1, 3, 5);
    EXPECT_EQ(t.capacity, 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.data) % 32, 0u);
}

TEST(Tensor, OperationsKeepCapacityAndRefuseOverflow) {
    Tensor src(1, 1, 2, 3);
    std::iota(src.data, src.data + 6, 1.0f);
    // Room for eight rows of three. The copy takes 6 floats and the concat along axis 2 brings the
    // size to 12, so data[6] is where the second copy starts.
    Tensor t = Tensor::withCapacity(24, 3);
    EXPECT_EQ(t.size, 0);
    ASSERT_TRUE(t.copyFrom(src));
    ASSERT_TRUE(t.concat(src, 2));
    EXPECT_EQ(t.rows(), 4);
    EXPECT_EQ(t.size, 12);
    EXPECT_EQ(t.data[6], 1.0f);

    // Two rows of three floats, three times over, need exactly 18, so a request that just fits
    // must be accepted.
    Tensor rep = Tensor::withCapacity(18, 3);
    ASSERT_TRUE(rep.repeatRows(src, 3));
    EXPECT_EQ(rep.rows(), 6);
    const float expect[] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rep.data[i], expect[i]);

    // Too small: message, nothing written, shape unchanged.
    Tensor small = Tensor::withCapacity(5, 3);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(small.copyFrom(src));
    EXPECT_FALSE(small.repeatRows(src, 2));
    // The first join doubles t from 12 to 24 floats and just fits; the second must fail. A failing
    // first join would also make this false, but the message [24,24,24] checked below comes only
    // from a full t.
    EXPECT_FALSE(t.concat(t, 2) && t.concat(t, 2));
    EXPECT_FALSE(small.resize(1, 1, 2, 3));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("reload overflow [5,0]"), std::string::npos);
    EXPECT_NE(out.find("upsample overflow [5,12]"), std::string::npos);
    EXPECT_NE(out.find("concat overflow [24,24,24]"), std::string::npos);
    EXPECT_NE(out.find("resize overflow [5,6]"), std::string::npos);
    EXPECT_EQ(small.size, 0);
    EXPECT_EQ(t.capacity, 24);
}

TEST(Helpers, Softmax) {
    float a[3] = {0, 0, 0};
    softmax(a, 3, 3);
    for (float v : a) EXPECT_FLOAT_EQ(v, 1.0f / 3.0f);
    float b[4] = {1.0f, 3.0f, 7.0f, 9.0f};
    // Only the first two entries take part and the remaining two become zero. Their ratio is exp(3
    // - 1).
    softmax(b, 2, 4);
    EXPECT_FLOAT_EQ(b[0] + b[1], 1.0f);
    EXPECT_NEAR(b[1] / b[0], std::exp(2.0), 1e-4);
    EXPECT_EQ(b[2], 0.0f);
    EXPECT_EQ(b[3], 0.0f);
    // exp(1000) is infinite in a float, and infinity over infinity is NaN, so 0.5 needs the inputs
    // shifted before the exponential.
    float big[2] = {1000.0f, 1000.0f};
    softmax(big, 2, 2);
    EXPECT_FLOAT_EQ(big[0], 0.5f);
}

TEST(Helpers, Im2colRowsAndOrder) {
    struct Case { int T, k, s, d, pad, rows; };
    // In each case pad is (k - 1) * d, which leaves (T - 1) / s + 1 rows: 959 / 20 + 1 = 48 for
    // the second. The inputs count up from 0, so -1 can only come from the cache.
    for (const Case& c : {Case{4, 3, 1, 1, 2, 4}, Case{960, 40, 20, 1, 39, 48}, Case{16, 3, 1, 27, 54, 16}}) {
        std::vector<float> x(static_cast<size_t>(c.T)), cache(static_cast<size_t>(c.pad), -1.0f);
        std::iota(x.begin(), x.end(), 0.0f);
        std::vector<float> out(static_cast<size_t>(c.rows * c.k));
        ASSERT_EQ(im2col(x.data(), cache.data(), c.T, 1, c.k, c.s, c.d, c.pad, 0, out.data()), c.rows);
        // Output row r, tap j reads padded row r*s + j*d: cache below pad, input after it.
        for (int r = 0; r < c.rows; ++r)
            for (int j = 0; j < c.k; ++j) {
                const int p = r * c.s + j * c.d;
                EXPECT_EQ(out[static_cast<size_t>(r * c.k + j)], p < c.pad ? -1.0f : static_cast<float>(p - c.pad));
            }
    }
}

TEST(ByteFifo, PartialWritesAndReadsWithAdvance) {
    ByteFifo f(8);
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(f.write(six, 6), 6);
    const uint8_t five[5] = {7, 8, 9, 10, 11};
    // Two of the eight places are left, so only 7 and 8 go in.
    EXPECT_EQ(f.write(five, 5), 2);
    EXPECT_EQ(f.write(five, 5), 0);
    uint8_t out[9] = {};
    EXPECT_FALSE(f.read(out, 9, 9));
    EXPECT_EQ(f.stored(), 8);
    // Copies five bytes but consumes two, so 3 to 8 remain to be read again.
    ASSERT_TRUE(f.read(out, 5, 2));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(f.stored(), 6);
    // Wraps around the end of the array.
    EXPECT_EQ(f.write(five, 2), 2);
    ASSERT_TRUE(f.read(out, 8, 8));
    const uint8_t expect[8] = {3, 4, 5, 6, 7, 8, 7, 8};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expect[i]);
    EXPECT_EQ(f.stored(), 0);
}

TEST(ByteFifo, ReadOf800WithAdvance320Keeps480) {
    ByteFifo f(15360);
    std::vector<uint8_t> in(800);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(f.write(in.data(), 800), 800);
    std::vector<uint8_t> out(800);
    ASSERT_TRUE(f.read(out.data(), 800, 320));
    EXPECT_EQ(f.stored(), 480);
    ASSERT_TRUE(f.read(out.data(), 480, 480));
    // The input bytes wrap at 256, so the byte at 320 holds 64.
    EXPECT_EQ(out[0], static_cast<uint8_t>(320));
}

TEST(ByteFifo, ClearDiscardsWrittenBytesOnly) {
    ByteFifo f(16);
    const uint8_t a[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    f.write(a, 10);
    f.clear();
    // The consumer has not run yet: the cleared bytes still hold their space for the producer.
    EXPECT_EQ(f.freeSpace(), 6);
    // This call has to come before the next check: it is what makes the clear take effect and
    // gives the space back.
    EXPECT_EQ(f.stored(), 0);
    EXPECT_EQ(f.freeSpace(), 16);
    const uint8_t b[3] = {7, 8, 9};
    f.write(b, 3);
    uint8_t out[3] = {};
    ASSERT_TRUE(f.read(out, 3, 3));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
}
