#pragma once
// Latency control of an output ring, on the capture thread (the ring's writer). Whatever stands in
// the ring beyond two capture periods and a half through a whole window of blocks is delay the
// playback will never catch up (after a stall, or when the two clocks drift); it is dropped from
// the next blocks where they are quietest. The half period is a margin: the sound server asks for
// a little more than a period at times (up to about 5 %), and a ring held at exactly two periods
// after a write holds exactly one before it, so such a request found it short and played a click
// of silence every few seconds. A block that would overflow the ring is cut the same way instead
// of losing its tail. The samples kept are written unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

class RingDelay {
public:
    static constexpr std::size_t kTargetPeriods = 2;
    static constexpr int kWindowBlocks = 50;

    // The lowest level after a write that a window may keep.
    std::size_t target() const { return kTargetPeriods * period_ + period_ / 2; }

    RingDelay(std::size_t period, std::size_t capacity) : period_(period), capacity_(capacity) {}

    // Before writing `frames` into a ring holding `level`: how many of them to leave out.
    std::size_t framesToDrop(std::size_t level, std::size_t frames) {
        const std::size_t after = level + frames;
        lowest_ = after < lowest_ ? after : lowest_;
        if (++blocks_ >= kWindowBlocks) {
            if (lowest_ > target())
                pending_ += lowest_ - target();
            lowest_ = std::numeric_limits<std::size_t>::max();
            blocks_ = 0;
        }
        std::size_t drop = pending_ < frames ? pending_ : frames;
        pending_ -= drop;
        if (after - drop > capacity_)
            drop = after - capacity_ < frames ? after - capacity_ : frames;
        return drop;
    }

    void reset() {
        lowest_ = std::numeric_limits<std::size_t>::max();
        blocks_ = 0;
        pending_ = 0;
    }

    // Start of the `length` samples of the lowest level in samples[0, n): where a cut is least heard.
    static std::size_t quietestSpan(const std::int16_t* samples, std::size_t n, std::size_t length) {
        if (length == 0 || length >= n)
            return 0;
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < length; ++i)
            sum += std::abs(samples[i]);
        std::int64_t best = sum;
        std::size_t start = 0;
        for (std::size_t i = length; i < n; ++i) {
            sum += std::abs(samples[i]) - std::abs(samples[i - length]);
            if (sum < best) {
                best = sum;
                start = i - length + 1;
            }
        }
        return start;
    }

private:
    std::size_t period_, capacity_;
    std::size_t lowest_ = std::numeric_limits<std::size_t>::max();
    int blocks_ = 0;
    std::size_t pending_ = 0;
};
