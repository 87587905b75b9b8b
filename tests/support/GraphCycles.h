#pragma once
// The cycles PipeWire's graphs ran at, as its profiler reports each cycle of each driver (the
// device that drives a graph: here each test sink), counted by driver and cycle length. Nothing
// on PulseAudio, or when the server has no profiler.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class GraphCycles {
public:
    // Cycles of each length (frames), by driver name.
    using Counts = std::map<std::string, std::map<std::uint64_t, std::uint64_t>>;

    // Watches the PipeWire server whose sockets are in `runtimeDir` until stop().
    explicit GraphCycles(const std::string& runtimeDir);
    ~GraphCycles();
    GraphCycles(const GraphCycles&) = delete;
    GraphCycles& operator=(const GraphCycles&) = delete;

    Counts stop();

    // "zorvane_virtual_device 1024 × 2810, 512 × 3": the lengths a driver's cycles had, most first.
    static std::string describe(const Counts& counts, const std::string& driver);

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
