#pragma once
// What a recording of the road's output shows against the microphone recorded on the same clock:
// the lag of their envelopes (overall and per window), the lag of the waveform itself where the
// output is the input passed through, and runs of exact zeros while the microphone speaks. The
// output's sample j is at the microphone's sample j + offset, `offset` samples being the time
// between the two recordings' first samples.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The root mean square of each frame of `frame` samples.
std::vector<double> envelope(const std::vector<std::int16_t>& x, std::size_t frame);

// The lag (in frames, b behind a) of the highest normalised correlation of the two envelopes,
// over the frames [begin, end) of a.
int bestLag(const std::vector<double>& a, const std::vector<double>& b, int from, int to, double* score,
            std::size_t begin = 0, std::size_t end = std::numeric_limits<std::size_t>::max());

// Envelope latency (ms) of each window of `seconds` with speech in it.
std::vector<double> latencyPerWindow(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                                     double offsetSamples, double seconds);

// The pass-through's latency (ms) in each window of `seconds` with speech in it, to the sample:
// the waveform lag near `approxMs`.
std::vector<double> waveformLagPerWindow(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                                         double offsetSamples, double approxMs, double seconds);

struct ZeroRuns {
    int count = 0;        // runs of exact zeros with at least 2 ms of them while the microphone speaks
    double ms = 0;        // how much of them fell in speech
    double speechMs = 0;  // how long the microphone spoke
    std::vector<double> at;  // where each run starts, seconds after the output's first sample
    std::vector<double> lengthMs;  // how much of each run fell in speech
};
// Runs of exact zeros in the output whose time, less `latencyMs`, falls where the microphone
// speaks: 10 ms frames above the activity level, less 30 ms at each edge of a syllable.
ZeroRuns zeroRunsInSpeech(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                          double offsetSamples, double latencyMs);

struct Spread {
    double min = 0, median = 0, max = 0;
    double fromMedian = 0;  // the largest distance of a value from the median
};
Spread spreadOf(std::vector<double> values);
