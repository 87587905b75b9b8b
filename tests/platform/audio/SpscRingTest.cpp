/*
 * Exercises a bounded queue that accepts what fits and reports how many items it took. The first
 * test traces exact contents on one thread; the second streams consecutive numbers from a writer
 * thread to the test's own thread. Callers must use the returned counts, since a write or read may
 * handle fewer items than asked.
 */
#include "SpscRing.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

TEST(SpscRing, KeepsOrderAcrossTheWrapAndDropsWhatDoesNotFit) {
    // All five slots are usable: a full ring holds 5 items, not 4.
    SpscRing<int> ring(5);
    const int first[] = {1, 2, 3};
    EXPECT_EQ(ring.write(first, 3), 3u);
    int out[8] = {};
    EXPECT_EQ(ring.read(out, 2), 2u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);

    const int more[] = {4, 5, 6, 7, 8, 9};  // 1 waiting + 6 > 5: the last two are dropped
    EXPECT_EQ(ring.write(more, 6), 4u);
    EXPECT_EQ(ring.available(), 5u);
    EXPECT_EQ(ring.read(out, 8), 5u);
    EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(ring.read(out, 8), 0u);

    ring.write(first, 3);
    ring.discard();
    EXPECT_EQ(ring.available(), 0u);
    // The full capacity is free again after the discard.
    EXPECT_EQ(ring.write(more, 5), 5u);
}

// Run under ThreadSanitizer too: one writer and one reader hammer the ring concurrently.
TEST(SpscRing, AProducerAndAConsumerOnTwoThreadsSeeEveryValueOnceInOrder) {
    SpscRing<std::uint32_t> ring(2400);
    constexpr std::uint32_t total = 2'000'000;
    std::thread producer([&] {
        std::uint32_t next = 0;
        std::uint32_t block[480];
        while (next < total) {
            const std::uint32_t n = std::min<std::uint32_t>(480, total - next);
            // The block is rebuilt from next each time round, so if only 100 of 480 values were
            // taken, the following offer starts at the 101st.
            std::iota(block, block + n, next);
            next += static_cast<std::uint32_t>(ring.write(block, n));  // the rest is offered again
        }
    });
    std::uint32_t expected = 0;
    bool inOrder = true;
    // Reading 333 at a time against writes of 480 keeps the two sides from moving in step.
    std::uint32_t buffer[333];
    while (expected < total) {
        const std::size_t n = ring.read(buffer, 333);
        for (std::size_t i = 0; i < n; ++i)
            inOrder &= buffer[i] == expected++;
    }
    // The producer has to be joined before its captured locals go out of scope.
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.available(), 0u);
}
