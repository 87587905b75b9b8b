/*
 * Hands blocks to the engine while keeping a record of each, then reduces such records to figures.
 * The converting side fills an entry and publishes it by raising `recorded`; the functions after
 * it only read, over index ranges that the caller must keep within what was recorded. They rely on
 * the records being in order of time, and find a stall from gaps between timestamps.
 */
#include "CountingConverter.h"

#include "MachineStalls.h"

#include "ZVRtvcManager.h"
#include "ZVRtvcSharedEngine.h"

#include <algorithm>
#include <climits>

std::size_t CountingConverter::convertBlock(const std::int16_t* block, std::size_t frames,
                                            const ConversionSettings& settings, std::int16_t* out,
                                            std::size_t capacity) {
    const auto result = ZVRtvcManager::realTimeTranscribeData(std::span(block, frames), settings.mode,
                                                              settings.pitchFluctuation, settings.pitchOffset);
    blocks.fetch_add(1, std::memory_order_relaxed);
    const bool underrun = result.status == ZorvaneEngine::BlockStatus::NoAudio;
    if (underrun)
        underruns.fetch_add(1, std::memory_order_relaxed);
    // Once the reserved records are full, blocks are still converted and counted but leave no
    // entry, so the vector never grows here.
    if (const std::size_t n = recorded.load(std::memory_order_relaxed); n < records.size()) {
        ZorvaneEngine* engine = ZVRtvcSharedEngine::current();
        records[n] = {steadySeconds(), underrun, engine ? engine->queuedOutputSamples() : 0,
                      engine ? engine->holdTargetSamples() : 0, engine ? std::uint32_t(engine->droppedBlocks()) : 0};
        // Published with release order after the entry is complete, so a thread that reads the new
        // count with acquire order also sees the entry's contents.
        recorded.store(n + 1, std::memory_order_release);
    }
    const std::size_t count = std::min(capacity, result.audio.size());
    if (count)
        converted.fetch_add(1, std::memory_order_relaxed);
    std::copy_n(result.audio.data(), count, out);
    return count;
}

std::vector<double> fifoBeforeAppends(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to) {
    constexpr int rate = 48000;
    std::vector<double> levels;
    // A tail of fewer than 16 blocks is left out: records 0 to 40 give two levels, from 0-15 and
    // 16-31.
    for (std::size_t at = from; at + 16 <= to; at += 16) {
        std::int32_t lowest = INT32_MAX;
        for (std::size_t i = at; i < at + 16; ++i)
            lowest = std::min(lowest, records[i].queued);
        levels.push_back(lowest * 1000.0 / rate);
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

std::vector<HoldWindow> holdOverTime(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to,
                                     double seconds, double designMs) {
    constexpr double perMs = 48;
    std::vector<HoldWindow> windows;
    for (std::size_t begin = from; begin < to;) {
        std::size_t end = begin;
        // The first record always meets the condition when `seconds` is positive, so a window
        // holds at least one block, the loop advances, and `targets` is never empty.
        while (end < to && (seconds <= 0 || records[end].seconds < records[begin].seconds + seconds))
            ++end;
        HoldWindow w;
        w.start = records[begin].seconds;
        const auto fifo = fifoBeforeAppends(records, begin, end);
        // With fewer than 16 blocks there is no level, and the FIFO figures stay NAN.
        if (!fifo.empty()) {
            w.fifoLowest = fifo.front();
            w.fifoMedian = fifo[fifo.size() / 2];
        }
        std::vector<double> targets;
        for (std::size_t i = begin; i < end; ++i)
            targets.push_back(records[i].target / perMs);
        std::sort(targets.begin(), targets.end());
        w.targetLowest = targets.front();
        w.targetMedian = targets[targets.size() / 2];
        w.targetHighest = targets.back();
        // Targets of 40, 40, 60 and 80 ms against a design of 40 give 2 of 4, or 0.5; a target
        // equal to the design does not count as above it.
        w.aboveDesign = double(targets.end() - std::upper_bound(targets.begin(), targets.end(), designMs)) /
                        double(targets.size());
        windows.push_back(w);
        begin = end;
    }
    return windows;
}

StallUnderruns stallUnderruns(const std::vector<BlockRecord>& records, std::size_t count, double settleSeconds) {
    StallUnderruns s;
    // Only the first gap over a second counts. Index 0 can mean "no stall" because the first
    // record has no gap before it.
    for (std::size_t i = 1; i < count && s.resumed == 0; ++i)
        if (records[i].seconds - records[i - 1].seconds > 1.0)
            s.resumed = i;
    if (s.resumed == 0)
        return s;
    std::size_t i = s.resumed;
    // The first block is taken whatever its gap, which is the stall itself; the rest must follow
    // within 2 ms. Gaps of 1.9 s, 0.1 ms, 0.1 ms and 10 ms give three held blocks.
    for (; i < count && (i == s.resumed || records[i].seconds - records[i - 1].seconds < 0.002); ++i, ++s.held)
        s.whileStopped += records[i].underrun;
    for (const std::size_t end = i; i < count && records[i].seconds - records[end].seconds < settleSeconds; ++i)
        if (records[i].underrun) {
            ++s.afterResuming;
            s.lastAfter = int(i - end);
        }
    return s;
}

std::pair<int, int> underrunRuns(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to) {
    int runs = 0, longest = 0, length = 0;
    for (std::size_t i = from; i < to; ++i) {
        // Underrun, underrun, fine, underrun makes the length 1, 2, 0, 1: two runs, since a run is
        // counted when its length reaches 1, and a longest of 2.
        length = records[i].underrun ? length + 1 : 0;
        runs += length == 1;
        longest = std::max(longest, length);
    }
    return {runs, longest};
}
