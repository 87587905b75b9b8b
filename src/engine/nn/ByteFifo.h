#pragma once
// Byte ring of fixed capacity for one producer thread and one consumer thread, without locks.
// Positions count bytes since creation (64-bit, never wrap in practice), so a full and an empty
// ring are told apart by their difference. The producer publishes writePos after storing bytes,
// the consumer publishes readPos after copying them; each reads the other's with acquire.

#include <atomic>
#include <cstdint>

namespace nn {

class ByteFifo {
public:
    explicit ByteFifo(int32_t capacity);
    ~ByteFifo();
    ByteFifo(const ByteFifo&) = delete;
    ByteFifo& operator=(const ByteFifo&) = delete;

    int32_t capacity() const { return capacity_; }

    // Producer: stores min(n, free) bytes and returns how many were stored.
    int32_t write(const void* src, int32_t n);
    // Producer: bytes that write() can take now.
    int32_t freeSpace() const;
    // Producer: bytes written and not yet read or cleared.
    int32_t unread() const;
    // Producer: discards everything written so far. Safe while the consumer runs: the consumer
    // skips the discarded bytes on its next call; until then they still occupy space.
    void clear();

    // Consumer: when at least n bytes are stored, copies the n oldest to dst, discards the
    // oldest `advance` (<= n) and returns true; otherwise changes nothing and returns false.
    bool read(void* dst, int32_t n, int32_t advance);
    bool read(void* dst, int32_t n) { return read(dst, n, n); }
    // Consumer: bytes stored.
    int32_t stored();

    // Both sides idle: back to empty.
    void reset();

private:
    uint64_t consumerStart();

    int32_t capacity_;
    uint8_t* data_;
    std::atomic<uint64_t> writePos_{0};
    std::atomic<uint64_t> readPos_{0};
    std::atomic<uint64_t> clearMark_{0};
};

}  // namespace nn
