#pragma once
// Fills the shortfalls of a stream of 16-bit mono samples the way speech codecs conceal lost
// packets: the stream goes on by repeating its last pitch period (found by autocorrelation over
// the last few tens of milliseconds; the last 10 ms where no period is found), the loop's seam
// overlap-added over a quarter period. The repetition keeps its level for 10 ms and fades to
// silence by 50 ms, so a gap is never a step to zero. Real samples that come back are cross-faded
// in from the repetition; after a restart, or once the repetition has faded out, the stream stays
// silent until real sound comes, which fades in over 20 ms (sound that returns in the middle of a
// word then rises instead of stepping in). Trims cross-fade their join the same way (splice).
// One thread calls everything but concealedSamples(); the memory is all taken at construction,
// so the capture and playback threads may use it. Qt-free, for the engine and the road alike.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class GapConcealer {
public:
    explicit GapConcealer(int32_t sampleRate);

    // Real samples, in stream order: remembered, and the first after a shortfall or a restart
    // cross-faded in place.
    void take(int16_t* samples, size_t count);
    // A shortfall of `count` samples, filled.
    void conceal(int16_t* out, size_t count);
    // A new stream: what came before is forgotten, and silence lasts until real sound comes.
    void restart();

    // Samples filled so far; any thread.
    uint64_t concealedSamples() const { return concealed_.load(std::memory_order_relaxed); }

    // The length of a cross-fade, in samples (4 ms).
    static size_t joinLength(int32_t sampleRate) { return std::min(size_t(sampleRate) * 4 / 1000, kMaxJoin); }
    // The length of the fade-in of sound out of silence, in samples (20 ms).
    static size_t fadeInLength(int32_t sampleRate) { return size_t(sampleRate) * 20 / 1000; }

    // Hands samples[0, count) less the `drop` samples at `start` to `write(pointer, n) -> bool`,
    // the two sides of the cut cross-faded over up to `fade` samples (the cut then starts up to
    // `fade` samples earlier; with fewer than `fade` samples kept, over what is kept). False when
    // a write fails.
    template <class Write>
    static bool splice(const int16_t* samples, size_t count, size_t start, size_t drop, size_t fade, Write&& write) {
        if (drop == 0)
            return write(samples, count);
        fade = std::min({fade, count - drop, kMaxJoin});
        const size_t at = std::min(start, count - drop - fade);
        int16_t joint[kMaxJoin];
        crossfade(samples + at, samples + at + drop, joint, fade);
        return write(samples, at) && write(joint, fade) && write(samples + at + drop + fade, count - at - drop - fade);
    }

private:
    static constexpr size_t kMaxJoin = 768;  // 4 ms at 192 kHz
    enum class State { Playing, Concealing, Joining };

    static void crossfade(const int16_t* from, const int16_t* to, int16_t* out, size_t n);
    void begin();
    size_t findPeriod();
    size_t alignedPeriod(size_t period) const;
    float next();
    float gainAt(int64_t elapsed) const;
    void remember(const int16_t* samples, size_t count);

    int32_t rate_;
    int32_t decimation_;
    size_t join_, fadeIn_;
    size_t joining_ = 1;  // the length of the cross-fade under way
    int64_t holdEnd_, fadeEnd_;
    std::vector<int16_t> history_;  // a ring of the latest samples of the stream
    size_t head_ = 0, written_ = 0;
    std::vector<float> recent_, coarse_, loop_;  // scratch for the search; the repeated period
    State state_ = State::Concealing;
    size_t period_ = 1, position_ = 0, joined_ = 0, settle_ = 1;
    float offset_ = 0;  // what the loop's start is moved by, dying away over `settle_` samples
    int64_t elapsed_ = 0;
    std::atomic<uint64_t> concealed_{0};
};
