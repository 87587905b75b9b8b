/*
 * Copies each block's samples into one ring and its description into another, then publishes it by
 * advancing blockWrite_. The consumer looks with front, copies with copySamples and frees with
 * pop, in that order. Positions only grow and are reduced modulo the capacity on access, so
 * differences give the fill level.
 */
#include "BlockRing.h"

#include <algorithm>
#include <cstring>

BlockRing::BlockRing(uint32_t sampleCapacity, uint32_t blockCapacity)
    : sampleCapacity_(sampleCapacity), blockCapacity_(blockCapacity),
      samples_(new int16_t[sampleCapacity]()), blocks_(new Block[blockCapacity]) {}

bool BlockRing::push(std::span<const int16_t> samples, int32_t mode, float pitchFluctuation, float pitchOffset,
                     uint64_t after) {
    // The acquire loads pair with the releases in pop, so space is reused only after the consumer
    // has finished with it. A stale value merely makes the ring look fuller.
    const uint64_t write = blockWrite_.load(std::memory_order_relaxed);
    const uint64_t consumed = consumedSamplePos_.load(std::memory_order_acquire);
    const bool blockSlotFree = write - blockRead_.load(std::memory_order_acquire) < blockCapacity_;
    const bool samplesFit = producerSamplePos_ - consumed + samples.size() <= sampleCapacity_;
    if (!blockSlotFree || !samplesFit) {
        refused_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // A block may wrap: with capacity 10 and position 8, five samples go as two at index 8 and
    // three at index 0.
    const uint32_t at = static_cast<uint32_t>(producerSamplePos_ % sampleCapacity_);
    const uint32_t first = std::min<uint32_t>(static_cast<uint32_t>(samples.size()), sampleCapacity_ - at);
    std::memcpy(samples_.get() + at, samples.data(), first * sizeof(int16_t));
    std::memcpy(samples_.get(), samples.data() + first, (samples.size() - first) * sizeof(int16_t));
    blocks_[write % blockCapacity_] = Block{producerSamplePos_, static_cast<uint32_t>(samples.size()), mode,
                                            pitchFluctuation, pitchOffset, after};
    producerSamplePos_ += samples.size();
    // Published last, so a consumer that sees the new count also sees the samples and the
    // description.
    blockWrite_.store(write + 1, std::memory_order_release);
    return true;
}

// Adds up the queued counts, because producerSamplePos_ is not atomic and belongs to the producer.
uint64_t BlockRing::pendingSamples() const {
    const uint64_t write = blockWrite_.load(std::memory_order_acquire);
    uint64_t total = 0;
    for (uint64_t i = blockRead_.load(std::memory_order_relaxed); i < write; ++i)
        total += blocks_[i % blockCapacity_].count;
    return total;
}

uint64_t BlockRing::pendingBlocks() const {
    return blockWrite_.load(std::memory_order_acquire) - blockRead_.load(std::memory_order_relaxed);
}

bool BlockRing::front(Block& block) const {
    const uint64_t read = blockRead_.load(std::memory_order_relaxed);
    if (read == blockWrite_.load(std::memory_order_acquire))
        return false;
    block = blocks_[read % blockCapacity_];
    return true;
}

void BlockRing::copySamples(const Block& block, int16_t* out) const {
    const uint32_t at = static_cast<uint32_t>(block.start % sampleCapacity_);
    const uint32_t first = std::min(block.count, sampleCapacity_ - at);
    std::memcpy(out, samples_.get() + at, first * sizeof(int16_t));
    std::memcpy(out + first, samples_.get(), (block.count - first) * sizeof(int16_t));
}

void BlockRing::pop() {
    Block block;
    if (!front(block))
        return;
    // Frees the samples up to the block's end, so copySamples must come before pop.
    consumedSamplePos_.store(block.start + block.count, std::memory_order_release);
    blockRead_.store(blockRead_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// With three blocks of 100 waiting and a limit of 150, two are dropped and 100 samples remain. A
// limit of 50 gives the same, as the last block stays.
uint32_t BlockRing::trimTo(uint64_t maxSamples) {
    uint32_t dropped = 0;
    uint64_t pending = pendingSamples();
    Block block;
    while (pending > maxSamples && front(block) &&
           blockRead_.load(std::memory_order_relaxed) + 1 < blockWrite_.load(std::memory_order_acquire)) {
        pending -= block.count;
        pop();
        ++dropped;
    }
    return dropped;
}

// Pops block by block instead of zeroing the counters, which must stay in step with the producer's
// own position.
void BlockRing::clear() {
    while (blockRead_.load(std::memory_order_relaxed) != blockWrite_.load(std::memory_order_acquire))
        pop();
}
