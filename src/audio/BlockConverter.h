#pragma once
// The per-block conversion entry the audio road calls on the capture thread. The engine SDK
// provides the real one; the road holds a plain pointer set at start-up.

#include <cstddef>
#include <cstdint>

struct ConversionSettings {
    int mode = 0;  // 0 normal, 1 calibration values in force
    float pitchFluctuation = 0.0f;
    float pitchOffset = 0.0f;
};

class BlockConverter {
public:
    virtual ~BlockConverter() = default;
    // Hands one captured block over and returns at once with the converted audio of earlier
    // blocks: writes at most `capacity` samples to `out` and returns the count, 0 for nothing.
    // Runs on the capture thread: no allocation, no blocking lock, no logging.
    virtual std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings& settings,
                                     std::int16_t* out, std::size_t capacity) = 0;
};
