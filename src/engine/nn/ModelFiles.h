#pragma once
// The three model files of a voice: flat little-endian float32 arrays, each padded to a multiple of
// 32 floats, in the order of the layout tables below. The floats the layout lists are read into
// one 32-byte aligned buffer and checked before any model is built: a short or unreadable file is
// refused, and so is one that cannot hold a trained voice: an array with a NaN, an infinity or a
// value beyond kLargestWeight, or nothing but zeros. The padding is not checked, and the floats of
// a longer file beyond the layout are never read.

#include "WeightReader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nn {

enum class ModelKind { Decoder = 1, Encoder = 2, Vocoder = 3 };

constexpr int64_t kDecoderFloats = 20792704;
constexpr int64_t kEncoderFloats = 33464832;
constexpr int64_t kVocoderFloats = 3627136;

// No trained weight comes near this (the generated test voices stay within 60), while a flipped
// top exponent bit makes even a weight of 1e-20 exceed 1e18: such a file converts to silence.
constexpr float kLargestWeight = 1e6f;

// Arrays of each model in file order (counts without padding).
const std::vector<ArraySpec>& modelLayout(ModelKind kind);
// Sum of the padded sizes.
int64_t layoutFloats(const std::vector<ArraySpec>& layout);

class ModelBuffer {
public:
    ModelBuffer() = default;
    ~ModelBuffer();
    ModelBuffer(ModelBuffer&& other) noexcept;
    ModelBuffer& operator=(ModelBuffer&& other) noexcept;
    ModelBuffer(const ModelBuffer&) = delete;
    ModelBuffer& operator=(const ModelBuffer&) = delete;

    // Reads the layout's floats from the start of the file. False, with a message in *error, when
    // the file cannot be read, is shorter than the layout, or cannot hold a trained voice (above);
    // the buffer is then empty.
    bool load(const std::string& path, const std::vector<ArraySpec>& layout, std::string* error);
    void release();

    const float* floats() const { return data_; }
    int64_t floatCount() const { return floats_; }
    bool empty() const { return data_ == nullptr; }
    // A reader over the buffer that also checks each array against the layout.
    WeightReader reader(const std::vector<ArraySpec>* layout = nullptr) const;

private:
    float* data_ = nullptr;
    int64_t floats_ = 0;
};

// The three buffers of a voice, in the order decoder, encoder, vocoder.
struct ModelSet {
    ModelBuffer decoder, encoder, vocoder;

    // All or nothing, every file checked: on failure every buffer is released, *error names each
    // refused file and the reason (one line each, and a line for two files whose sizes are each
    // other's layout sizes, which are both refused as swapped) and (*refused)[k] tells whether
    // file k (0 decoder, 1 encoder, 2 vocoder) was refused.
    bool load(const std::string& decoderPath, const std::string& encoderPath,
              const std::string& vocoderPath, std::string* error, std::array<bool, 3>* refused = nullptr);
    void release();
};

}  // namespace nn
