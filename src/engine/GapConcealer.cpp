#include "GapConcealer.h"

#include <cmath>

namespace {
constexpr int32_t kHistoryMs = 40;  // covers the matched window and the longest period
constexpr int32_t kWindowMs = 20;   // the stretch matched against the one a period before it
constexpr double kMinPeriodMs = 2.5, kMaxPeriodMs = 15;  // 400 Hz down to 67 Hz
constexpr int32_t kFallbackMs = 10;  // repeated where no period is found
constexpr double kVoiced = 0.3;      // the least normalised correlation that counts as a period
constexpr int32_t kHoldMs = 10, kFadeMs = 50;
constexpr int32_t kSearchRate = 8000;  // the coarse search runs on the stream decimated to about this

size_t samplesFor(int32_t rate, double ms) { return static_cast<size_t>(rate * ms / 1000); }

int16_t toSample(float v) { return static_cast<int16_t>(std::clamp(std::lrint(v), -32768L, 32767L)); }

// Normalised correlation of the last `window` values of x[0, n) with those `lag` before them.
double similarity(const float* x, size_t n, size_t window, size_t lag) {
    double dot = 0, now = 0, before = 0;
    for (size_t i = n - window; i < n; ++i) {
        dot += double(x[i]) * x[i - lag];
        now += double(x[i]) * x[i];
        before += double(x[i - lag]) * x[i - lag];
    }
    return now > 0 && before > 0 ? dot / std::sqrt(now * before) : 0;
}
}  // namespace

GapConcealer::GapConcealer(int32_t sampleRate)
    : rate_(std::max(sampleRate, kSearchRate)),
      decimation_(rate_ / kSearchRate),
      join_(joinLength(rate_)),
      fadeIn_(fadeInLength(rate_)),
      holdEnd_(int64_t(samplesFor(rate_, kHoldMs))),
      fadeEnd_(int64_t(samplesFor(rate_, kFadeMs))),
      history_(samplesFor(rate_, kHistoryMs)),
      recent_(history_.size()),
      coarse_(history_.size() / size_t(decimation_)),
      loop_(samplesFor(rate_, kMaxPeriodMs)) {
    restart();
}

void GapConcealer::restart() {
    written_ = 0;
    state_ = State::Concealing;
    elapsed_ = fadeEnd_;  // already faded: silence
    period_ = 1;
    position_ = 0;
}

void GapConcealer::take(int16_t* samples, size_t count) {
    size_t i = 0;
    if (state_ == State::Concealing) {
        const bool silence = gainAt(elapsed_) == 0.f;
        if (silence)  // nothing left to fade from: real silence passes, sound fades in
            while (i < count && samples[i] == 0)
                ++i;
        if (i < count) {
            state_ = State::Joining;
            joined_ = 0;
            joining_ = silence ? fadeIn_ : join_;
        }
    }
    for (; i < count && state_ == State::Joining; ++i) {
        const float w = float(joined_ + 1) / float(joining_ + 1);
        samples[i] = toSample((1 - w) * next() + w * samples[i]);
        if (++joined_ == joining_)
            state_ = State::Playing;
    }
    remember(samples, count);
}

