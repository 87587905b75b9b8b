// What the road benchmark reads from its two recordings: the microphone's and the output's,
// which start at different moments on one clock.
#include "SpeechMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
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

// Audio the server never delivered to a recording comes back as silence where it belonged, so that
// a latency read by sample count is read on the real timeline; a block that only came late moves
// nothing.
TEST(SpeechMeasures, TheTimelinePutsLostAudioBackAsSilence) {
    constexpr std::size_t block = 480, blocks = 10, lost = 256;
    std::vector<double> arrivals;
    std::vector<std::int16_t> samples;
    for (std::size_t b = 0; b < blocks; ++b) {
        arrivals.push_back(1.0 + double((b + 1) * block + (b >= 5 ? lost : 0)) / 48000 + (b == 2 ? 0.03 : 0));
        samples.insert(samples.end(), block, std::int16_t(b + 1));
    }
    const RecordingClock clock(arrivals, block);
    EXPECT_NEAR(clock.lostMs(), lost * 1000.0 / 48000, 1e-6);
    const auto timeline = clock.onTimeline(samples);
    ASSERT_EQ(timeline.size(), samples.size() + lost);
    EXPECT_EQ(timeline[2 * block], 3) << "the late block moved";
    EXPECT_EQ(timeline[5 * block - 1], 5);
    for (std::size_t i = 5 * block; i < 5 * block + lost; ++i)
        ASSERT_EQ(timeline[i], 0) << i;
    EXPECT_EQ(timeline[5 * block + lost], 6);
}

// The bench reads the latency on both recordings' timelines: audio the server never delivered to
// one of them moves none of the other's speech nearer or further. By sample count it does.
TEST(SpeechMeasures, LatencyIsReadOnBothRecordingsTimelines) {
    constexpr std::size_t frame = 120, block = 480, second = 48000, lost = 2880;  // 60 ms lost 1 s in
    constexpr double latencyMs = 100;
    const auto env = syllables(8000);
    std::vector<std::int16_t> speech(env.size() * frame), out(speech.size(), 0);
    for (std::size_t i = 0; i < speech.size(); ++i)
        speech[i] = std::int16_t(std::lround(env[i / frame] * std::sin(2 * M_PI * 200 * double(i) / 48000)));
    const std::size_t shift = std::size_t(latencyMs * 48);
    std::copy(speech.begin(), speech.end() - std::ptrdiff_t(shift), out.begin() + std::ptrdiff_t(shift));
    // `samples` recorded with `lose` of them lost 1 s in, and its blocks' arrivals.
    const auto recorded = [&](const std::vector<std::int16_t>& samples, std::size_t lose) {
        std::vector<std::int16_t> kept(samples);
        kept.erase(kept.begin() + second, kept.begin() + std::ptrdiff_t(second + lose));
        std::vector<double> arrivals;
        for (std::size_t end = block; end <= kept.size(); end += block)
            arrivals.push_back(double(end + (end > second ? lose : 0)) / 48000);
        return std::pair(kept, RecordingClock(arrivals, block));
    };
    for (const bool micLost : {false, true}) {
        SCOPED_TRACE(micLost ? "the microphone's recording lost audio" : "the output's recording lost audio");
        const auto [mic, micClock] = recorded(speech, micLost ? lost : 0);
        const auto [device, deviceClock] = recorded(out, micLost ? 0 : lost);
        const RecordedLatency read = latency(mic, micClock, device, deviceClock, 0);
        EXPECT_NEAR(read.onTimeline.ms, latencyMs, 2.5);
        EXPECT_NEAR(read.onTimeline.onsetMs, latencyMs, 2.5);
        EXPECT_NEAR(read.byCount.ms, latencyMs + (micLost ? 60 : -60), 2.5);
    }
}

// A cut is a step into exact zeros; two samples in a row that round to zero in a voice rich in
// high frequencies are not one.
TEST(SpeechMeasures, AHardCutIsLongerThanTwoSamplesThatRoundToZero) {
    constexpr std::size_t length = 48000;
    std::vector<std::int16_t> mic(length), out(length);
    for (std::size_t i = 0; i < length; ++i)
        mic[i] = out[i] = std::int16_t(std::lround(3000 * std::sin(2 * M_PI * 440 * double(i) / 48000)));
    const auto peakAfter = [&out](std::size_t from) {
        while (std::abs(out[from - 1]) < 2000)
            ++from;
        return from;
    };
    const std::size_t pair = peakAfter(12000), cut = peakAfter(30000);
    out[pair] = out[pair + 1] = 0;
    std::fill_n(out.begin() + std::ptrdiff_t(cut), 256, std::int16_t{0});
    std::vector<double> arrivals;
    for (std::size_t b = 1; b <= length / 480; ++b)
        arrivals.push_back(double(b * 480) / 48000);
    const ZeroRuns runs = zeroRunsInSpeech(SpeechMask(mic, 0, 0, 0), out, RecordingClock(arrivals, 480));
    EXPECT_EQ(runs.hardCuts, 1);
    ASSERT_EQ(runs.hardAt.size(), 1u);
    EXPECT_NEAR(runs.hardAt[0], double(cut) / 48000, 1e-6);
}
