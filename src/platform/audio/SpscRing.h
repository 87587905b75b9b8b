#pragma once
// A lock-free single-producer, single-consumer ring of trivially copyable values.
// One thread writes, one thread reads; neither ever waits, allocates or locks.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

template <typename T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit SpscRing(std::size_t capacity) : capacity_(capacity), slots_(new T[capacity + 1]()) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t capacity() const { return capacity_; }

    // Producer: copies as many values as fit and returns how many; the rest are dropped.
    std::size_t write(const T* values, std::size_t count) {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        const std::size_t r = read_.load(std::memory_order_acquire);
        const std::size_t n = std::min(count, capacity_ - used(w, r));
        copyIn(w, values, n);
        write_.store(advance(w, n), std::memory_order_release);
        return n;
    }

    // Consumer: copies up to `count` values out and returns how many.
    std::size_t read(T* values, std::size_t count) {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        const std::size_t w = write_.load(std::memory_order_acquire);
        const std::size_t n = std::min(count, used(w, r));
        copyOut(r, values, n);
        read_.store(advance(r, n), std::memory_order_release);
        return n;
    }

    // Consumer: drops everything written so far.
    void discard() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

    // Either side: a snapshot of the values waiting.
    std::size_t available() const {
        return used(write_.load(std::memory_order_acquire), read_.load(std::memory_order_acquire));
    }

private:
    // One slot stays free so that full and empty differ.
    std::size_t slotCount() const { return capacity_ + 1; }
    std::size_t used(std::size_t w, std::size_t r) const { return w >= r ? w - r : w + slotCount() - r; }
    std::size_t advance(std::size_t i, std::size_t n) const { return (i + n) % slotCount(); }

    void copyIn(std::size_t at, const T* values, std::size_t n) {
        const std::size_t first = std::min(n, slotCount() - at);
        std::copy_n(values, first, slots_.get() + at);
        std::copy_n(values + first, n - first, slots_.get());
    }
    void copyOut(std::size_t at, T* values, std::size_t n) const {
        const std::size_t first = std::min(n, slotCount() - at);
        std::copy_n(slots_.get() + at, first, values);
        std::copy_n(slots_.get(), n - first, values + first);
    }

    const std::size_t capacity_;
    std::unique_ptr<T[]> slots_;
    alignas(64) std::atomic<std::size_t> write_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};
