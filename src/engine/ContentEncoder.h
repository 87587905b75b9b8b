#pragma once
// Content encoder (model file 2): 19 log-mel frames per chunk -> 16 content rows of 513 values and
// 16 side rows of 60 values. Normalises the frames, subsamples them by four with two strided
// 3x3 convolutions, runs 12 streaming Conformer blocks over the 4 frames and spreads them back.

#include "Conformer.h"
#include "Layers.h"
#include "Tensor.h"
#include "WeightReader.h"

#include <cstdint>
#include <vector>

class ContentEncoder {
public:
    static constexpr int32_t kWidth = 256;
    static constexpr int32_t kInputFrames = 19;
    static constexpr int32_t kOutputFrames = 16;
    static constexpr int32_t kSubsampledFrames = 4;
    static constexpr int32_t kContentWidth = 2 * kWidth + 1;  // 513
    static constexpr int32_t kSideWidth = 60;

    explicit ContentEncoder(nn::WeightReader& reader);

    // chunk [19, 80] log-mel values -> content() [16, 513] and side() [16, 60], valid until the next call.
    void forward(const nn::Tensor& chunk);
    nn::Tensor& content() { return output_; }
    nn::Tensor& side() { return side_; }
    void reset();

    int32_t floatsUsed() const { return floatsUsed_; }
    int32_t frames() const { return frames_; }

    // The fixed statistics each of the 80 mel bins is normalised with: (x - mean) * inverse deviation.
    static const float* melMean();
    static const float* melInverseDeviation();

private:
    struct Subsampling {
        nn::PackedMatrix W1, W2, W3;
        const float *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
        int32_t floatsUsed = 0;
        // Working arrays, allocated once: every call overwrites them whole.
        std::vector<float> normalised, columns1, y1, columns2, y2, flat;
        explicit Subsampling(nn::WeightReader& reader);
        // x [19, 80] raw log-mel -> out [4, 256].
        void forward(const float* x, nn::Tensor& out);
    };

    int32_t frames_ = 0;
    int32_t floatsUsed_ = 0;
    Subsampling subsampling_;
    std::vector<nn::ConformerBlock> blocks_;
    nn::LayerNorm finalNorm_;
    float energies_[kInputFrames] = {};
    nn::Tensor side_, middle_, work_, output_;
};
