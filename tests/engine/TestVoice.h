#pragma once
// A generated voice for engine tests: seeded random weights of the right layout, scaled so signals
// neither vanish nor explode, with the last block of two decoder stacks crafted: a final norm of
// gain 0 and bias c makes a stack emit c on every row whatever its input. The predicted-pitch
// stack then emits targetPitch on all 192 columns; the own-pitch stack emits ownPitch on the first
// 176 and voicing on the last 16.

#include "ModelFiles.h"
#include "Tensor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace enginetest {

struct VoiceRecipe {
    uint64_t seed = 1;
    float targetPitch = 0.2f;  // normalised: 0.2 -> about 180 Hz
    float ownPitch = 0.15f;
    float voicing = 0.5f;
    float pitchVariation = 0.f;  // > 0: both pitches follow the input a little (a measurable spread)
};

struct TestVoice {
    std::vector<float> decoder, encoder, vocoder;
};

namespace detail {
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 7) {}
    float uniform(float a) {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<float>((static_cast<double>(z >> 11) / 9007199254740992.0 * 2.0 - 1.0) * a);
    }
};

inline bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
inline std::string lastPart(const std::string& name) { return name.substr(name.rfind('.') + 1); }

inline std::vector<float> generate(nn::ModelKind kind, const VoiceRecipe& recipe) {
    const auto& layout = nn::modelLayout(kind);
    std::vector<float> data(static_cast<size_t>(nn::layoutFloats(layout)), 0.f);
    Rng rng(recipe.seed * 3 + static_cast<uint64_t>(kind));
    size_t at = 0;
    for (size_t i = 0; i < layout.size(); ++i) {
        const std::string& name = layout[i].name;
        const int64_t n = layout[i].count;
        float* a = data.data() + at;
        const std::string part = lastPart(name);
        const bool adaptiveNorm = name.find(".norm") != std::string::npos && (part == "W" || part == "b");
        if (adaptiveNorm && part == "b") {
            for (int64_t j = 0; j < n; ++j) a[j] = j < n / 2 ? 1.f : 0.f;  // gain 1, shift 0
        } else if (part == "gamma") {
            for (int64_t j = 0; j < n; ++j) a[j] = 1.f;
        } else if (part[0] == 'W') {
            int64_t fanIn = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
            if (i + 1 < layout.size() && lastPart(layout[i + 1].name)[0] == 'b' && layout[i + 1].count > 0)
                fanIn = n / layout[i + 1].count;
            float scale = 1.f / std::sqrt(static_cast<float>(fanIn));
            if (adaptiveNorm) scale *= 0.1f;
            if (name.rfind("convPost", 0) == 0) scale *= 0.3f;
            for (int64_t j = 0; j < n; ++j) a[j] = rng.uniform(scale);
        } else if (part != "beta") {
            for (int64_t j = 0; j < n; ++j) a[j] = rng.uniform(0.02f);
        }
        at += static_cast<size_t>(nn::roundUp(n, 32));
    }
    return data;
}

// Offset of a named array in a blob of the given layout, or -1.
inline int64_t findOffset(nn::ModelKind kind, const std::string& name) {
    int64_t at = 0;
    for (const auto& spec : nn::modelLayout(kind)) {
        if (spec.name == name) return at;
        at += nn::roundUp(spec.count, 32);
    }
    return -1;
}
inline size_t offsetOf(nn::ModelKind kind, const std::string& name) {
    const int64_t at = findOffset(kind, name);
    if (at < 0) std::abort();
    return static_cast<size_t>(at);
}

// The final norm of the stack's last block: shift = columns, gain 0 (or `variation` on the first
// 96 columns, so the pitch read from the row varies with the input); plain or adaptive norm.
inline void craftStackOutput(std::vector<float>& decoder, const std::string& stack, const std::vector<float>& columns,
                             float variation = 0.f) {
    const std::string prefix = stack + ".3.normFinal.";
    const auto kind = nn::ModelKind::Decoder;
    if (findOffset(kind, prefix + "gamma") >= 0) {
        float* gamma = decoder.data() + offsetOf(kind, prefix + "gamma");
        float* beta = decoder.data() + offsetOf(kind, prefix + "beta");
        std::fill(gamma, gamma + 192, 0.f);
        std::fill(gamma, gamma + 96, variation);
        std::copy(columns.begin(), columns.end(), beta);
        return;
    }
    float* W = decoder.data() + offsetOf(kind, prefix + "W");
    float* b = decoder.data() + offsetOf(kind, prefix + "b");
    std::fill(W, W + 2 * 192 * 192, 0.f);
    for (int c = 0; c < 192; ++c) {
        b[c] = c < 96 ? variation : 0.f;
        b[192 + c] = columns[static_cast<size_t>(c)];
    }
}
}  // namespace detail

// Crafts the predicted-pitch and own-pitch stacks of a generated decoder as the recipe asks (its
// seed aside), so another recipe needs no new weights.
inline void craftPitchStacks(std::vector<float>& decoder, const VoiceRecipe& recipe) {
    detail::craftStackOutput(decoder, "blocksB", std::vector<float>(192, recipe.targetPitch), recipe.pitchVariation);
    std::vector<float> own(192, recipe.ownPitch);
    std::fill(own.begin() + 176, own.end(), recipe.voicing);
    detail::craftStackOutput(decoder, "blocksC", own, recipe.pitchVariation);
}

inline TestVoice makeVoice(const VoiceRecipe& recipe = {}) {
    TestVoice voice{detail::generate(nn::ModelKind::Decoder, recipe), detail::generate(nn::ModelKind::Encoder, recipe),
                    detail::generate(nn::ModelKind::Vocoder, recipe)};
    craftPitchStacks(voice.decoder, recipe);
    return voice;
}

// A style of 192 small values.
inline std::vector<float> makeStyle(uint64_t seed = 5) {
    detail::Rng rng(seed);
    std::vector<float> style(192);
    for (float& v : style) v = rng.uniform(0.5f);
    return style;
}

inline bool writeFloats(const std::string& path, const std::vector<float>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), sizeof(float), data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace enginetest
