#pragma once
// The hold target of a buffer whose reader must never find it short (the engine's output FIFO, an
// output ring): what its latency control keeps standing in it. A fault (the reader ran short)
// raises the target a step above the lower of the target and the level the buffer held (at least
// the design value; a fault may ask for its own step: the delay it brought), up to a cap, and never
// lowers it: faults that brought no delay add one step, not a stack of them. After a stable
// stretch the target steps back toward the design value, one step per shorter stretch, and only
// while the buffer's lowest margin since the last step was a step or more, so it never shrinks
// into a fault that the same conditions would bring back. An event near a fault (a low margin)
// raises nothing and restarts no stretch: it only holds the next step back. A target that stood
// more than a step above every margin of a whole stretch keeps nothing standing (the buffer never
// reached it): it comes down to a step above the highest of them, so that it returns with the
// buffer's level once a load that kept the margins low ends. Header-only and Qt-free, for the
// engine and the road alike.

#include <algorithm>
#include <cstdint>
#include <limits>

class AdaptiveHold {
public:
    // stretch: events (chunks, blocks) without a fault before the first step back; then one step
    // every `stepEvery` events.
    AdaptiveHold(int64_t design, int64_t step, int64_t cap, int64_t stretch, int64_t stepEvery)
        : design_(design), step_(step), cap_(std::max(cap, design)), stretch_(stretch), stepEvery_(stepEvery),
          target_(design) {}

    int64_t target() const { return target_; }

    // One event: a fault, or how much the buffer held beyond a fault at its lowest in the event.
    // `held`: the lowest level the buffer kept before it, in the target's terms. `raise`: this
    // fault's step, when it differs from the usual one.
    void record(bool fault, int64_t margin, int64_t held, int64_t raise = 0) {
        if (fault) {
            const int64_t step = raise > 0 ? raise : step_;
            target_ = std::max(target_, std::min(std::max(design_, std::min(target_, held)) + step, cap_));
            restartStretch();
            return;
        }
        leastMargin_ = std::min(leastMargin_, margin);
        mostMargin_ = std::max(mostMargin_, margin);
        if (++events_ < (stepping_ ? stepEvery_ : stretch_))
            return;
        const bool room = leastMargin_ >= step_ && target_ > design_;
        if (room)
            target_ -= std::min(step_, target_ - design_);
        else if (!stepping_)
            target_ = std::max(design_, std::min(target_, mostMargin_ + step_));
        restartStretch();
        stepping_ = room;
    }

    void reset() {
        target_ = design_;
        restartStretch();
    }

private:
    void restartStretch() {
        events_ = 0;
        leastMargin_ = std::numeric_limits<int64_t>::max();
        mostMargin_ = std::numeric_limits<int64_t>::min();
        stepping_ = false;
    }

    int64_t design_, step_, cap_, stretch_, stepEvery_;
    int64_t target_;
    bool stepping_ = false;  // stepping back after a stable stretch
    int64_t events_ = 0;
    int64_t leastMargin_ = std::numeric_limits<int64_t>::max();
    int64_t mostMargin_ = std::numeric_limits<int64_t>::min();
};
