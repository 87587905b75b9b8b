#pragma once
// Arithmetic on 16-bit sample blocks, safe for the real-time threads (no allocation).

#include <cstddef>
#include <cstdint>

namespace SampleMath {
// dst[i] = src[i] × gain, saturated to the int16 range; a NaN gain gives silence. dst may equal src.
void applyGain(std::int16_t* dst, const std::int16_t* src, std::size_t count, float gain);

// The level of a block: 10 × log10(Σ s² / byteLength), truncated toward zero. The sum is taken
// over byteLength / 2 samples and divided by the byte count. Digital silence, or a block shorter
// than one sample, gives INT32_MIN.
std::int32_t blockLevel(const std::int16_t* samples, std::size_t byteLength);
}  // namespace SampleMath
