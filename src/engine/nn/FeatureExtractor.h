#pragma once
// 16 kHz log-mel front end: 400-sample frames every 160 samples, DC removal, pre-emphasis 0.97,
// Povey window, 512-point power spectrum, 80 triangular mel filters (20 Hz .. 8 kHz), floor 0.01,
// natural log. Frames are grouped into chunks of 19 (3 repeated from the previous chunk, 16 new).

#include "ByteFifo.h"
#include "Tensor.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace nn {

constexpr int32_t kFeSampleRate = 16000;
constexpr int32_t kFeFrameLength = 400;
constexpr int32_t kFeHop = 160;
constexpr int32_t kFeFftSize = 512;
constexpr int32_t kFeMelBins = 80;
constexpr int32_t kFeChunkFrames = 19;
constexpr int32_t kFeChunkOverlap = 3;
constexpr int32_t kFeFifoBytes = 15360;
constexpr float kFeLogFloor = -4.6051702f;  // ln 0.01

// Leftover samples of the previous block; the front end only clears it.
struct FrameAssembler {
    int16_t leftover[kFeFrameLength] = {};
    int32_t leftoverCount = 0;
    const int16_t* input = nullptr;
    int32_t inputCount = 0;

    void clear() { leftoverCount = 0; input = nullptr; inputCount = 0; }
    void setInput(const int16_t* samples, int32_t count);
    int32_t total() const { return leftoverCount + inputCount; }
    void keepFrom(int32_t position);
    const int16_t* sampleAt(int32_t i) const;
};

// The chunk being filled and the completed chunks.
struct FeatureQueue {
    std::deque<std::unique_ptr<Tensor>> chunks;  // each [1, 1, chunkLength, 80]
    std::unique_ptr<Tensor> current;
    int32_t count = 0;
    int32_t chunkLength = kFeChunkFrames;

    FeatureQueue();
    // flag 1: a full chunk is queued and the next starts with its last 3 rows;
    // flag 2: the partial chunk is queued at once as [count, 80].
    void add(const float* frame, int flag = 1);
    void restart(int32_t chunkLength);
};

class FeatureExtractor {
public:
    FeatureExtractor();

    // Appends 16 kHz samples and frames everything stored. A block larger than the free space is
    // taken in pieces (with a message), framing between them, so nothing is lost and framing
    // never stalls.
    void push(const int16_t* samples, int32_t count);
    int32_t chunkCount() const { return static_cast<int32_t>(queue_.chunks.size()); }
    // The oldest completed chunk [1, 1, 19, 80], or null.
    std::unique_ptr<Tensor> popChunk();
    // Empties the input and the chunk being filled; queued chunks stay.
    void reset();

    // Rows filled in the chunk being filled, and unframed bytes in the input.
    int32_t pendingFrames() const { return queue_.count; }
    int32_t pendingBytes() { return input_.stored(); }

    // One frame of 400 samples -> 80 log-mel values.
    void computeFrame(const int16_t* samples, float* out);

    // The constant tables, for checking.
    static const float* window();              // 400 values
    static float melWeight(int32_t filter, int32_t bin);

private:
    void frameStored();

    FrameAssembler assembler_;
    FeatureQueue queue_;
    ByteFifo input_;
};

// Floor 0.01 (compared in double) and natural log, over 80 values in place.
void applyLogFloor(float* mel);

}  // namespace nn
