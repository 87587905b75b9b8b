// Two threads through one ring: every byte arrives once and in order. Also built under TSan.
#include "ByteFifo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ByteFifoStress, ProducerAndConsumerThreads) {
    nn::ByteFifo fifo(4096);
    constexpr int64_t total = 4 << 20;
    std::thread producer([&] {
        std::vector<uint8_t> block(1500);
        int64_t sent = 0;
        uint32_t step = 0;
        while (sent < total) {
            // Block lengths vary from 1 to 1500. Values follow the stream position and repeat only
            // every 251 bytes, so a lost or doubled byte shows.
            const int n = static_cast<int>(std::min<int64_t>(total - sent, 1 + (step++ * 7919) % 1500));
            for (int i = 0; i < n; ++i) block[static_cast<size_t>(i)] = static_cast<uint8_t>((sent + i) * 31 % 251);
            int done = 0;
            while (done < n) {
                // A nearly full ring may take only part of the block; the rest is offered again.
                done += fifo.write(block.data() + done, n - done);
                if (done < n) std::this_thread::yield();
            }
            sent += n;
        }
    });
    std::vector<uint8_t> buf(1200);
    int64_t received = 0;
    // Errors are counted, not asserted, because returning early would destroy a joinable thread
    // and terminate the process.
    int64_t errors = 0;
    uint32_t step = 0;
    while (received < total) {
        const int want = static_cast<int>(std::min<int64_t>(total - received, 1 + (step++ * 104729) % 1200));
        // Advancing by half makes the next read see the overlap again. A length of 1 must still
        // advance, or the last byte would keep the loop running forever.
        const int advance = want == 1 ? 1 : want / 2;
        if (!fifo.read(buf.data(), want, advance)) {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < want; ++i)
            if (buf[static_cast<size_t>(i)] != static_cast<uint8_t>((received + i) * 31 % 251)) ++errors;
        received += advance;
    }
    producer.join();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(fifo.stored(), 0);
}

TEST(ByteFifoStress, ClearWhileConsumerReads) {
    // The producer clears now and then; the consumer must only ever see whole, in-order records.
    nn::ByteFifo fifo(1024);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        uint8_t rec[16];
        for (uint32_t i = 0; i < 200000; ++i) {
            // Sixteen equal bytes make a record pieced together from two neighbours show as a
            // mismatch.
            for (int j = 0; j < 16; ++j) rec[j] = static_cast<uint8_t>(i);
            while (fifo.freeSpace() < 16) std::this_thread::yield();
            fifo.write(rec, 16);
            if (i % 997 == 0) fifo.clear();
        }
        done = true;
    });
    uint8_t rec[16];
    int64_t bad = 0;
    // The flag is read before the fill level: once it is set nothing more is written, so under 16
    // bytes means the end.
    while (!done || fifo.stored() >= 16) {
        if (!fifo.read(rec, 16, 16)) {
            std::this_thread::yield();
            continue;
        }
        for (int j = 1; j < 16; ++j)
            if (rec[j] != rec[0]) ++bad;
    }
    producer.join();
    EXPECT_EQ(bad, 0);
}