void GapConcealer::conceal(int16_t* out, size_t count) {
    if (count == 0)
        return;
    if (state_ != State::Concealing)
        begin();
    for (size_t i = 0; i < count; ++i)
        out[i] = toSample(next());
    remember(out, count);
    concealed_.store(concealed_.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
}

// A shortfall starts: the period to repeat, taken from the end of the history, its last quarter
// overlap-added with the quarter before its start so that the loop has no seam. The loop starts
// off by what its last sample and the history's last differ, an offset that dies away over the
// first quarter period, so that the join has no step either.
void GapConcealer::begin() {
    const size_t n = history_.size();
    for (size_t i = 0; i < n; ++i)
        recent_[i] = i + written_ >= n ? history_[(head_ + i) % n] : 0.f;
    const size_t found = findPeriod();
    period_ = found > 0 ? alignedPeriod(found) : samplesFor(rate_, kFallbackMs);
    const size_t quarter = period_ / 4;
    std::copy(recent_.end() - std::ptrdiff_t(period_), recent_.end(), loop_.begin());
    for (size_t j = 0; j < quarter; ++j) {
        const float w = float(j + 1) / float(quarter);
        loop_[period_ - quarter + j] = (1 - w) * recent_[n - quarter + j] + w * recent_[n - period_ - quarter + j];
    }
    offset_ = recent_[n - 1] - loop_[period_ - 1];
    settle_ = std::max<size_t>(quarter, 1);
    position_ = 0;
    elapsed_ = 0;
    state_ = State::Concealing;
}

// The lag, in samples, at which the latest stretch best repeats the one before it: coarse on the
// decimated history, then to the sample around it. 0 when nothing repeats well enough.
size_t GapConcealer::findPeriod() {
    const size_t d = size_t(decimation_), n = recent_.size(), m = coarse_.size();
    for (size_t k = 0; k < m; ++k) {
        float sum = 0;
        for (size_t i = 0; i < d; ++i)
            sum += recent_[n - m * d + k * d + i];
        coarse_[k] = sum;
    }
    const size_t window = samplesFor(rate_, kWindowMs), shortest = samplesFor(rate_, kMinPeriodMs),
                 longest = samplesFor(rate_, kMaxPeriodMs);
    size_t bestCoarse = 0;
    double best = -1;
    for (size_t lag = std::max<size_t>(1, shortest / d); lag <= longest / d; ++lag)
        if (const double s = similarity(coarse_.data(), m, window / d, lag); s > best) {
            best = s;
            bestCoarse = lag;
        }
    size_t period = 0;
    best = -1;
    for (size_t lag = std::max(shortest, bestCoarse * d - std::min(bestCoarse * d, d));
         lag <= std::min(longest, bestCoarse * d + d); ++lag)
        if (const double s = similarity(recent_.data(), n, window, lag); s > best) {
            best = s;
            period = lag;
        }
    return best >= kVoiced ? period : 0;
}

// Of the lags near `period`, the one whose stretch before it ends most like the history's own
// end, so that the repeated period continues the latest waveform (the pitch may have moved within
// the searched window).
size_t GapConcealer::alignedPeriod(size_t period) const {
    const size_t n = recent_.size(), window = period / 2;
    const size_t from = std::max(samplesFor(rate_, kMinPeriodMs), period - period / 8),
                 to = std::min(samplesFor(rate_, kMaxPeriodMs), period + period / 8);
    size_t aligned = period;
    double least = -1;
    for (size_t lag = from; lag <= to; ++lag) {
        double distance = 0;
        for (size_t i = n - window; i < n; ++i)
            distance += double(recent_[i] - recent_[i - lag]) * (recent_[i] - recent_[i - lag]);
        if (least < 0 || distance < least) {
            least = distance;
            aligned = lag;
        }
    }
    return aligned;
}

// The repetition's next sample, faded.
float GapConcealer::next() {
    if (elapsed_ >= fadeEnd_)
        return 0.f;
    float v = loop_[position_];
    if (elapsed_ < int64_t(settle_))
        v += offset_ * float(int64_t(settle_) - elapsed_) / float(settle_);
    v *= gainAt(elapsed_++);
    position_ = position_ + 1 == period_ ? 0 : position_ + 1;
    return v;
}

float GapConcealer::gainAt(int64_t elapsed) const {
    if (elapsed < holdEnd_)
        return 1.f;
    if (elapsed >= fadeEnd_)
        return 0.f;
    return float(fadeEnd_ - elapsed) / float(fadeEnd_ - holdEnd_);
}

void GapConcealer::remember(const int16_t* samples, size_t count) {
    const size_t n = history_.size();
    if (count >= n) {
        std::copy(samples + (count - n), samples + count, history_.begin());
        head_ = 0;
        written_ = n;
        return;
    }
    const size_t first = std::min(count, n - head_);
    std::copy(samples, samples + first, history_.begin() + std::ptrdiff_t(head_));
    std::copy(samples + first, samples + count, history_.begin());
    head_ = (head_ + count) % n;
    written_ = std::min(written_ + count, n);
}

void GapConcealer::crossfade(const int16_t* from, const int16_t* to, int16_t* out, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        const float w = float(j + 1) / float(n + 1);
        out[j] = toSample((1 - w) * from[j] + w * to[j]);
    }
}
