// Latency control of the output rings, fed levels as a playback thread would leave them: a
// steady road is never cut, standing delay is shed within a window down to what the reads needed,
// a capture that is late now and then does not make the ring shed and starve by turns, an
// overflowing block is cut where it is quietest rather than losing its tail.
#include "RingDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPeriod = 480, kCapacity = 5 * kPeriod, kJoin = 192;

// One ring: each block writes a period (less what the control drops), then the reader takes `read`.
struct Road {
    std::size_t level = 0, dropped = 0, largestDrop = 0, shortReads = 0;
    RingDelay delay{kPeriod, 2 * kPeriod, kCapacity, kJoin};
    void block(std::size_t read) {
        write();
        take(read);
    }
    void write() {
        const std::size_t drop = delay.framesToDrop(level, kPeriod, shortReads);
        dropped += drop;
        largestDrop = std::max(largestDrop, drop);
        level = std::min(level + kPeriod - drop, kCapacity);
    }
    void take(std::size_t read) {
        shortReads += read > level;
        level -= std::min(level, read);
    }
};

}  // namespace

TEST(RingDelay, ShedsOnlyStandingDelay) {
    struct Case {
        const char* name;
        std::size_t stallBlocks, readPerBlock;
        bool expectDrop;
    };
    const Case cases[] = {
        {"steady road", 0, kPeriod, false},
        // The reads never needed the period they left: half of it is shed, half kept as margin.
        {"reader one period behind", 1, kPeriod, true},
        {"stall of three periods", 3, kPeriod, true},
        {"overflowing stall", 12, kPeriod, true},
    };
    for (const Case& c : cases) {
        Road road;
        for (std::size_t i = 0; i < c.stallBlocks; ++i) road.block(0);
        for (int i = 0; i < 3 * RingDelay::kWindowWrites; ++i) road.block(c.readPerBlock);
        EXPECT_EQ(road.dropped > 0, c.expectDrop) << c.name;
        // A block keeps enough to cross-fade its cut, unless it would overflow the ring.
        if (c.stallBlocks < 5) {
            EXPECT_LE(road.largestDrop, kPeriod - kJoin) << c.name;
        }
        // Whatever happened, the ring ends at no more than its target before a write.
        EXPECT_LE(road.level, road.delay.target()) << c.name;
    }
}

// After a stall the ring comes back to the level its reads left before it, not to a fixed level:
// whatever phase the reads keep against the writes (requests of two periods, every other write,
// after a start that left the ring low or high), once the burst is shed the ring runs as low as
// before, or at its margin (half a write), and no request is short.
TEST(RingDelay, AfterAStallTheRingReturnsToWhatItsReadsNeeded) {
    constexpr std::size_t read = 2 * kPeriod;
    for (const std::size_t primed : {1u, 2u, 3u}) {
        SCOPED_TRACE(primed);
        Road road;
        for (std::size_t i = 0; i < primed; ++i) road.write();
        std::size_t lowest = 0;
        // Two periods of writes to each read; the lowest level just before a write over a window.
        auto run = [&](int windows) {
            for (int w = 0; w < windows; ++w) {
                lowest = SIZE_MAX;
                for (int i = 0; i < RingDelay::kWindowWrites; ++i) {
                    lowest = std::min(lowest, road.level);
                    road.write();
                    if (i % 2 == 1)
                        road.take(read);
                }
            }
        };
        run(3);
        const std::size_t before = lowest, shortBefore = road.shortReads;
        for (int i = 0; i < 8; ++i) road.write();  // the blocks held while the process stood still
        run(4);
        EXPECT_GT(road.dropped, 0u);
        EXPECT_LE(lowest, std::max(before, kPeriod / 2)) << "before the stall " << before;
        EXPECT_EQ(road.shortReads, shortBefore);
    }
}

// Once a stall's delay is shed, a write that comes late lets a second request in before it, and
// the server's requests are at times a little longer than a period (503 frames for 480 a block).
// The reads never needed that before, so the ring no longer keeps it: the first such request is
// short (concealed), the target grows, and the same lateness again is served in full.
TEST(RingDelay, ALateWriteThatLetsASecondRequestInIsShortOnlyUntilTheTargetHasGrown) {
    Road road;
    for (int i = 0; i < 3; ++i) road.write();
    for (int i = 0; i < 4 * RingDelay::kWindowWrites; ++i) road.block(kPeriod);
    ASSERT_GT(road.dropped, 0u);
    std::vector<std::size_t> shortAtEvent;
    for (int event = 0; event < 4; ++event) {
        const std::size_t before = road.shortReads;
        road.take(503);
        road.write();
        road.write();
        for (int i = 0; i < RingDelay::kWindowWrites; ++i) road.block(kPeriod);
        shortAtEvent.push_back(road.shortReads - before);
    }
    EXPECT_EQ(shortAtEvent.front(), 1u);
    EXPECT_EQ(shortAtEvent.back(), 0u);
}

