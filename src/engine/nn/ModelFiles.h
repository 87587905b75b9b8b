#pragma once
// The three model files of a voice: flat little-endian float32 arrays, each padded to a multiple of
// 32 floats, in the order of the layout tables below. A file is read whole into one 32-byte
// aligned buffer and checked against its layout's size before any model is built: a short or
// unreadable file is refused; the floats of a longer file beyond the layout are ignored.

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

    // Reads the whole file. False, with a message in *error, when it cannot be read or holds fewer
    // than minFloats floats; the buffer is then empty.
    bool load(const std::string& path, int64_t minFloats, std::string* error);
    // Adopts a copy of floats already in memory (tests).
    bool assign(const float* floats, int64_t count, int64_t minFloats, std::string* error);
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

    // All or nothing: on failure every buffer is released and *error names the file and the reason.
    bool load(const std::string& decoderPath, const std::string& encoderPath,
              const std::string& vocoderPath, std::string* error);
    void release();
};

}  // namespace nn
