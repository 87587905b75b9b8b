#pragma once
// The bench's command line.

#include "MiniAudioManager.h"

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

struct BenchOptions {
    double seconds = 60;
    int threads = 0;          // 0: the engine's default
    std::vector<int> cores;   // empty: the processors the benchmark was started on
    int load = 0;             // busy processes on the road's processors
    bool saturate = false;    // every processor of the machine busy, with system-time work beside
    double loadSeconds = 0;   // the load stops this long into the converted road (0: at the end)
    double idleSeconds = 0;   // at the end, the microphone off this long (0: not at all)
    bool realtime = true;     // the road asks for real-time scheduling
    bool restartServer = false;
    std::optional<RoadTiming> timing;  // what the road asks of the server; empty: the application's
    std::string wav;          // where to write 10 s of the converted road as the device played it
    std::string application;  // the folder of a test server where the application runs: measure its road
    bool passThrough = false; // the application's voice changer is off
    bool chatRecorder = false; // the virtual device recorded in 10 ms fragments, as a chat program would
};

inline constexpr const char* kBenchUsage =
    "usage: voice-road-bench [--seconds N] [--threads N] [--cores LIST] [--load N] [--saturate] "
    "[--load-seconds N] [--idle-seconds N] [--no-rt] [--wav FILE] [--timing CAPTURE/TARGET/REQUEST[/HELD]]\n"
    "       voice-road-bench --application SERVER-FOLDER [--pass-through] [--chat-recorder] [--seconds N] "
    "[--saturate]\n";

// Empty when an argument is unknown or lacks its value.
std::optional<BenchOptions> parseOptions(const QStringList& args);

// "0,1": the processors asked for, or "as started".
std::string coresText(const BenchOptions& options);
