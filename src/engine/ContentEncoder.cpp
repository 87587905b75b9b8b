/*
 * Turns 19 log-mel frames into content and side rows. The raw frames feed the side rows and a
 * per-frame energy, while a normalised copy goes through two convolutions, done as matrix
 * products, down to 4 frames. Twelve blocks then rewrite those frames in place, with a snapshot
 * after the sixth; each output row joins snapshot, final state and energy. Only the blocks carry
 * state from chunk to chunk, so chunks must come in stream order, with reset() between streams.
 */
#include "ContentEncoder.h"

#include "Blas.h"
#include "Helpers.h"
#include "Kernels.h"
#include "RowSplit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kMelBins = 80;
// Unpadded 3-wide windows at stride 2 give (n - 3) / 2 + 1 positions: 80 bins become 39 and 19
// frames become 9.
constexpr int32_t kFreq1 = 39, kTime1 = 9;    // after the first convolution
// The same rule again: 39 becomes 19 and 9 becomes 4.
constexpr int32_t kFreq2 = 19, kTime2 = 4;    // after the second
constexpr int32_t kTaps = 9;

const float kMean[kMelBins] = {
    6.47950745f, 6.60931683f, 8.05618f, 9.1547308f, 10.259078f, 11.1472225f, 11.7946863f, 12.1480589f, 12.3350344f, 12.1803656f,
    12.1103821f, 12.0668621f, 12.3081179f, 12.5916071f, 12.7426128f, 12.8435001f, 12.8461742f, 12.7651215f, 12.8478642f, 12.6251211f,
    12.4608393f, 12.6498337f, 12.4257116f, 12.5153112f, 12.4019251f, 12.4604549f, 12.3385782f, 12.3927069f, 12.3478727f, 12.3455257f,
    12.3553638f, 12.3504314f, 12.3551874f, 12.3848391f, 12.4516449f, 12.530405f, 12.5925579f, 12.6472168f, 12.7057867f, 12.6362524f,
    12.7228947f, 12.6645298f, 12.7294893f, 12.7299328f, 12.7833939f, 12.858614f, 12.9416637f, 13.037447f, 13.1267338f, 13.2226315f,
    13.2705517f, 13.3117733f, 13.3589573f, 13.4154129f, 13.4510593f, 13.5050831f, 13.5434589f, 13.5864887f, 13.6356068f, 13.6537266f,
    13.6804943f, 13.6721554f, 13.658989f, 13.6353626f, 13.6076565f, 13.5353832f, 13.3619976f, 13.2448444f, 13.2137604f, 13.2116413f,
    13.222662f, 13.219202f, 13.205965f, 13.2023792f, 13.1750622f, 13.1149445f, 12.9871464f, 12.6833429f, 12.1339111f, 11.3066235f};

// Stored inverted so that normalising multiplies instead of dividing.
const float kInverseDeviation[kMelBins] = {
    0.215958804f, 0.218110174f, 0.209058434f, 0.203875571f, 0.196483836f, 0.188759297f, 0.182211399f, 0.176077023f, 0.174110189f, 0.177601233f,
    0.180781484f, 0.181256428f, 0.178662792f, 0.175302848f, 0.1730887f, 0.172736362f, 0.173716813f, 0.175311461f, 0.177075014f, 0.17952247f,
    0.181588203f, 0.182757705f, 0.185079604f, 0.18675983f, 0.188640609f, 0.190268725f, 0.191843539f, 0.193252429f, 0.19472222f, 0.195711955f,
    0.196803942f, 0.197884768f, 0.199025974f, 0.199916512f, 0.200359464f, 0.200343728f, 0.200315386f, 0.200488299f, 0.200923055f, 0.201928407f,
    0.202482939f, 0.203694969f, 0.204510897f, 0.205314666f, 0.205837697f, 0.206026047f, 0.2059156f, 0.2054241f, 0.204821438f, 0.204244763f,
    0.204040974f, 0.204210728f, 0.204543084f, 0.204724103f, 0.204990953f, 0.205148965f, 0.205354065f, 0.205511779f, 0.205546379f, 0.205885917f,
    0.206149608f, 0.20664534f, 0.207677364f, 0.208691686f, 0.209890217f, 0.211923093f, 0.215510279f, 0.218334883f, 0.218796253f, 0.219044f,
    0.220220953f, 0.220828742f, 0.221242875f, 0.221558452f, 0.221606702f, 0.222275704f, 0.223484904f, 0.2241638f, 0.223425701f, 0.225420311f};
}  // namespace

