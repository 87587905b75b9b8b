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

// A measure of a steady signal over 50 ms windows: the 90th percentile of the windows' values, so
// dropouts on a loaded machine (which only lower a window's value) do not move it.
template <typename Measure>
double steady(const std::vector<std::int16_t>& x, Measure measure, std::size_t window = 2400) {
    std::vector<double> values;
    for (std::size_t at = 0; at + window <= x.size(); at += window)
        values.push_back(measure(std::vector<std::int16_t>(x.begin() + std::ptrdiff_t(at),
                                                           x.begin() + std::ptrdiff_t(at + window))));
    if (values.empty())
        return 0;
    const auto k = std::ptrdiff_t(values.size() * 9 / 10);
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[std::size_t(k)];
}

inline double steadyRms(const std::vector<std::int16_t>& x) {
    return steady(x, [](const std::vector<std::int16_t>& w) { return rms(w); });
}

// Normalised skew: positive for the pulse train, negative for its inversion.
inline double skew(const std::vector<std::int16_t>& x) {
    double cubes = 0;
    for (auto s : x)
        cubes += double(s) * s * s;
    const double r = rms(x);
    return x.empty() || r == 0 ? 0 : cubes / double(x.size()) / (r * r * r);
}

inline int peak(const std::vector<std::int16_t>& x) {
    int p = 0;
    for (auto s : x)
        p = std::max(p, std::abs(int(s)));
    return p;
}
}  // namespace SignalAnalysis
