#pragma once
// The measured run: speech through the converted road for half the time, a 2 s stall of the whole
// process, the other half; then the road with the voice changer off; then the engine offline.
// Collects every figure the report prints.

#include "BenchOptions.h"
#include "CountingConverter.h"
#include "GraphCycles.h"
#include "MachineStalls.h"
#include "PlaybackFaults.h"
#include "SpeechThroughRoad.h"

#include <string>
#include <utility>
#include <vector>

class RoadSetup;

using CpuByRole = std::vector<std::pair<std::string, double>>;

// The virtual device's playback and the capture blocks converted so far, at one moment.
struct PlaybackMark {
    MiniAudioManager::PlaybackCount played;
    long blocks = 0;

    PlaybackMark operator-(const PlaybackMark& o) const;
    PlaybackMark operator+(const PlaybackMark& o) const;
};

struct RoadFigures {
    static constexpr double kSettleSeconds = 3;  // after the stall, left out of the latency figures
    static constexpr double kPrefillMs = 20;     // the engine's hold target at design
    // When concealed audio reaches the device: a playback's after the outputs' buffer in the server,
    // the capture thread's after what the output ring holds ahead of it as well (its margin of half
    // a write, and half a read on average).
    double playedToDevice = 0, convertedToDevice = 0;

    Run before, after, bypass, offline;  // converted before and after the stall, voice changer off, offline
    double bypassSeconds = 0;
    std::vector<double> fifo, fifoAfter;  // the FIFO before each chunk (ms, sorted), before and after the stall
    // The FIFO and the hold target per 10 s window, and over the whole run, before and after the stall.
    std::vector<HoldWindow> holdWindows, holdWindowsAfter;
    HoldWindow hold, holdAfter;
    double stallEnded = NAN;              // steady clock, when the process ran again
    long blocks = 0, underruns = 0;       // underruns in steady state (the stall's apart)
    int underrunRuns = 0, longestUnderrun = 0;
    StallUnderruns stall;
    PlaybackMark steady;                  // the virtual device in steady state, converted
    std::uint64_t bypassShort = 0, bypassUnderflows = 0;
    double cpu = 0, wall = 0;             // the process, over the converted road and its stall
    double poolIdle = 0, idleWall = 0;    // the idle engine pool, voice changer off
    CpuByRole roadCpu, roadCpuIdle;       // the road's threads: converted (stall apart), voice changer off
    double roadWall = 0;
    std::string scheduling;
    long rss = 0, rssPeak = 0;            // kB
    std::size_t machineCpus = 0;
    bool machineRealtime = false;
    std::vector<MachineStalls::Stall> stalls;  // the 2 s stall of the process apart
    std::vector<double> engineUnderruns;        // steady clock, seconds
    std::vector<double> inputDropped;           // when the engine dropped input, being too far behind
    std::uint32_t inputDroppedBlocks = 0;
    PlaybackFaults::Times faultTimes;
    double idleCpu = NAN;    // the process, share of one core, microphone and voice changer off
    CpuByRole roadCpuOff;    // the road's threads meanwhile, CPU seconds
    double loadStopped = NAN;                   // steady clock, when the load stopped before the end
    double concealedMs = 0, bypassConcealedMs = 0;  // concealed audio the device played in speech
    // Graph cycles PipeWire's pulse layer missed (PulseServer.h) of the road's output, which cut
    // the virtual device, converted in steady state and with the voice changer off, and when it noted
    // each (steady clock), the stall's apart; and those of the road's capture, which lose input.
    std::uint64_t missedCycles = 0, bypassMissedCycles = 0, captureMissedCycles = 0;
    std::vector<double> missedAt;
    // The cycles PipeWire's graphs ran at: converted, and with the voice changer off.
    GraphCycles::Counts cycles, bypassCycles;
};

RoadFigures measureRoad(const BenchOptions& options, RoadSetup& setup);