const float* ContentEncoder::melMean() { return kMean; }
const float* ContentEncoder::melInverseDeviation() { return kInverseDeviation; }

// The reads must follow the order of the weights in the file: each matrix, then its bias. The
// biases are kept as bare pointers, so the memory behind them must outlive this object.
ContentEncoder::Subsampling::Subsampling(nn::WeightReader& r) {
    const int64_t start = r.position();
    W1 = r.takePacked(kTaps, kWidth, false);
    b1 = r.take(kWidth);
    W2 = r.takePacked(kTaps * kWidth, kWidth, false);
    b2 = r.take(kWidth);
    W3 = r.takePacked(kFreq2 * kWidth, kWidth, false);
    b3 = r.take(kWidth);
    floatsUsed = static_cast<int32_t>(r.position() - start);
    normalised.resize(kInputFrames * kMelBins);
    columns1.resize(kFreq1 * kTime1 * kTaps);
    y1.resize(kFreq1 * kTime1 * kWidth);
    columns2.resize(static_cast<size_t>(kFreq2 * kTime2) * kTaps * kWidth);
    y2.resize(kFreq2 * kTime2 * kWidth);
    flat.resize(static_cast<size_t>(kTime2) * kWidth * kFreq2);
}

// Each convolution is unrolled: the inputs under one window position become one row, so a single
// matrix product computes all positions and channels. The row layouts must match the order of the
// weights.
void ContentEncoder::Subsampling::forward(const float* raw, nn::Tensor& out) {
    std::vector<float>& x = normalised;
    for (int32_t t = 0; t < kInputFrames; ++t)
        for (int32_t m = 0; m < kMelBins; ++m)
            x[t * kMelBins + m] = (raw[t * kMelBins + m] - kMean[m]) * kInverseDeviation[m];

    // First convolution: positions (f, t), row f * 9 + t; tap 3a + b reads x[2t + b][2f + a].
    const int32_t positions1 = kFreq1 * kTime1;  // 351
    // Position f = 1, t = 2 is row 11, and its tap 3 (a = 1, b = 0) reads frame 4, bin 3. The
    // highest reads are frame 18 and bin 78, so bin 79 has no influence here.
    for (int32_t f = 0; f < kFreq1; ++f)
        for (int32_t t = 0; t < kTime1; ++t)
            for (int32_t a = 0; a < 3; ++a)
                for (int32_t b = 0; b < 3; ++b)
                    columns1[(f * kTime1 + t) * kTaps + 3 * a + b] = x[(2 * t + b) * kMelBins + 2 * f + a];
    nn::multiply(columns1.data(), positions1, kTaps, W1, b1, y1.data(), kWidth);
    nn::relu(y1.data(), static_cast<int64_t>(y1.size()));

    // Second convolution: positions (f, t), row t * 19 + f; column 9c + 3a + b reads y1[c][2f + a][2t + b].
    const int32_t positions2 = kFreq2 * kTime2;  // 76
    const int32_t depth2 = kTaps * kWidth;       // 2,304
    // A position writes only its own row of columns2 and only reads y1, so the ranges do not
    // depend on each other.
    nn::forRowRanges(positions2, depth2, [&](int32_t begin, int32_t end) {
        for (int32_t position = begin; position < end; ++position) {
            const int32_t t = position / kFreq2, f = position % kFreq2;
            float* column = columns2.data() + static_cast<size_t>(position) * depth2;
            for (int32_t a = 0; a < 3; ++a)
                for (int32_t b = 0; b < 3; ++b) {
                    // Rows of y1 are numbered f * 9 + t. Position 20 is t = 1, f = 1; with a = 2,
                    // b = 1 it reads row 4 * 9 + 3 = 39.
                    const float* source = y1.data() + ((2 * f + a) * kTime1 + 2 * t + b) * kWidth;
                    // The source holds the channels side by side; the stride of 9 brings the nine
                    // taps of each channel together instead.
                    for (int32_t c = 0; c < kWidth; ++c)
                        column[kTaps * c + 3 * a + b] = source[c];
                }
        }
    });
    nn::multiply(columns2.data(), positions2, depth2, W2, b2, y2.data(), kWidth);
    nn::relu(y2.data(), static_cast<int64_t>(y2.size()));

    // Flatten each time step channel first, then frequency, and project; scaled by sqrt(256).
    const int32_t flatWidth = kWidth * kFreq2;  // 4,864
    // For t = 1, c = 2, f = 3 the value moves from y2[22 * 256 + 2] to flat[4,864 + 2 * 19 + 3].
    // W3 depends on this order.
    for (int32_t t = 0; t < kTime2; ++t)
        for (int32_t f = 0; f < kFreq2; ++f)
            for (int32_t c = 0; c < kWidth; ++c)
                flat[static_cast<size_t>(t) * flatWidth + c * kFreq2 + f] = y2[(t * kFreq2 + f) * kWidth + c];
    out.reshape(kTime2, kWidth);
    nn::multiply(flat.data(), kTime2, flatWidth, W3, b3, out.data, kWidth);
    for (int32_t i = 0; i < out.size; ++i)
        out.data[i] *= 16.f;
}

