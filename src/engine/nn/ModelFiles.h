#pragma once
// The three model files of a voice: flat little-endian float32 arrays, each padded to a multiple of
// 32 floats, in the order of the layout tables below. The floats the layout lists are read into
// one 32-byte aligned buffer and checked before any model is built: a short or unreadable file,
// or one whose arrays hold a NaN or an infinity, is refused; the padding is not checked, and the
// floats of a longer file beyond the layout are never read.

#include "WeightReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nn {

enum class ModelKind { Decoder = 1, Encoder = 2, Vocoder = 3 };

constexpr int64_t kDecoderFloats = 20792704;
constexpr int64_t kEncoderFloats = 33464832;
constexpr int64_t kVocoderFloats = 3627136;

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
    // the file cannot be read, is shorter than the layout, or an array holds a value that is not
    // finite; the buffer is then empty.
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

// The three buffers of a voice, loaded in the order decoder, encoder, vocoder.
struct ModelSet {
    ModelBuffer decoder, encoder, vocoder;

    // All or nothing: on failure every buffer is released, *error names the file and the reason and
    // *failedFile is its position (0 decoder, 1 encoder, 2 vocoder); -1 when all three loaded.
    bool load(const std::string& decoderPath, const std::string& encoderPath,
              const std::string& vocoderPath, std::string* error, int* failedFile = nullptr);
    void release();
};

}  // namespace nn
