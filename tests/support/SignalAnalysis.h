#pragma once
// Test signals and simple measures on recorded 16-bit audio.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SignalAnalysis {
inline std::vector<std::int16_t> sine(double seconds, double hz, double amplitude, int rate = 48000) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
    return out;
}

// A zero-mean train of short high positive pulses: its polarity shows in the sum of cubes.
inline std::vector<std::int16_t> pulseTrain(double seconds, int rate = 48000) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (i % 120) < 24 ? 16000 : -4000;
    return out;
}

// The samples from the first to the last whose magnitude exceeds `threshold`, less `trim` at each end.
inline std::vector<std::int16_t> active(const std::vector<std::int16_t>& x, int threshold = 500,
                                        std::size_t trim = 4800) {
    auto loud = [&](std::int16_t s) { return std::abs(int(s)) > threshold; };
    const auto first = std::find_if(x.begin(), x.end(), loud);
    if (first == x.end())
        return {};
    const auto last = std::find_if(x.rbegin(), x.rend(), loud).base();
    if (last - first <= std::ptrdiff_t(2 * trim))
        return {};
    return {first + std::ptrdiff_t(trim), last - std::ptrdiff_t(trim)};
}

inline double rms(const std::vector<std::int16_t>& x) {
    if (x.empty())
        return 0;
    double sum = 0;
    for (auto s : x)
        sum += double(s) * s;
    return std::sqrt(sum / double(x.size()));
}

// The most frequent positive sample value: for the pulse train, the height of its pulses after the
// road's gain. Dropouts and skipped samples on a loaded machine do not move it.
inline int pulseHeight(const std::vector<std::int16_t>& x) {
    std::vector<int> counts(32768, 0);
    for (auto s : x)
        if (s > 0)
            ++counts[std::size_t(s)];
    return int(std::max_element(counts.begin() + 1, counts.end()) - counts.begin());
}

// A cut: where the signal breaks off into exact zeros, two or more of them, entered by a step from
// a sample of magnitude kCutStep or more. A lone zero is a zero crossing; a fade reaches its
// zeros through samples of a few units.
constexpr int kCutStep = 64;
inline bool cutsAt(const std::vector<std::int16_t>& x, std::size_t at) {
    return at > 0 && at + 1 < x.size() && x[at] == 0 && x[at + 1] == 0 && std::abs(int(x[at - 1])) >= kCutStep;
}

// Every cut in x.
inline int hardCuts(const std::vector<std::int16_t>& x) {
    int cuts = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        cuts += cutsAt(x, i);
    return cuts;
}

inline int peak(const std::vector<std::int16_t>& x) {
    int p = 0;
    for (auto s : x)
        p = std::max(p, std::abs(int(s)));
    return p;
}
}  // namespace SignalAnalysis
