/*
 * Checks the sample arithmetic on 16-bit audio with tables of cases, each holding an input and the
 * exact result expected. One test scales a block by a gain, the other reduces a block to a
 * whole-number level. The cases share no state, so a new one can be added to either table on its
 * own.
 */
#include "SampleMath.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <vector>

TEST(SampleMath, GainSaturatesInsteadOfWrapping) {
    // At gain 1.5 the sample 21845 gives 32767.5, just past the largest 16-bit value, while 30000
    // gives 45000 and must clamp rather than wrap negative.
    const std::vector<std::int16_t> in = {0, 1000, -1000, 21845, 30000, -30000, 32767, -32768};
    struct Case {
        float gain;
        std::vector<std::int16_t> expected;
    } cases[] = {
        {1.0f, in},
        {1.5f, {0, 1500, -1500, 32767, 32767, -32768, 32767, -32768}},
        {0.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
        {NAN, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::int16_t> out(in.size());
        SampleMath::applyGain(out.data(), in.data(), in.size(), c.gain);
        EXPECT_EQ(out, c.expected) << "gain " << c.gain;
        // Source and destination may be the same buffer, and the result must match the two-buffer
        // call.
        std::vector<std::int16_t> inPlace = in;
        SampleMath::applyGain(inPlace.data(), inPlace.data(), inPlace.size(), c.gain);
        EXPECT_EQ(inPlace, c.expected) << "in place, gain " << c.gain;
    }
}

TEST(SampleMath, LevelIsTenLog10OfTheSquaresOverTheByteCountTruncatedTowardZero) {
    auto constant = [](std::int16_t v) { return std::vector<std::int16_t>(480, v); };
    std::vector<std::int16_t> fullScale(480);
    // 1000 Hz at 48000 samples a second is 48 samples a cycle, so the block holds ten whole
    // cycles.
    for (std::size_t i = 0; i < fullScale.size(); ++i)
        fullScale[i] = static_cast<std::int16_t>(std::lround(32767 * std::sin(2 * M_PI * 1000.0 * i / 48000)));
    struct Case {
        const char* what;
        std::vector<std::int16_t> block;
        // The divisor is this byte count, not the sample count: 480 samples of 1000 give 4.8e8 /
        // 960 = 5e5, hence 56.99 and not 60.
        std::size_t bytes;
        std::int32_t level;
    } cases[] = {
        {"digital silence", constant(0), 960, INT_MIN},
        {"shorter than a sample", constant(1000), 1, INT_MIN},
        {"empty", {}, 0, INT_MIN},
        {"full-scale sine", fullScale, 960, 84},                   // 84.3
        {"constant 1000", constant(1000), 960, 56},                // 10·log10(1e6 / 2) = 56.99
        {"full-scale negative", constant(-32768), 960, 87},        // squares do not overflow
        {"quiet: negative level truncated toward zero", constant(1), 960, -3},  // -3.01
        {"odd byte count ignores the half sample", constant(1000), 961, 56},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleMath::blockLevel(c.block.data(), c.bytes), c.level) << c.what;
}
