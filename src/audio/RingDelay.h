#pragma once
// Latency control of an output ring, on the capture thread (the ring's writer). The capture writes
// what it hands over at once (a write: about `write` frames), the playback reads about `read` at a
// time. The lowest level the ring falls to, just before a write, is what the reads never needed:
// what of it stands above the hold target through a whole window of writes is delay the playback
// will never catch up (after a stall, or from the two clocks' drift), and it is dropped from the
// next writes where they are quietest. So the ring comes back to the level its reads needed, not
// to a level fixed in advance. The target is half a write at design: a margin for hand-overs and
// requests that come unevenly (whole blocks of a fragment, a request a little longer than its
// period). Each time the playback finds the ring short the target grows half a write, up to a read
// and a write, and stable stretches bring it back (see AdaptiveHold). A write that would overflow
// the ring is cut the same way. A write sheds no more than leaves `join` frames to cross-fade the
// cut with; the rest goes with the next writes.

#include "AdaptiveHold.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

class RingDelay {
public:
    static constexpr int kWindowWrites = 50;
    // Writes without a shortfall before the target steps back, then a step per window.
    static constexpr int kStretchWrites = 500;

    RingDelay(std::size_t write, std::size_t read, std::size_t capacity, std::size_t join)
        : capacity_(capacity),
          join_(join),
          hold_(std::int64_t(write / 2), std::int64_t(write / 2), std::int64_t(read + write), kStretchWrites,
                kWindowWrites) {}

    // The lowest level before a write that a window may keep.
    std::size_t target() const { return static_cast<std::size_t>(hold_.target()); }

    // Before writing `frames` into a ring holding `level`, when the playback has found the ring
    // short `shortfalls` times so far: how many of them to leave out.
    std::size_t framesToDrop(std::size_t level, std::size_t frames, std::uint64_t shortfalls) {
        // What the reads since the last write left is the margin a smaller target would have cut.
        // In the first window after a start the ring is still filling: a shortfall is no fault.
        const bool filling = writes_ < kWindowWrites;
        writes_ += filling;
        const bool windowStarts = lowest_ == std::numeric_limits<std::size_t>::max();
        hold_.record(!filling && shortfalls != shortfallsSeen_, static_cast<std::int64_t>(level),
                     windowStarts ? hold_.target() : static_cast<std::int64_t>(lowest_));
        shortfallsSeen_ = shortfalls;
        lowest_ = level < lowest_ ? level : lowest_;
        if (++inWindow_ >= kWindowWrites) {
            if (lowest_ > target())
                pending_ += lowest_ - target();
            lowest_ = std::numeric_limits<std::size_t>::max();
            inWindow_ = 0;
        }
        const std::size_t shed = frames > join_ ? frames - join_ : 0;
        std::size_t drop = pending_ < shed ? pending_ : shed;
        pending_ -= drop;
        const std::size_t after = level + frames;
        if (after - drop > capacity_)
            drop = after - capacity_ < frames ? after - capacity_ : frames;
        return drop;
    }

    // A new start (the output opened, the capture resumed): the ring fills again from empty.
    void reset(std::uint64_t shortfalls) {
        lowest_ = std::numeric_limits<std::size_t>::max();
        inWindow_ = 0;
        pending_ = 0;
        hold_.reset();
        shortfallsSeen_ = shortfalls;
        writes_ = 0;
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
    std::size_t capacity_, join_;
    AdaptiveHold hold_;
    std::uint64_t shortfallsSeen_ = 0;
    int writes_ = 0;  // since the start, up to a window
    std::size_t lowest_ = std::numeric_limits<std::size_t>::max();
    int inWindow_ = 0;
    std::size_t pending_ = 0;
};
