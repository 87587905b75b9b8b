#pragma once
// Vocoder (model file 3): 16 frames of 100 values and a pitch track in Hz -> 3,840 samples at
// 24 kHz. Upsamples 60-fold in three stages (3, 5, 4), adding at each a branch from a harmonic
// source driven by the pitch, predicts a 9-bin magnitude and phase spectrum and turns it into
// samples with a fixed transposed convolution. All convolutions stream across chunks.

#include "Layers.h"
#include "Tensor.h"
#include "WeightReader.h"

#include <array>
#include <cstdint>
#include <vector>

class Vocoder {
public:
    static constexpr int32_t kFrames = 16;
    static constexpr int32_t kUpsampling = 60;
    static constexpr int32_t kSamples = 3840;
    static constexpr int32_t kHarmonics = 9;
    static constexpr float kSourceBias = -0.0162510071f;

    explicit Vocoder(nn::WeightReader& reader);

    // frames [16, 100], pitch [16, 1] in Hz -> 3,840 samples in out; returns 3,840.
    int32_t forward(const nn::Tensor& frames, const nn::Tensor& pitch, int16_t* out);
    // Back to silence, except the noise convolutions and the harmonic phases, which continue.
    void reset();

    // The source signal of the last forward: 960 values.
    const nn::Tensor& source() const { return source_; }
    const std::array<float, kHarmonics>& phases() const { return phases_; }
    int32_t floatsUsed() const { return floatsUsed_; }

private:
    struct ResidualUnit {
        nn::Conv1d convA, convB;
        ResidualUnit(nn::WeightReader& reader, int32_t channels, int32_t dilation, int32_t maxRows);
    };
    struct Stage {
        nn::Conv1d noiseConv;
        nn::ConvTranspose1d upsampler;
        std::vector<ResidualUnit> units;
        int32_t noiseStride;
    };

    void harmonicSource();

    int32_t floatsUsed_ = 0;
    bool started_ = false;
    nn::Conv1d convPre_;
    std::vector<Stage> stages_;
    nn::Conv1d convPost_;
    nn::ConvTranspose1d inverseTransform_;
    nn::Tensor x_, post_, source_, branch_, unitOut_;
    std::array<float, kHarmonics> phases_{};
    std::vector<float> phaseTrack_;  // the phases at each source row, [rows, kHarmonics]
};