// A capture thread that is now and then two periods late (a busy machine): the playback finds the
// ring short then, and the delay that this brings must stay. Shed again at the next window, it
// left the next late block short again: every late block clicked, and the latency jumped up and
// down by turns. The target grows instead, so after the first late blocks none is heard; after a
// stable stretch it comes back to the design value.
TEST(RingDelay, ALateCaptureNowAndThenIsHeardOnlyUntilTheTargetHasGrown) {
    Road road;
    for (int i = 0; i < RingDelay::kWindowWrites; ++i) road.block(kPeriod);
    std::vector<std::size_t> shortAtEvent;
    for (int event = 0; event < 20; ++event) {
        const std::size_t before = road.shortReads;
        road.take(kPeriod);
        road.take(kPeriod);
        for (int i = 0; i < 3; ++i) road.write();
        road.take(kPeriod);
        for (int i = 0; i < 2 * RingDelay::kWindowWrites; ++i) road.block(kPeriod);
        shortAtEvent.push_back(road.shortReads - before);
    }
    EXPECT_LE(road.shortReads, 4u);
    EXPECT_EQ(std::accumulate(shortAtEvent.begin() + 5, shortAtEvent.end(), std::size_t{0}), 0u)
        << "late blocks are still heard after the first few";
    EXPECT_GT(road.delay.target(), kPeriod / 2);
    EXPECT_LE(road.delay.target(), 3 * kPeriod);
    // A steady road brings the target back to the design value, and the ring with it.
    for (int i = 0; i < 20 * RingDelay::kStretchWrites; ++i) road.block(kPeriod);
    EXPECT_EQ(road.delay.target(), kPeriod / 2);
    EXPECT_LE(road.level, road.delay.target());
}

// On PipeWire's graphs the capture hands over the whole blocks of each fragment, one to three at
// once, and each playback request takes its graph's cycle, before or after the hand-over depending
// on the two graphs' phase; the monitor's graph may run at twice the capture's cycle. Either way,
// once the ring has filled, every request is served in full and the ring holds no more than its
// design target (half a write before a write) plus a read and one uneven hand-over: the control
// works on hand-overs, not blocks.
TEST(RingDelay, GraphCyclesOfWholeBlocksAreServedNearTheDesignTarget) {
    constexpr std::size_t capacity = 10 * kPeriod, tick = 512;
    struct Cycles {
        std::size_t write, read;
    };
    for (const Cycles cycles : {Cycles{1024, 1024}, Cycles{512, 512}, Cycles{512, 1024}})
        for (const bool readFirst : {false, true}) {
            const std::string label = std::to_string(cycles.write) + "/" + std::to_string(cycles.read) +
                                      (readFirst ? ", read first" : ", written first");
            RingDelay delay(cycles.write, cycles.read, capacity, kJoin);
            std::size_t level = 0, fragment = 0, shortReads = 0, settledShortReads = 0, highest = 0;
            const std::size_t writeTicks = cycles.write / tick, readTicks = cycles.read / tick;
            const std::size_t settled = 4 * RingDelay::kWindowWrites * writeTicks;
            for (std::size_t t = 0; t < 40 * RingDelay::kWindowWrites * writeTicks; ++t) {
                const auto read = [&] {
                    if (t % readTicks != 0)
                        return;
                    shortReads += level < cycles.read;
                    settledShortReads += t >= settled && level < cycles.read;
                    level -= std::min(level, cycles.read);
                };
                if (readFirst)
                    read();
                if (t % writeTicks == 0) {
                    fragment += cycles.write;
                    const std::size_t frames = fragment - fragment % kPeriod;
                    fragment -= frames;
                    level += frames - delay.framesToDrop(level, frames, shortReads);
                }
                if (t >= settled)
                    highest = std::max(highest, level);
                if (!readFirst)
                    read();
            }
            EXPECT_EQ(settledShortReads, 0u) << label;
            EXPECT_EQ(delay.target(), cycles.write / 2) << label;
            EXPECT_LE(highest, delay.target() + cycles.read + 3 * kPeriod) << label;
        }
}

TEST(RingDelay, ABlockThatWouldOverflowIsCutToFit) {
    RingDelay delay(kPeriod, 2 * kPeriod, kCapacity, kJoin);
    EXPECT_EQ(delay.framesToDrop(kCapacity - 100, kPeriod, 0), kPeriod - 100);
    EXPECT_EQ(delay.framesToDrop(kCapacity, kPeriod, 0), kPeriod);
    EXPECT_EQ(delay.framesToDrop(0, kPeriod, 0), 0u);
}

TEST(RingDelay, CutFallsInTheQuietestPart) {
    std::vector<std::int16_t> block(480, 3000);
    std::fill(block.begin() + 300, block.begin() + 360, std::int16_t{0});
    EXPECT_EQ(RingDelay::quietestSpan(block.data(), block.size(), 60), 300u);
    EXPECT_EQ(RingDelay::quietestSpan(block.data(), block.size(), 0), 0u);
    EXPECT_EQ(RingDelay::quietestSpan(block.data(), block.size(), 480), 0u);
}
