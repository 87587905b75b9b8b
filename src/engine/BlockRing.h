#pragma once
// Blocks handed from the capture thread to the engine queue: one producer, one consumer, no locks,
// no allocation after construction. Samples live in one ring, each block's count and parameters in
// a second. A full ring refuses the new block; the consumer drops the oldest blocks itself when
// too much is waiting, so latency stays bounded.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

class BlockRing {
public:
    struct Block {
        uint64_t start = 0;  // position of its first sample in the sample stream
        uint32_t count = 0;
        int32_t mode = 0;
        float pitchFluctuation = 0, pitchOffset = 0;
        uint64_t after = 0;  // the producer's count of state changes queued before this block
    };

    BlockRing(uint32_t sampleCapacity, uint32_t blockCapacity);

    // Producer. False (and nothing stored) when the block does not fit.
    bool push(std::span<const int16_t> samples, int32_t mode, float pitchFluctuation, float pitchOffset,
              uint64_t after = 0);

    // Consumer. Samples of the queued blocks, the oldest block, its samples, and dropping it.
    uint64_t pendingSamples() const;
    uint64_t pendingBlocks() const;
    bool front(Block& block) const;
    void copySamples(const Block& block, int16_t* out) const;
    void pop();
    // Drops the oldest blocks while more than maxSamples wait, keeping at least the newest block;
    // returns how many blocks were dropped.
    uint32_t trimTo(uint64_t maxSamples);
    void clear();

    uint64_t refusedBlocks() const { return refused_.load(std::memory_order_relaxed); }

private:
    uint32_t sampleCapacity_, blockCapacity_;
    std::unique_ptr<int16_t[]> samples_;
    std::unique_ptr<Block[]> blocks_;
    uint64_t producerSamplePos_ = 0;              // producer only
    std::atomic<uint64_t> consumedSamplePos_{0};  // samples released by the consumer
    std::atomic<uint64_t> blockWrite_{0}, blockRead_{0};
    std::atomic<uint64_t> refused_{0};
};
