#pragma once
// Seeded weight blobs for layer tests: arrays in file order, each padded to 32 floats with NaN,
// so a layer that reads padding poisons its output.

#include "WeightReader.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace nntest {

// Small deterministic generator (the standard distributions differ between libraries).
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-a, a).
    float uniform(float a) { return static_cast<float>((static_cast<double>(next() >> 11) / 9007199254740992.0 * 2.0 - 1.0) * a); }
};

struct Blob {
    std::vector<float> data;
    std::vector<int64_t> offsets;

    // Appends an array of n floats uniform in [-scale, scale) + shift; returns its index.
    int add(Rng& rng, int64_t n, float scale, float shift = 0.0f) {
        offsets.push_back(static_cast<int64_t>(data.size()));
        for (int64_t i = 0; i < n; ++i) data.push_back(rng.uniform(scale) + shift);
        while (data.size() % 32) data.push_back(std::numeric_limits<float>::quiet_NaN());
        return static_cast<int>(offsets.size()) - 1;
    }
    const float* at(int index) const { return data.data() + offsets[static_cast<size_t>(index)]; }
    nn::WeightReader reader() const { return nn::WeightReader(data.data(), static_cast<int64_t>(data.size())); }
};

inline double relError(const float* y, const std::vector<double>& ref) {
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const double e = static_cast<double>(y[i]) - ref[i];
        num += e * e;
        den += ref[i] * ref[i];
    }
    return std::sqrt(num / (den > 0.0 ? den : 1.0));
}

inline bool allFinite(const float* y, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(y[i])) return false;
    return true;
}

}  // namespace nntest
