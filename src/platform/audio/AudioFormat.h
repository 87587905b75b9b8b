#pragma once
// The format of the whole audio road: signed 16-bit mono at 48 kHz in 10 ms blocks.

#include <cstddef>
#include <cstdint>

namespace AudioFormat {
inline constexpr int sampleRate = 48000;
inline constexpr int channels = 1;
inline constexpr std::size_t blockFrames = 480;
inline constexpr std::size_t bytesPerFrame = sizeof(std::int16_t) * channels;
}  // namespace AudioFormat
