/*
 * Turns 16-bit samples into rows of log-mel values and groups the rows into overlapping chunks.
 * Samples pushed in go to a byte FIFO, overlapping frames are read back out, each frame becomes 80
 * values, and the feature queue collects these rows until a chunk is complete and can be popped.
 * The window, filter weights, twiddles and bit-reversal order live in one constant table that
 * every extractor shares. Samples short of a frame and rows short of a chunk wait for later
 * pushes.
 */
#include "FeatureExtractor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

namespace nn {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kBins = kFeFftSize / 2;  // the Nyquist bin is not used

struct Tables {
    std::array<float, kFeFrameLength> window{};
    // Filter j covers bins first[j] .. first[j] + weights[j].size() - 1.
    std::array<int32_t, kFeMelBins> first{};
    std::array<std::vector<float>, kFeMelBins> weights;
    std::array<std::complex<double>, kFeFftSize / 2> twiddle;
    std::array<int32_t, kFeFftSize> bitReverse{};

    Tables() {
        for (int32_t n = 0; n < kFeFrameLength; ++n)
            window[n] = static_cast<float>(std::pow(0.5 - 0.5 * std::cos(2.0 * kPi * n / (kFeFrameLength - 1)), 0.85));
        auto mel = [](double f) { return 1127.0 * std::log(1.0 + f / 700.0); };
        const double low = mel(20.0), high = mel(8000.0);
        // The 80 filters need 82 edge points, hence 81 steps: filter j rises from point j to j + 1
        // and falls to zero at j + 2, so neighbours overlap by half their width.
        const double step = (high - low) / (kFeMelBins + 1);
        for (int32_t j = 0; j < kFeMelBins; ++j) {
            const double l = low + j * step, c = low + (j + 1) * step, r = low + (j + 2) * step;
            first[j] = -1;
            for (int32_t k = 0; k < kBins; ++k) {
                const double m = mel(k * static_cast<double>(kFeSampleRate) / kFeFftSize);
                double w = 0.0;
                if (l < m && m <= c)
                    w = (m - l) / (c - l);
                else if (c < m && m < r)
                    w = (r - m) / (r - c);
                // Only bins with a positive weight are stored. Filter 0 has its edges at about
                // 31.7, 66.4 and 101.1 mel; bin 1 (31.25 Hz, 49.2 mel) weighs about 0.50 and bin 2
                // (96.4 mel) about 0.14, so first is 1 and the list holds two weights.
                if (w > 0.0) {
                    if (first[j] < 0) first[j] = k;
                    weights[j].resize(static_cast<size_t>(k - first[j] + 1), 0.0f);
                    weights[j].back() = static_cast<float>(w);
                }
            }
            if (first[j] < 0) first[j] = 0;
        }
        for (int32_t i = 0; i < kFeFftSize / 2; ++i)
            twiddle[i] = std::polar(1.0, -2.0 * kPi * i / kFeFftSize);
        // Must stay the base-2 logarithm of kFeFftSize (2^9 = 512). Index 1 then maps to 256 and
        // index 3 to 384.
        const int32_t bits = 9;
        for (int32_t i = 0; i < kFeFftSize; ++i) {
            int32_t r = 0;
            for (int32_t b = 0; b < bits; ++b)
                if (i & (1 << b)) r |= 1 << (bits - 1 - b);
            bitReverse[i] = r;
        }
    }
};

const Tables& tables() {
    // Built once on the first call; C++ makes this initialisation thread-safe, and the tables are
    // read-only afterwards.
    static const Tables t;
    return t;
}

// In-place radix-2 transform of 512 points.
void fft(std::complex<double>* a) {
    const Tables& t = tables();
    // Swaps a pair only from its smaller index; swapping from both ends would put the values back.
    for (int32_t i = 0; i < kFeFftSize; ++i)
        if (i < t.bitReverse[i]) std::swap(a[i], a[t.bitReverse[i]]);
    for (int32_t len = 2; len <= kFeFftSize; len <<= 1) {
        // Shorter passes use every stride-th root of the one table: len = 8 has stride 64 and
        // reads entries 0, 64, 128 and 192. Half a circle of roots is enough because the other
        // half is the negated one, which u - v covers.
        const int32_t stride = kFeFftSize / len;
        for (int32_t i = 0; i < kFeFftSize; i += len)
            for (int32_t j = 0; j < len / 2; ++j) {
                const std::complex<double> u = a[i + j];
                const std::complex<double> v = a[i + j + len / 2] * t.twiddle[j * stride];
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
    }
}

}  // namespace

// ---- FrameAssembler

void FrameAssembler::setInput(const int16_t* samples, int32_t count) {
    // The block is borrowed, not copied, so it must stay valid as long as sampleAt may read it.
    input = samples;
    inputCount = count;
}

void FrameAssembler::keepFrom(int32_t position) {
    const int32_t from = std::clamp(position - leftoverCount, 0, inputCount);
    const int32_t keep = std::min(inputCount - from, kFeFrameLength);
    if (keep > 0) std::memcpy(leftover, input + inputCount - keep, sizeof(int16_t) * static_cast<size_t>(keep));
    leftoverCount = keep;
    input = nullptr;
    inputCount = 0;
}

const int16_t* FrameAssembler::sampleAt(int32_t i) const {
    // Positions count through the leftover samples first and then the current block. There is no
    // range check: i must be from 0 to total() - 1.
    return i < leftoverCount ? leftover + i : input + (i - leftoverCount);
}

// ---- FeatureQueue

FeatureQueue::FeatureQueue() : current(std::make_unique<Tensor>(1, 1, kFeChunkFrames, kFeMelBins)) {}

void FeatureQueue::add(const float* frame, int flag) {
    if (count >= chunkLength) count = 0;
    std::memcpy(current->row(count), frame, sizeof(float) * kFeMelBins);
    ++count;
    if (flag == 2) {
        current->reshape(count, kFeMelBins);
        chunks.push_back(std::move(current));
        current = std::make_unique<Tensor>(1, 1, chunkLength, kFeMelBins);
        count = 0;
        return;
    }
    if (count < chunkLength) return;
    auto next = std::make_unique<Tensor>(1, 1, chunkLength, kFeMelBins);
    // The overlap stays below chunkLength, so a new chunk has room for at least one new row even
    // when restart chose a very short length. With 19 rows, rows 16 to 18 become rows 0 to 2 and
    // 16 new frames complete the chunk. The copy has to precede the move of current.
    const int32_t overlap = std::min(kFeChunkOverlap, chunkLength - 1);
    std::memcpy(next->data, current->row(chunkLength - overlap), sizeof(float) * static_cast<size_t>(overlap) * kFeMelBins);
    chunks.push_back(std::move(current));
    current = std::move(next);
    count = overlap;
}

void FeatureQueue::restart(int32_t length) {
    // A length of at least 1 keeps add working. The partly filled chunk is dropped, while
    // completed chunks stay queued at their old length.
    chunkLength = std::max(length, 1);
    current = std::make_unique<Tensor>(1, 1, chunkLength, kFeMelBins);
    count = 0;
}

// ---- FeatureExtractor

FeatureExtractor::FeatureExtractor() : input_(kFeFifoBytes) {
    // Builds the shared tables up front, so that the first frame does not bear the cost.
    tables();
    assembler_.clear();
}

const float* FeatureExtractor::window() { return tables().window.data(); }

float FeatureExtractor::melWeight(int32_t filter, int32_t bin) {
    const Tables& t = tables();
    if (filter < 0 || filter >= kFeMelBins) return 0.0f;
    // Negative below the filter's first bin; such bins, like those past its last weight, get 0.
    const int32_t i = bin - t.first[filter];
    const auto& w = t.weights[filter];
    return i >= 0 && i < static_cast<int32_t>(w.size()) ? w[i] : 0.0f;
}

void applyLogFloor(float* mel) {
    for (int32_t j = 0; j < kFeMelBins; ++j) {
        // Keeps the logarithm finite for silent input: zero energy becomes 0.01 and ends near
        // -4.605.
        if (static_cast<double>(mel[j]) < 0.01) mel[j] = 0.01f;
        mel[j] = std::log(mel[j]);
    }
}

void FeatureExtractor::computeFrame(const int16_t* samples, float* out) {
    const Tables& t = tables();
    float x[kFeFrameLength];
    // Float loses nothing here: 400 samples of magnitude up to 32768 add up to at most 13107200,
    // below 2^24, so each partial sum is exact.
    float sum = 0.0f;
    for (int32_t n = 0; n < kFeFrameLength; ++n) {
        x[n] = static_cast<float>(samples[n]);
        sum += x[n];
    }
    const float mean = sum / static_cast<float>(kFeFrameLength);
    for (float& v : x) v -= mean;

    std::complex<double> spec[kFeFftSize];
    for (int32_t n = 0; n < kFeFrameLength; ++n) {
        // The first sample serves as its own predecessor. The window is 0 there, so the product is
        // 0 in any case.
        const double prev = x[n > 0 ? n - 1 : 0];
        const float y = static_cast<float>((static_cast<double>(x[n]) - 0.97 * prev) * t.window[n]);
        spec[n] = {static_cast<double>(y), 0.0};
    }
    for (int32_t n = kFeFrameLength; n < kFeFftSize; ++n) spec[n] = {0.0, 0.0};
    fft(spec);
    float power[kBins];
    // std::norm gives the squared magnitude, so this is power without a square root.
    for (int32_t k = 0; k < kBins; ++k) power[k] = static_cast<float>(std::norm(spec[k]));

    for (int32_t j = 0; j < kFeMelBins; ++j) {
        double e = 0.0;
        const auto& w = t.weights[j];
        for (size_t i = 0; i < w.size(); ++i) e += static_cast<double>(power[t.first[j] + static_cast<int32_t>(i)]) * w[i];
        out[j] = static_cast<float>(e);
    }
    applyLogFloor(out);
}

void FeatureExtractor::frameStored() {
    int16_t frame[kFeFrameLength];
    float mel[kFeMelBins];
    // Reads 800 bytes with a hop of 320, so consecutive frames share 240 samples.
    while (input_.read(frame, kFeFrameLength * 2, kFeHop * 2)) {
        computeFrame(frame, mel);
        queue_.add(mel, 1);
    }
}

void FeatureExtractor::push(const int16_t* samples, int32_t count) {
    if (samples && count >= 1) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
        int32_t remaining = count * 2;
        int32_t stored = input_.write(bytes, remaining);
        if (stored < remaining) std::printf("FE: audio length too long (longer than 160ms).\n");
        // Frame what is stored to make room, then take the rest of the block.
        while (true) {
            bytes += stored;
            remaining -= stored;
            frameStored();
            if (remaining <= 0) break;
            stored = input_.write(bytes, remaining);
            // Ends the loop when framing has made no room, which would otherwise repeat without
            // progress.
            if (stored <= 0) break;
        }
        return;
    }
    frameStored();
}

std::unique_ptr<Tensor> FeatureExtractor::popChunk() {
    if (queue_.chunks.empty()) return nullptr;
    auto chunk = std::move(queue_.chunks.front());
    queue_.chunks.pop_front();
    return chunk;
}

void FeatureExtractor::reset() {
    input_.reset();
    assembler_.clear();
    // The tensor is kept and its old rows are overwritten. The next chunk starts at row 0, without
    // rows repeated from the previous one.
    queue_.count = 0;
}

}  // namespace nn
