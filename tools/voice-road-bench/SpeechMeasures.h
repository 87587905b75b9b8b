#pragma once
// What a recording of the road's output shows against the microphone recorded on the same clock:
// the lag of their envelopes (overall and per window), the lag of the waveform itself where the
// output is the input passed through, and runs of exact zeros while the microphone speaks. The
// output's sample j is at the microphone's sample j + offset, `offset` samples being the time
// between the two recordings' first samples.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// The root mean square of each frame of `frame` samples.
std::vector<double> envelope(const std::vector<std::int16_t>& x, std::size_t frame);

// The lag (in frames, b behind a) of the highest normalised correlation of the two envelopes,
// over the frames [begin, end) of a.
int bestLag(const std::vector<double>& a, const std::vector<double>& b, int from, int to, double* score,
            std::size_t begin = 0, std::size_t end = std::numeric_limits<std::size_t>::max());

// The median delay (ms) from each syllable onset of the envelope `a` (frames of `frameMs`) to the
// onset of `b` that follows it by about `nearMs` (the envelope's lag, which a voice that decays
// more slowly than the speaker drags later): the first from 100 ms before that to 40 ms after, a
// span shorter than a syllable and a pause. b's frame j is a's frame j + offsetFrames (the time
// between the two recordings' first samples). NAN when no onset found its match.
double onsetDelayMs(const std::vector<double>& a, const std::vector<double>& b, double offsetFrames, double frameMs,
                    double nearMs);

// Envelope latency (ms) of each window of `seconds` with speech in it.
std::vector<double> latencyPerWindow(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                                     double offsetSamples, double seconds);
// The same in finer windows of `seconds`, each searched within 200 ms of the latency of the
// window of `coarseSeconds` it lies in, and left out unless the envelopes match well there: where
// each starts (seconds into the microphone's recording) and its latency (ms).
std::vector<std::pair<double, double>> finerLatency(const std::vector<std::int16_t>& mic,
                                                    const std::vector<std::int16_t>& out, double offsetSamples,
                                                    double coarseSeconds, double seconds);

// The pass-through's latency (ms) in each window of `seconds` with speech in it, to the sample:
// the waveform lag near `approxMs`.
std::vector<double> waveformLagPerWindow(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                                         double offsetSamples, double approxMs, double seconds);

// Which output samples the microphone spoke for: its 10 ms frames above the activity level, less
// 30 ms at each edge of a syllable (the silence between syllables, which is exact zeros in the
// microphone too, never counts however the latency or the voice's own onset and decay shift it a
// little), shifted by the latency. The output's first sample was recorded at `outStart` on the
// bench's steady clock.
class SpeechMask {
public:
    SpeechMask() = default;
    SpeechMask(const std::vector<std::int16_t>& mic, double offsetSamples, double latencyMs, double outStart);
    bool atSample(std::ptrdiff_t j) const;
    bool atTime(double seconds) const;
    double speechMs() const { return speechMs_; }
    double outStart() const { return outStart_; }

private:
    std::vector<bool> inner_;
    double shift_ = 0, outStart_ = 0, speechMs_ = 0;
};

// When each sample of a recording was made, on the steady clock, from when each of its blocks
// arrived: a block's arrival less its samples' duration tells the time of the recording's first
// sample had nothing been lost; the least of these from a block on (within a second) is that
// block's, so that a block delivered late does not move the timeline and audio the server never
// delivered (PipeWire's missed cycles of the recording's own stream) moves the later samples on.
class RecordingClock {
public:
    RecordingClock() = default;
    RecordingClock(const std::vector<double>& arrivals, std::size_t blockFrames);
    double at(std::size_t sample) const;
    // How far the timeline moved on beyond the samples over the recording: the audio lost to it
    // (less the server's clock drifting ahead of this one).
    double lostMs() const { return starts_.empty() ? 0 : (starts_.back() - starts_.front()) * 1000; }
    // The recording with the audio lost to it put back as silence, so that its sample k was made
    // k / rate after its first: what a latency read by sample count needs.
    std::vector<std::int16_t> onTimeline(const std::vector<std::int16_t>& samples) const;

private:
    std::vector<double> starts_;  // per block
    std::size_t blockFrames_ = 480;
};

// Microphone-to-output latency of two recordings on one clock, the output's first sample
// `outDelay` seconds after the microphone's: by envelope cross-correlation (which a voice that
// fades out more slowly than the speaker drags later) and by the median delay of syllable onsets.
struct Latency {
    double ms = NAN, score = 0, onsetMs = NAN;
};
Latency latency(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out, double outDelay);
// The latency of two recordings read on their timelines, the audio lost to each put back where it
// belonged, and by sample count, as they came.
struct RecordedLatency {
    Latency onTimeline, byCount;
};
RecordedLatency latency(const std::vector<std::int16_t>& mic, const RecordingClock& micClock,
                        const std::vector<std::int16_t>& out, const RecordingClock& outClock, double outDelay);

struct ZeroRuns {
    int count = 0;        // runs of exact zeros while the microphone speaks: 2 ms of them or more, or a cut
    double ms = 0;        // how much of them fell in speech
    double speechMs = 0;  // how long the microphone spoke
    std::vector<double> at;  // where each run starts, on the steady clock
    int hardCuts = 0;     // of the runs, the cuts (SignalAnalysis.h) of 0.25 ms or more: entered by a step, not by a fade
    double hardCutMs = 0;
    std::vector<double> hardAt;
    double longestMs = 0;  // the longest run's part in speech
};
// Runs of exact zeros in the output where the microphone speaks, timed by the output's clock.
ZeroRuns zeroRunsInSpeech(const SpeechMask& speech, const std::vector<std::int16_t>& out, const RecordingClock& clock);

// Frames concealed on the road, counted just before `at` (steady clock).
struct Concealment {
    double at;
    std::uint64_t frames;
};
// Milliseconds of concealed audio the device played while the microphone spoke, each concealment
// reaching the device `delay` seconds after it was counted.
double concealedMsInSpeech(const SpeechMask& speech, const std::vector<Concealment>& concealments, double delay);

struct Spread {
    double min = 0, median = 0, max = 0;
    double fromMedian = 0;  // the largest distance of a value from the median
};
Spread spreadOf(std::vector<double> values);
