/*
 * Scales sample blocks by a gain and measures their level, each in one pass and without shared
 * state.
 */
#include "SampleMath.h"

#include <climits>
#include <cmath>

namespace SampleMath {
void applyGain(std::int16_t* dst, const std::int16_t* src, std::size_t count, float gain) {
    // NaN would fail both comparisons below and reach the integer cast, which is undefined for it.
    if (std::isnan(gain))
        gain = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = static_cast<float>(src[i]) * gain;
        dst[i] = v >= 32767.0f ? INT16_MAX : v <= -32768.0f ? INT16_MIN : static_cast<std::int16_t>(v);
    }
}

std::int32_t blockLevel(const std::int16_t* samples, std::size_t byteLength) {
    const std::size_t n = byteLength / 2;
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t s = samples[i];
        sum += s * s;
    }
    if (sum == 0)
        return INT32_MIN;
    // Two samples of 1000 give 2000000 / 4 = 500000, about 56.99, which becomes 56.
    return static_cast<std::int32_t>(10.0 * std::log10(static_cast<double>(sum) / static_cast<double>(byteLength)));
}
}  // namespace SampleMath
