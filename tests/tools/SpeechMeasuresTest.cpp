// What the road benchmark reads from its two recordings: the microphone's and the output's,
// which start at different moments on one clock.
#include "SpeechMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double kFrameMs = 2.5;

// An envelope of syllables of 40..120 ms with pauses of 60..450 ms between them, `frames` long.
std::vector<double> syllables(std::size_t frames) {
    std::vector<double> env(frames, 1.0);
    std::uint32_t seed = 7;
    auto uniform = [&seed](int from, int to) {
        seed = seed * 1664525 + 1013904223;
        return from + int((seed >> 8) % std::uint32_t(to - from + 1));
    };
    for (std::size_t at = 40; at < frames;) {
        const std::size_t length = std::size_t(uniform(16, 48));
        for (std::size_t i = at; i < std::min(frames, at + length); ++i)
            env[i] = 3000;
        at += length + std::size_t(uniform(24, 180));
    }
    return env;
}

// The output's envelope: the microphone's `latency` frames later, its recording started
// `offset` frames after the microphone's.
std::vector<double> delayed(const std::vector<double>& mic, int latency, int offset) {
    std::vector<double> out(mic.size(), 1.0);
    for (std::size_t j = 0; j < out.size(); ++j) {
        const long i = long(j) + offset - latency;
        if (i >= 0 && std::size_t(i) < mic.size())
            out[j] = mic[std::size_t(i)];
    }
    return out;
}
}  // namespace

// The envelope's lag comes out a little later than the onsets for a voice that decays slowly; the
// onsets are matched near it, never to the next syllable.
TEST(SpeechMeasures, OnsetDelayIsTheLatencyWhicheverRecordingStartedFirst) {
    const struct {
        const char* name;
        int latency, offset;  // frames of 2.5 ms
    } cases[] = {
        {"output recorded from the microphone's start", 36, 0},
        {"output recorded later than the latency", 36, 200},
        {"output recorded before the microphone", 36, -120},
        {"a converted voice, recorded a little later", 200, 40},
    };
    const auto mic = syllables(8000);
    for (const auto& c : cases) {
        const double envelopeLagMs = c.latency * kFrameMs + 30;
        const double ms = onsetDelayMs(mic, delayed(mic, c.latency, c.offset), c.offset, kFrameMs, envelopeLagMs);
        EXPECT_NEAR(ms, c.latency * kFrameMs, kFrameMs) << c.name;
    }
}
