#pragma once
// The engine as the road's block converter, counting and recording every block handed to it, and
// what those records show: the FIFO before each chunk, underrun runs, the blocks around a stall.

#include "MiniAudioManager.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

// What the capture thread saw of one block.
struct BlockRecord {
    double seconds;       // when it was handed over
    bool underrun;        // the engine had nothing for it
    std::int32_t queued;  // converted samples left in the engine's FIFO after it
    std::int32_t target;  // the engine's hold target then (samples)
    std::uint32_t dropped;  // input blocks the engine has dropped so far, being too far behind
};

// Records into memory reserved before the run.
struct CountingConverter : BlockConverter {
    explicit CountingConverter(std::size_t capacity) : records(capacity) {}
    std::atomic<long> blocks{0}, underruns{0}, converted{0};
    std::vector<BlockRecord> records;
    std::atomic<std::size_t> recorded{0};

    std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings& settings,
                             std::int16_t* out, std::size_t capacity) override;
};

// The converted samples waiting in the FIFO just before each chunk is appended: the lowest level
// of each stretch of 16 blocks (one chunk) in records [from, to), in ms, sorted.
std::vector<double> fifoBeforeAppends(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to);

// The FIFO and the hold over one window of time (ms): the FIFO just before each chunk (as above),
// the hold target, and the share of the window's blocks during which it stood above `designMs`.
struct HoldWindow {
    double start = 0;  // steady clock
    double fifoLowest = NAN, fifoMedian = NAN;
    double targetLowest = NAN, targetMedian = NAN, targetHighest = NAN;
    double aboveDesign = 0;  // 0..1
};
// Records [from, to) in windows of `seconds` (the last one shorter), or as one window when
// `seconds` is 0.
std::vector<HoldWindow> holdOverTime(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to,
                                     double seconds, double designMs);

// Underruns around the stall: the blocks the server held while the process stood still arrive
// back to back once it resumes; then the capture waits on the server again.
struct StallUnderruns {
    std::size_t resumed = 0, held = 0;  // first block after the stall, blocks that arrived at once
    int whileStopped = 0, afterResuming = 0, lastAfter = -1;  // lastAfter: blocks after the held ones
};
StallUnderruns stallUnderruns(const std::vector<BlockRecord>& records, std::size_t count, double settleSeconds);

// Runs of consecutive blocks the engine had nothing for, in records [from, to): how many, and the
// longest (in blocks).
std::pair<int, int> underrunRuns(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to);
