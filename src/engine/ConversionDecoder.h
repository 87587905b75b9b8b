#pragma once
// Conversion decoder (model file 1): 16 content rows and 16 side rows -> 16 frames of 100 values
// for the vocoder and a pitch track in Hz. Mode 0 predicts the voice's pitch; mode 1 shifts the
// user's own pitch by the two calibration values; any other mode calibrates: it maps the user's
// pitch onto the voice's measured pitch statistics and writes the values into params[1] and [2].

#include "Conformer.h"
#include "Layers.h"
#include "Tensor.h"
#include "WeightReader.h"

#include <array>
#include <cstdint>
#include <vector>

class ConversionDecoder {
public:
    static constexpr int32_t kWidth = 192;
    static constexpr int32_t kOutputWidth = 100;
    static constexpr int32_t kFrames = 16;
    static constexpr double kPitchScale = 525.049766020263;
    static constexpr double kPitchBase = 74.9358171247276;

    // Calibration statistics, by index.
    enum Statistic { SourceCount, SourceSum, SourceSquares, TargetCount, TargetSum, TargetSquares, Scale, Shift };

    explicit ConversionDecoder(nn::WeightReader& reader);

    // content [16, 513] is overwritten with the frames [16, 100]; side [16, 60] is consumed.
    // pitchHz() then holds the pitch track in Hz (0 for unvoiced frames).
    void forward(nn::Tensor& content, const nn::Tensor& side, int32_t mode, float* params);
    const nn::Tensor& pitchHz() const { return pitch_; }
    void condition(const float* style);
    void reset();
    void resetStatistics() { statistics_.fill(0.f); }
    const std::array<float, 8>& statistics() const { return statistics_; }
    // Both pitch spreads of the statistics are positive beyond rounding and finite.
    bool spreadUsable() const;

    // Mode 1's ratio float(2^(float(p1 / 12))) and offset float(p2 / 525.04), divided in double;
    // mode 2's offset value float(shift × 525.04), multiplied in double.
    static float pitchRatio(float semitones);
    static float pitchOffset(float offsetValue);
    static float calibratedOffset(float shift);

    int32_t floatsUsed() const { return floatsUsed_; }

private:
    void predictedPitch(bool collect);
    void ownPitch(const nn::Tensor& side);
    void calibrate(const nn::Tensor& side, float* params);
    void shiftOwnPitch(float ratio, float offset, float threshold);

    int32_t frames_ = 0;
    int32_t floatsUsed_ = 0;
    nn::Mlp inputMlp_, pitchMlp_, sideMlp_;
    nn::Linear pitchEmbedding_;
    std::vector<nn::ConformerBlock> blocksA_, blocksC_;
    std::vector<nn::SpeakerConformerBlock> blocksB_, blocksD_;
    nn::Linear outputLinear_;
    nn::Tensor work_, hidden_, pitch_;
    float voiced_[kFrames] = {};
    float voicing_[kFrames] = {};  // mean of the last 16 values of the own-pitch path
    std::array<float, 8> statistics_{};
};
