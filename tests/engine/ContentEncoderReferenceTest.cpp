// The content encoder against a reference built here: the normalisation and the subsampling (two
// strided 3x3 convolutions and the projection) as plain loops in double over the blob's file
// layout, then a second stack of the library's Conformer blocks (held against their own reference
// in the nn tests) and final norm built from the same arrays. Both stacks are fed chunk after chunk,
// so their histories carry across chunks, and both are reset before the last chunk.

#include "Conformer.h"
#include "ContentEncoder.h"
#include "TestVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace content_encoder_reference {

using enginetest::detail::offsetOf;

constexpr nn::ModelKind kKind = nn::ModelKind::Encoder;
constexpr int kFrames = 19, kBins = 80, kWidth = 256;
constexpr int kFreq1 = 39, kTime1 = 9, kFreq2 = 19, kTime2 = 4;

struct EncoderOutput {
    std::vector<float> content, side;  // [16, 513], [16, 60]
};

class EncoderReference {
public:
    explicit EncoderReference(const std::vector<float>& blob) : blob_(blob) {
        const size_t start = offsetOf(kKind, "blocks.0.attention.Wq");
        nn::WeightReader reader(blob.data() + start, static_cast<int64_t>(blob.size() - start));
        const nn::PositionalTable table = nn::PositionalTable::exponential(kWidth);
        blocks_.reserve(12);
        for (int i = 0; i < 12; ++i) blocks_.emplace_back(reader, table, 4, 64, kWidth, 2048, true);
        finalNorm_ = nn::LayerNorm(reader, kWidth, 1e-12f);
    }

    void reset() {
        for (auto& block : blocks_) block.reset();
    }

    EncoderOutput forward(const nn::Tensor& chunk) {
        const std::vector<double> u = subsample(chunk.data);
        nn::Tensor x(1, 1, kTime2, kWidth);
        std::copy(u.begin(), u.end(), x.data);
        for (int i = 0; i < 6; ++i) blocks_[static_cast<size_t>(i)].forward(x);
        const std::vector<float> middle(x.data, x.data + x.size);
        for (int i = 6; i < 12; ++i) blocks_[static_cast<size_t>(i)].forward(x);
        finalNorm_.forward(x);

        EncoderOutput out;
        for (int r = 0; r < 16; ++r) {
            const float* row = chunk.row(r);
            double sum = 0;
            for (int m = 0; m < kBins; ++m) sum += row[m];
            const float energy = static_cast<float>((sum / kBins - 12.5) * 0.2);
            out.content.insert(out.content.end(), middle.begin() + r / 4 * kWidth, middle.begin() + (r / 4 + 1) * kWidth);
            out.content.insert(out.content.end(), x.row(r / 4), x.row(r / 4) + kWidth);
            out.content.push_back(energy);
            out.side.push_back(energy);
            out.side.insert(out.side.end(), row, row + 59);
        }
        return out;
    }

private:
    const float* at(const std::string& name) const { return blob_.data() + offsetOf(kKind, "subsampling." + name); }

    // 19 x 80 log-mel values -> 4 x 256, literally: y1[o][f][t], y2[t][o][f], u[t] = 16 (flat[t] W3 + b3).
    std::vector<double> subsample(const float* raw) const {
        const float* mean = ContentEncoder::melMean();
        const float* inverse = ContentEncoder::melInverseDeviation();
        std::vector<double> x(kFrames * kBins);
        for (int t = 0; t < kFrames; ++t)
            for (int m = 0; m < kBins; ++m)
                x[t * kBins + m] = (static_cast<double>(raw[t * kBins + m]) - mean[m]) * inverse[m];

        const float *W1 = at("W1"), *b1 = at("b1"), *W2 = at("W2"), *b2 = at("b2"), *W3 = at("W3"), *b3 = at("b3");
        std::vector<double> y1(kWidth * kFreq1 * kTime1);  // [o][f][t]
        for (int o = 0; o < kWidth; ++o)
            for (int f = 0; f < kFreq1; ++f)
                for (int t = 0; t < kTime1; ++t) {
                    double s = b1[o];
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b) s += W1[(3 * a + b) * kWidth + o] * x[(2 * t + b) * kBins + 2 * f + a];
                    y1[(o * kFreq1 + f) * kTime1 + t] = std::max(s, 0.0);
                }