ContentEncoder::ContentEncoder(nn::WeightReader& r)
    : subsampling_(r),
      side_(nn::Tensor::withCapacity(kInputFrames * kSideWidth, kSideWidth)),
      middle_(nn::Tensor::withCapacity(kInputFrames * 1024, kWidth)),
      work_(nn::Tensor::withCapacity(kInputFrames * 1024, kWidth)),
      output_(nn::Tensor::withCapacity(kInputFrames * 1025, kContentWidth)) {
    // The initialiser list has already read the subsampling weights, so their count is taken off
    // to find where this model began.
    const int64_t start = r.position() - subsampling_.floatsUsed;
    const nn::PositionalTable table = nn::PositionalTable::exponential(kWidth);
    blocks_.reserve(12);
    // Blocks are built in the order their weights are stored; the final norm's weights follow the
    // last block.
    for (int i = 0; i < 12; ++i)
        blocks_.emplace_back(r, table, 4, 64, kWidth, 2048, true);
    finalNorm_ = nn::LayerNorm(r, kWidth, 1e-12f);
    floatsUsed_ = static_cast<int32_t>(r.position() - start);
}

void ContentEncoder::forward(const nn::Tensor& chunk) {
    const float* x = chunk.data;
    side_.reshape(kInputFrames, kSideWidth);
    // This loop reads the raw log-mel values, not the normalised ones. A side row is the energy
    // followed by the first 59 of the 80 bins.
    for (int32_t t = 0; t < kInputFrames; ++t) {
        const float* row = x + t * kMelBins;
        float sum = 0.f;
        for (int32_t m = 0; m < kMelBins; ++m)
            sum += row[m];
        const float mean = sum / kMelBins;
        // A mean of 13.5 gives an energy of 0.2. The product is taken in double and then rounded
        // to float.
        energies_[t] = static_cast<float>(static_cast<double>(mean - 12.5f) * 0.2);
        float* sideRow = side_.row(t);
        sideRow[0] = energies_[t];
        std::memcpy(sideRow + 1, row, (kSideWidth - 1) * sizeof(float));
    }

    subsampling_.forward(x, work_);
    frames_ = kSubsampledFrames;
    for (int i = 0; i < 6; ++i)
        blocks_[i].forward(work_);
    // The later blocks overwrite work_, so the halfway state must be copied here. It does not pass
    // through the final norm.
    middle_.copyFrom(work_);
    for (int i = 6; i < 12; ++i)
        blocks_[i].forward(work_);
    finalNorm_.forward(work_);

    output_.reshape(kOutputFrames, kContentWidth);
    // Each of the 4 frames serves four rows: rows 0 to 3 take frame 0, rows 12 to 15 frame 3. The
    // energy is not spread this way: row r has that of input frame r, and those of frames 16 to 18
    // are not output.
    for (int32_t r = 0; r < kOutputFrames; ++r) {
        float* row = output_.row(r);
        std::memcpy(row, middle_.row(r / 4), kWidth * sizeof(float));
        std::memcpy(row + kWidth, work_.row(r / 4), kWidth * sizeof(float));
        row[2 * kWidth] = energies_[r];
    }
    // Drops the last three side rows. The width stays 60, so the first 16 rows keep their places.
    side_.reshape(kOutputFrames, kSideWidth);
}

// The subsampling arrays and energies need no clearing, because each forward() rewrites them
// before reading them.
void ContentEncoder::reset() {
    frames_ = 0;
    for (auto& block : blocks_)
        block.reset();
}
