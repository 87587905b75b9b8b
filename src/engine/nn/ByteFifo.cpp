/*
 * Moves bytes from one producer thread to one consumer thread through a ring, using three
 * ever-growing positions that are reduced modulo the capacity only to address memory. The producer
 * alone advances the write position and the clear mark, the consumer alone the read position,
 * except in reset(), which rewrites all three and so needs both sides idle.
 */
#include "ByteFifo.h"

#include "Tensor.h"

#include <algorithm>
#include <cstring>

namespace nn {

ByteFifo::ByteFifo(int32_t capacity)
    : capacity_(capacity > 0 ? capacity : 0),
      data_(static_cast<uint8_t*>(alignedAlloc(32, static_cast<std::size_t>(capacity_ > 0 ? capacity_ : 1)))) {
    // With capacity 0, write() stores nothing and read() refuses any n above 0, so neither reaches
    // its modulo by capacity_.
    if (!data_) capacity_ = 0;
}

ByteFifo::~ByteFifo() { alignedFree(data_); }

int32_t ByteFifo::freeSpace() const {
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    // The clear mark is left out on purpose: the consumer may still be copying cleared bytes, so
    // their space counts as free only once readPos_ has moved.
    const uint64_t r = readPos_.load(std::memory_order_acquire);
    return capacity_ - static_cast<int32_t>(w - r);
}

int32_t ByteFifo::unread() const {
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    const uint64_t r = std::max(readPos_.load(std::memory_order_acquire), clearMark_.load(std::memory_order_relaxed));
    return static_cast<int32_t>(w - std::min(r, w));
}

int32_t ByteFifo::write(const void* src, int32_t n) {
    if (n <= 0 || !src) return 0;
    const uint64_t w = writePos_.load(std::memory_order_relaxed);
    const int32_t count = std::min(n, freeSpace());
    if (count <= 0) return 0;
    const auto* in = static_cast<const uint8_t*>(src);
    // With capacity 8, w = 14 and r = 10, a write of 5 is cut to 4: two bytes go to offsets 6 and
    // 7, two to the start.
    const int32_t at = static_cast<int32_t>(w % static_cast<uint64_t>(capacity_));
    const int32_t first = std::min(count, capacity_ - at);
    std::memcpy(data_ + at, in, static_cast<std::size_t>(first));
    if (count > first) std::memcpy(data_, in + first, static_cast<std::size_t>(count - first));
    writePos_.store(w + static_cast<uint64_t>(count), std::memory_order_release);
    return count;
}

void ByteFifo::clear() {
    clearMark_.store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
}

// The consumer's start position: its own, or the producer's clear mark when that lies ahead.
// Moving past cleared bytes is published at once so the producer regains their space.
uint64_t ByteFifo::consumerStart() {
    uint64_t r = readPos_.load(std::memory_order_relaxed);
    const uint64_t mark = clearMark_.load(std::memory_order_acquire);
    if (mark > r) {
        r = mark;
        readPos_.store(r, std::memory_order_release);
    }
    return r;
}

int32_t ByteFifo::stored() {
    // The start is taken before writePos_ is loaded, so the write position seen is never behind a
    // clear mark and the difference can't go negative.
    const uint64_t r = consumerStart();
    return static_cast<int32_t>(writePos_.load(std::memory_order_acquire) - r);
}

bool ByteFifo::read(void* dst, int32_t n, int32_t advance) {
    if (n < 0 || advance < 0 || advance > n || (n > 0 && !dst)) return false;
    const uint64_t r = consumerStart();
    const uint64_t w = writePos_.load(std::memory_order_acquire);
    if (static_cast<uint64_t>(n) > w - r) return false;
    if (n > 0) {
        auto* out = static_cast<uint8_t*>(dst);
        const int32_t at = static_cast<int32_t>(r % static_cast<uint64_t>(capacity_));
        const int32_t first = std::min(n, capacity_ - at);
        std::memcpy(out, data_ + at, static_cast<std::size_t>(first));
        if (n > first) std::memcpy(out + first, data_, static_cast<std::size_t>(n - first));
    }
    // Stored only after the copy, as it lets the producer overwrite these bytes. With n = 6 and
    // advance = 2, the last four bytes are returned again by the next read unless cleared.
    readPos_.store(r + static_cast<uint64_t>(advance), std::memory_order_release);
    return true;
}

void ByteFifo::reset() {
    writePos_.store(0);
    readPos_.store(0);
    clearMark_.store(0);
}

}  // namespace nn
