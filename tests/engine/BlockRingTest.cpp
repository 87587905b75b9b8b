// The capture-to-queue block ring: order across the wrap, refusal when full, and dropping the
// oldest blocks when too much waits.

#include "BlockRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<int16_t> ramp(int16_t from, size_t n) {
    std::vector<int16_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

std::vector<int16_t> popBlock(BlockRing& ring, BlockRing::Block* info = nullptr) {
    BlockRing::Block block;
    if (!ring.front(block)) return {};
    std::vector<int16_t> out(block.count);
    ring.copySamples(block, out.data());
    ring.pop();
    if (info) *info = block;
    return out;
}

TEST(BlockRingTest, KeepsOrderAndParametersAcrossTheWrap) {
    BlockRing ring(100, 4);
    for (int round = 0; round < 10; ++round) {
        const auto a = ramp(static_cast<int16_t>(round * 100), 30);
        const auto b = ramp(static_cast<int16_t>(round * 100 + 50), 45);
        ASSERT_TRUE(ring.push(a, 1, 2.5f, 3.5f));
        ASSERT_TRUE(ring.push(b, 2, -1.f, 0.f));
        EXPECT_EQ(ring.pendingSamples(), 75u);
        BlockRing::Block info;
        EXPECT_EQ(popBlock(ring, &info), a);
        EXPECT_EQ(info.mode, 1);
        EXPECT_EQ(info.pitchFluctuation, 2.5f);
        EXPECT_EQ(info.pitchOffset, 3.5f);
        EXPECT_EQ(popBlock(ring), b);
    }
    EXPECT_EQ(ring.pendingSamples(), 0u);
}

TEST(BlockRingTest, RefusesWhatDoesNotFitAndTrimsTheOldest) {
    BlockRing ring(100, 3);
    EXPECT_TRUE(ring.push(ramp(0, 40), 0, 0, 0));
    EXPECT_TRUE(ring.push(ramp(100, 40), 0, 0, 0));
    EXPECT_FALSE(ring.push(ramp(200, 30), 0, 0, 0));  // samples full
    EXPECT_TRUE(ring.push(ramp(300, 20), 0, 0, 0));
    EXPECT_FALSE(ring.push(ramp(400, 1), 0, 0, 0));   // blocks full
    EXPECT_EQ(ring.refusedBlocks(), 2u);

    EXPECT_EQ(ring.trimTo(50), 2u);  // 100 waiting: the two oldest go, the newest stays
    EXPECT_EQ(ring.pendingSamples(), 20u);
    EXPECT_EQ(ring.trimTo(0), 0u);   // the newest block is always kept
    EXPECT_EQ(popBlock(ring), ramp(300, 20));
    EXPECT_TRUE(ring.push(ramp(500, 90), 0, 0, 0));  // space is back after dropping
    ring.clear();
    EXPECT_EQ(ring.pendingSamples(), 0u);
}

}  // namespace