        std::vector<double> y2(kTime2 * kWidth * kFreq2);  // [t][o][f]
        std::vector<double> sum(kWidth);
        for (int t = 0; t < kTime2; ++t)
            for (int f = 0; f < kFreq2; ++f) {
                std::copy(b2, b2 + kWidth, sum.begin());
                for (int c = 0; c < kWidth; ++c)
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b) {
                            const double v = y1[(c * kFreq1 + 2 * f + a) * kTime1 + 2 * t + b];
                            const float* w = W2 + (9 * c + 3 * a + b) * kWidth;
                            for (int o = 0; o < kWidth; ++o) sum[o] += w[o] * v;
                        }
                for (int o = 0; o < kWidth; ++o) y2[(t * kWidth + o) * kFreq2 + f] = std::max(sum[o], 0.0);
            }

        std::vector<double> u(kTime2 * kWidth);
        for (int t = 0; t < kTime2; ++t) {
            std::copy(b3, b3 + kWidth, sum.begin());
            for (int c = 0; c < kWidth; ++c)
                for (int f = 0; f < kFreq2; ++f) {
                    const double v = y2[(t * kWidth + c) * kFreq2 + f];
                    const float* w = W3 + (kFreq2 * c + f) * kWidth;
                    for (int o = 0; o < kWidth; ++o) sum[o] += w[o] * v;
                }
            for (int o = 0; o < kWidth; ++o) u[t * kWidth + o] = 16.0 * sum[o];
        }
        return u;
    }

    const std::vector<float>& blob_;
    std::vector<nn::ConformerBlock> blocks_;
    nn::LayerNorm finalNorm_;
};

// Chunks as the front end cuts them: each starts with the last 3 frames of the one before. The
// values vary with frame and bin in no symmetric way, so a swapped, shifted or mis-strided index
// reads other values.
std::vector<nn::Tensor> chunks(int count, uint64_t seed) {
    enginetest::detail::Rng rng(seed);
    std::vector<nn::Tensor> out;
    for (int i = 0; i < count; ++i) {
        nn::Tensor chunk(1, 1, kFrames, kBins);
        for (int t = 0; t < kFrames; ++t)
            for (int m = 0; m < kBins; ++m)
                chunk.row(t)[m] = i > 0 && t < 3 ? out.back().row(16 + t)[m] : 11.f + 0.03f * m + rng.uniform(4.f);
        out.push_back(std::move(chunk));
    }
    return out;
}

// Relative error over columns [first, last) of rows `width` wide.
double columnsError(const float* y, const std::vector<float>& ref, size_t width, size_t first, size_t last) {
    double num = 0, den = 0;
    for (size_t row = 0; row < ref.size(); row += width)
        for (size_t i = row + first; i < row + last; ++i) {
            num += (static_cast<double>(y[i]) - ref[i]) * (static_cast<double>(y[i]) - ref[i]);
            den += static_cast<double>(ref[i]) * ref[i];
        }
    return std::sqrt(num / den);
}

// The engine's float subsampling (sums of up to 4,864 products) differs from the double one by
// rounding, about 1e-6 of the frames' size, and the blocks keep it there (1.3e-6 measured). A wrong
// index or stride, even at one edge row or column, or a history lost between chunks, moves the
// result by more than a tenth.
constexpr double kTolerance = 1e-4;

TEST(ContentEncoderReference, SubsamplingAndBlocksMatchOverConsecutiveChunksAndAfterAReset) {
    const std::vector<float> blob = enginetest::detail::generate(kKind, {.seed = 3});
    nn::WeightReader reader(blob.data(), static_cast<int64_t>(blob.size()), &nn::modelLayout(kKind));
    ContentEncoder encoder(reader);
    EncoderReference reference(blob);

    const std::vector<nn::Tensor> input = chunks(4, 11);
    for (size_t i = 0; i < input.size(); ++i) {
        if (i == 3) {  // the last chunk starts a new stream
            encoder.reset();
            reference.reset();
        }
        encoder.forward(input[i]);
        const EncoderOutput expected = reference.forward(input[i]);
        const nn::Tensor& content = encoder.content();
        ASSERT_EQ(content.size, 16 * 513);
        ASSERT_EQ(encoder.side().size, 16 * 60);
        EXPECT_LT(columnsError(content.data, expected.content, 513, 0, 256), kTolerance) << "middle, chunk " << i;
        EXPECT_LT(columnsError(content.data, expected.content, 513, 256, 512), kTolerance) << "final, chunk " << i;
        for (int r = 0; r < 16; ++r) {
            EXPECT_NEAR(content.row(r)[512], expected.content[static_cast<size_t>(r * 513 + 512)], 1e-5) << r;
            for (int c = 0; c < 60; ++c)
                EXPECT_NEAR(encoder.side().row(r)[c], expected.side[static_cast<size_t>(r * 60 + c)], 1e-5) << r;
        }
    }
}

}  // namespace content_encoder_reference
