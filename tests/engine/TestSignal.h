#pragma once
// A voice-like test signal: a 150 Hz harmonic tone with vibrato and a slow loudness swell.

#include <cmath>
#include <cstdint>
#include <vector>

namespace enginetest {

inline std::vector<int16_t> voiceSignal(int rate, double seconds) {
    std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
    double phase = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double f0 = 150.0 + 20.0 * std::sin(2 * M_PI * 5.0 * t);
        phase += 2 * M_PI * f0 / rate;
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
        out[n] = static_cast<int16_t>(6000.0 * (0.6 + 0.4 * std::sin(2 * M_PI * 1.5 * t)) * v);
    }
    return out;
}

}  // namespace enginetest
