/*
 * Compares the microphone's recording with the road's output. Most measures first reduce both to
 * envelopes of 2.5 ms frames and look for the lag where these match best; the pass-through measure
 * correlates the samples themselves. A lag counts from each recording's own first sample, so the
 * offset between the two starts is added to make it a latency. That latency in turn places a
 * SpeechMask over the output, which decides the zero runs and concealments that count as falling
 * in speech. RecordingClock supplies the times and fills lost audio with silence.
 */
#include "SpeechMeasures.h"

#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {
constexpr int kRate = 48000;
constexpr std::size_t kActivityFrame = 480;  // 10 ms
constexpr double kActivityRms = 300;         // the level above which the microphone speaks
// 48000 / 500 = 96 samples.
constexpr std::size_t kMinZeroRun = kRate / 500;  // 2 ms
// A converted voice rich in high frequencies now and then has two samples in a row that round to
// zero, right after a large one; no server or road cut is that short.
constexpr std::size_t kMinCutZeros = kRate / 4000;  // 0.25 ms

std::vector<bool> speaking(const std::vector<std::int16_t>& mic) {
    // envelope() drops a last partial frame, so up to 10 ms at the end have no entry; callers
    // check the index against the size.
    const auto levels = envelope(mic, kActivityFrame);
    std::vector<bool> active(levels.size());
    for (std::size_t f = 0; f < levels.size(); ++f)
        active[f] = levels[f] >= kActivityRms;
    return active;
}

// Normalised correlation of mic[i] with out[i + d] over [begin, end) every `stride` samples.
double correlation(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out, std::ptrdiff_t d,
                   std::size_t begin, std::size_t end, std::size_t stride) {
    // The energies are summed over the same pairs as the product, so samples without a partner in
    // the output do not lower the result, and neither does a constant gain.
    double dot = 0, em = 0, eo = 0;
    for (std::size_t i = begin; i < end; i += stride) {
        const std::ptrdiff_t j = std::ptrdiff_t(i) + d;
        if (j < 0 || std::size_t(j) >= out.size())
            continue;
        dot += double(mic[i]) * out[std::size_t(j)];
        em += double(mic[i]) * mic[i];
        eo += double(out[std::size_t(j)]) * out[std::size_t(j)];
    }
    // Silence on either side has no defined correlation; 0 keeps it from dividing by zero.
    return em > 0 && eo > 0 ? dot / std::sqrt(em * eo) : 0;
}


// Frames where a syllable starts: the envelope rises to a fifth of its loud level (99th
// percentile) after at least 16 frames (40 ms of 2.5 ms frames) below it.
std::vector<int> onsets(const std::vector<double>& env) {
    std::vector<double> sorted = env;
    std::sort(sorted.begin(), sorted.end());
    // A percentile resists a single loud click better than the maximum. For 1000 frames it is
    // entry 990 of the sorted levels; a level of 2000 there sets the threshold at 400. An envelope
    // of zeros gives threshold 0, below which no frame lies, so no onset is found.
    const double threshold = sorted.empty() ? 0 : 0.2 * sorted[sorted.size() * 99 / 100];
    std::vector<int> found;
    int quiet = 0;
    for (std::size_t i = 0; i < env.size(); ++i) {
        if (env[i] < threshold)
            ++quiet;
        else if (std::exchange(quiet, 0) >= 16)
            found.push_back(int(i));
    }
    return found;
}
}  // namespace

double onsetDelayMs(const std::vector<double>& a, const std::vector<double>& b, double offsetFrames, double frameMs,
                    double nearMs) {
    // Example with 2.5 ms frames, offsetFrames 8 and nearMs 150: for an onset at frame 200 the
    // window opens at 200 + 20 = 220, which is frame 212 of b. An onset of b at 230 gives (230 + 8
    // - 200) * 2.5 = 95 ms, within the limit of 190.
    const auto from = onsets(a), to = onsets(b);
    std::vector<double> delays;
    for (int onset : from) {
        // On a's timeline: the first onset of b from the window's start.
        const double earliest = onset + (nearMs - 100) / frameMs;
        // The binary search relies on onsets() returning its frames in ascending order.
        const auto next = std::lower_bound(to.begin(), to.end(), earliest - offsetFrames,
                                           [](int j, double at) { return j < at; });
        if (next == to.end())
            continue;
        const double delay = (*next + offsetFrames - onset) * frameMs;
        if (delay <= nearMs + 40)
            delays.push_back(delay);
    }
    std::sort(delays.begin(), delays.end());
    // For an even number of delays this takes the upper of the two middle values.
    return delays.empty() ? NAN : delays[delays.size() / 2];
}

std::vector<double> envelope(const std::vector<std::int16_t>& x, std::size_t frame) {
    // Whole frames only; `frame` must not be 0.
    std::vector<double> out(x.size() / frame);
    for (std::size_t f = 0; f < out.size(); ++f) {
        double sum = 0;
        for (std::size_t i = 0; i < frame; ++i)
            sum += double(x[f * frame + i]) * x[f * frame + i];
        out[f] = std::sqrt(sum / double(frame));
    }
    return out;
}

int bestLag(const std::vector<double>& a, const std::vector<double>& b, int from, int to, double* score,
            std::size_t begin, std::size_t end) {
    end = std::min(end, a.size());
    // The mean comes from the window alone but is taken off the whole vector, because a lag pairs
    // frames of the window with frames outside it. Without this, two envelopes that are merely
    // positive would correlate highly at every lag.
    auto centred = [](const std::vector<double>& v, std::size_t b0, std::size_t b1) {
        std::vector<double> c(v);
        double mean = 0;
        for (std::size_t i = b0; i < b1; ++i)
            mean += v[i];
        mean /= double(std::max<std::size_t>(1, b1 - b0));
        for (double& x : c)
            x -= mean;
        return c;
    };
    // b's mean is taken over the same frame numbers, clamped to its own length, not over the
    // lagged ones.
    const auto ca = centred(a, begin, end), cb = centred(b, std::min(begin, b.size()), std::min(end, b.size()));
    // When the correlation is 0 throughout, as with silence, the first lag tried wins: the result
    // is `from` with a score of 0.
    int best = from;
    *score = -1;
    for (int lag = from; lag <= to; ++lag) {
        double dot = 0, ea = 0, eb = 0;
        for (std::size_t i = begin; i < end; ++i) {
            // A positive lag pairs a frame of a with a later one of b.
            const std::ptrdiff_t j = std::ptrdiff_t(i) + lag;
            if (j < 0 || std::size_t(j) >= cb.size())
                continue;
            dot += ca[i] * cb[std::size_t(j)];
            ea += ca[i] * ca[i];
            eb += cb[std::size_t(j)] * cb[std::size_t(j)];
        }
        // Divided by the energy of the overlapping frames only, so lags near the ends of a
        // recording are judged on fewer pairs.
        const double r = ea > 0 && eb > 0 ? dot / std::sqrt(ea * eb) : 0;
        if (r > *score) {
            *score = r;
            best = lag;
        }
    }
    return best;
}

namespace {
constexpr std::size_t kEnvelopeFrame = 120;  // 2.5 ms
constexpr double kEnvelopeFrameMs = 1000.0 * kEnvelopeFrame / kRate;

// The envelope lag (frames) of [begin, begin + window) of the envelopes, searched in [from, to];
// none when the microphone speaks in less than a tenth of it, or the best lag correlates less
// than `minScore`.
std::optional<int> windowLag(const std::vector<double>& a, const std::vector<double>& b, const std::vector<bool>& active,
                             std::size_t begin, std::size_t window, int from, int to, double minScore) {
    std::size_t spoken = 0;
    // Envelope frames are four to an activity frame: envelope frame 400 is activity frame 100.
    for (std::size_t f = begin * kEnvelopeFrame / kActivityFrame; f < (begin + window) * kEnvelopeFrame / kActivityFrame;
         ++f)
        spoken += f < active.size() && active[f];
    // Both sides are in samples. A window of 400 envelope frames is 48000 samples, so 4800 must be
    // speech, or ten activity frames.
    if (spoken * kActivityFrame < window * kEnvelopeFrame / 10)
        return std::nullopt;
    double score = 0;
    const int lag = bestLag(a, b, from, to, &score, begin, begin + window);
    // A minScore of -1 turns this test off, as a correlation cannot be lower.
    return score >= minScore ? std::optional<int>(lag) : std::nullopt;
}
}  // namespace

std::vector<double> latencyPerWindow(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                                     double offsetSamples, double seconds) {
    const auto a = envelope(mic, kEnvelopeFrame), b = envelope(out, kEnvelopeFrame);
    const auto active = speaking(mic);
    // `seconds` has to cover at least one envelope frame, since the loop advances by this window.
    const std::size_t window = std::size_t(seconds * kRate / kEnvelopeFrame);
    std::vector<double> latencies;
    // Searches 400 frames, or 1000 ms, either way, and leaves out a last partial window. An offset
    // of 960 samples is 20 ms; with a lag of 30 frames, 75 ms, the latency is 95 ms.
    for (std::size_t begin = 0; begin + window <= a.size(); begin += window)
        if (const auto lag = windowLag(a, b, active, begin, window, -400, 400, -1))
            latencies.push_back(offsetSamples * 1000.0 / kRate + *lag * kEnvelopeFrameMs);
    return latencies;
}

std::vector<std::pair<double, double>> finerLatency(const std::vector<std::int16_t>& mic,
                                                    const std::vector<std::int16_t>& out, double offsetSamples,
                                                    double coarseSeconds, double seconds) {
    constexpr int reach = 80;  // 200 ms
    const auto a = envelope(mic, kEnvelopeFrame), b = envelope(out, kEnvelopeFrame);
    const auto active = speaking(mic);
    const std::size_t coarse = std::size_t(coarseSeconds * kRate / kEnvelopeFrame);
    const std::size_t window = std::size_t(seconds * kRate / kEnvelopeFrame);
    std::vector<std::pair<double, double>> latencies;
    for (std::size_t outer = 0; outer + coarse <= a.size(); outer += coarse) {
        // The long window settles which syllable matches which; the short ones below, with less to
        // tell them apart, are searched only around its lag. A lag of 40 there limits them to -40
        // to 120.
        const auto near = windowLag(a, b, active, outer, coarse, -400, 400, -1);
        // Without speech in the coarse window there is no lag to search around, and its finer
        // windows are skipped. Windows of 0.5 s in one of 2 s are four of 200 frames each.
        for (std::size_t begin = outer; near && begin + window <= outer + coarse; begin += window)
            if (const auto lag = windowLag(a, b, active, begin, window, *near - reach, *near + reach, 0.5))
                latencies.emplace_back(double(begin * kEnvelopeFrame) / kRate,
                                       offsetSamples * 1000.0 / kRate + *lag * kEnvelopeFrameMs);
    }
    return latencies;
}

std::vector<double> waveformLagPerWindow(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out,
                                         double offsetSamples, double approxMs, double seconds) {
    const auto active = speaking(mic);
    const std::size_t window = std::size_t(seconds * kRate);
    // Output sample i + d carries microphone sample i, for d = latency - offset.
    const auto around = std::ptrdiff_t(std::lround(approxMs * kRate / 1000 - offsetSamples));
    // The lags searched are 1440 samples to each side of `around`. For approxMs 50 and an offset
    // of 960 samples, `around` is 2400 - 960 = 1440.
    const std::ptrdiff_t reach = kRate * 30 / 1000;  // ±30 ms
    std::vector<double> lags;
    for (std::size_t begin = 0; begin + window <= mic.size(); begin += window) {
        std::size_t spoken = 0;
        for (std::size_t f = begin / kActivityFrame; f < (begin + window) / kActivityFrame; ++f)
            spoken += f < active.size() && active[f];
        if (spoken * kActivityFrame < window / 10)
            continue;
        // Coarse on every fourth sample and lag, then to the sample.
        auto search = [&](std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t step) {
            std::ptrdiff_t best = from;
            // Below any possible correlation, so the first lag tried always replaces it.
            double top = -2;
            for (std::ptrdiff_t d = from; d <= to; d += step)
                if (const double r = correlation(mic, out, d, begin, begin + window, std::size_t(step)); r > top) {
                    top = r;
                    best = d;
                }
            return best;
        };
        // Steps of 4 over 2880 samples make 721 lags on a quarter of the samples, then 9 lags on
        // all of them. Adding the offset again undoes its subtraction in `around`: 1440 + 960 =
        // 2400 samples, or 50 ms.
        const std::ptrdiff_t coarse = search(around - reach, around + reach, 4);
        lags.push_back((double(search(coarse - 4, coarse + 4, 1)) + offsetSamples) * 1000.0 / kRate);
    }
    return lags;
}

SpeechMask::SpeechMask(const std::vector<std::int16_t>& mic, double offsetSamples, double latencyMs, double outStart)
    : outStart_(outStart) {
    constexpr std::size_t kEdgeFrames = 3;
    const auto active = speaking(mic);
    inner_.resize(active.size());
    // A frame counts only if it and its three neighbours on both sides speak: 20 speaking frames
    // in a row leave 14, or 140 ms. The sum in the condition avoids an unsigned size() - 3
    // wrapping round for short recordings, and frames at the very ends stay false.
    for (std::size_t f = kEdgeFrames; f + kEdgeFrames < active.size(); ++f) {
        bool all = true;
        for (std::size_t g = f - kEdgeFrames; g <= f + kEdgeFrames && all; ++g)
            all = active[g];
        inner_[f] = all;
        speechMs_ += all ? 10.0 : 0.0;
    }
    // Output sample j left the microphone at its sample j + offset - latency.
    shift_ = offsetSamples - latencyMs * kRate / 1000;
}

bool SpeechMask::atSample(std::ptrdiff_t j) const {
    // floor and not a cast, which would round towards zero. With an offset of 960 and a latency of
    // 50 ms the shift is -1440; output sample 1000 lands at -440, which is frame -1 and not frame
    // 0.
    const auto f = std::ptrdiff_t(std::floor((double(j) + shift_) / double(kActivityFrame)));
    return f >= 0 && std::size_t(f) < inner_.size() && inner_[std::size_t(f)];
}

bool SpeechMask::atTime(double seconds) const {
    return atSample(std::ptrdiff_t(std::floor((seconds - outStart_) * kRate)));
}

RecordingClock::RecordingClock(const std::vector<double>& arrivals, std::size_t blockFrames)
    : starts_(arrivals.size()), blockFrames_(blockFrames) {
    // 100 blocks for blocks of 480. A block longer than a second would make this 0 and leave each
    // start at infinity.
    const std::size_t reach = kRate / blockFrames;  // a second of blocks
    for (std::size_t b = 0; b < arrivals.size(); ++b) {
        starts_[b] = INFINITY;
        // Example with blocks of 480: arrivals at 5.010, 5.050 and 5.030 s put the first sample at
        // 5.000, 5.030 and 5.000. The second block was only late, and the third, looked ahead to,
        // brings its start back to 5.000.
        for (std::size_t k = b; k < std::min(arrivals.size(), b + reach); ++k)
            starts_[b] = std::min(starts_[b], arrivals[k] - double((k + 1) * blockFrames) / kRate);
    }
}

double RecordingClock::at(std::size_t sample) const {
    if (starts_.empty())
        return NAN;
    // Samples beyond the last timed block go by that block's start.
    return starts_[std::min(sample / blockFrames_, starts_.size() - 1)] + double(sample) / kRate;
}

std::vector<std::int16_t> RecordingClock::onTimeline(const std::vector<std::int16_t>& samples) const {
    if (starts_.empty())
        return samples;
    std::vector<std::int16_t> out;
    // lostMs() is negative when the later starts lie earlier, hence the floor at 0 before the
    // conversion to an unsigned size.
    out.reserve(samples.size() + std::size_t(std::max(0.0, lostMs()) * kRate / 1000) + blockFrames_);
    for (std::size_t b = 0; b * blockFrames_ < samples.size(); ++b) {
        // Where the block belongs; never earlier than the blocks before it end.
        const double lost = starts_[std::min(b, starts_.size() - 1)] - starts_.front();
        const auto at = std::size_t(std::max(0.0, std::round(lost * kRate)));
        // Pads with silence up to the block's place and never shortens. If block 5 starts 0.020 s
        // later than the first, it belongs at 2400 + 960 = 3360, and 960 zeros go in before it.
        // Should a later start move back, the block follows directly on what is there.
        out.resize(std::max(out.size(), b * blockFrames_ + at), 0);
        const std::size_t end = std::min(samples.size(), (b + 1) * blockFrames_);
        out.insert(out.end(), samples.begin() + std::ptrdiff_t(b * blockFrames_), samples.begin() + std::ptrdiff_t(end));
    }
    return out;
}

Latency latency(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out, double outDelay) {
    constexpr std::size_t frame = 120;  // 2.5 ms
    constexpr double frameMs = 1000.0 * frame / kRate;
    const auto a = envelope(mic, frame), b = envelope(out, frame);
    Latency result;
    // Has to be set before the onset delay, which searches around it.
    result.ms = outDelay * 1000 + bestLag(a, b, -400, 400, &result.score) * frameMs;
    result.onsetMs = onsetDelayMs(a, b, outDelay * 1000 / frameMs, frameMs, result.ms);
    return result;
}

RecordedLatency latency(const std::vector<std::int16_t>& mic, const RecordingClock& micClock,
                        const std::vector<std::int16_t>& out, const RecordingClock& outClock, double outDelay) {
    // The same outDelay serves both readings, so they differ only by the silence put back.
    return {latency(micClock.onTimeline(mic), outClock.onTimeline(out), outDelay), latency(mic, out, outDelay)};
}

ZeroRuns zeroRunsInSpeech(const SpeechMask& speech, const std::vector<std::int16_t>& out, const RecordingClock& clock) {
    ZeroRuns runs;
    runs.speechMs = speech.speechMs();
    // No step in the loop header: the body moves j on by one sample or past a whole run.
    for (std::size_t j = 0; j < out.size();) {
        if (out[j] != 0) {
            ++j;
            continue;
        }
        const std::size_t start = j;
        std::size_t spoken = 0;
        // Counts only the zeros that fall in speech, while j - start is the length of the whole
        // run.
        for (; j < out.size() && out[j] == 0; ++j)
            spoken += speech.atSample(std::ptrdiff_t(j));
        // The minimum length applies to the whole run, but at least two of its samples must lie in
        // speech. A run of 48 zeros, 1 ms, is thus counted only as a cut, while one with 96 in
        // speech counts either way.
        const bool cut = spoken >= 2 && j - start >= kMinCutZeros && SignalAnalysis::cutsAt(out, start);
        if (spoken < kMinZeroRun && !cut)
            continue;
        ++runs.count;
        runs.ms += double(spoken) * 1000.0 / kRate;
        runs.longestMs = std::max(runs.longestMs, double(spoken) * 1000.0 / kRate);
        // The time of the run's first zero, even if that lies before the speech.
        runs.at.push_back(clock.at(start));
        if (cut) {
            ++runs.hardCuts;
            runs.hardCutMs += double(spoken) * 1000.0 / kRate;
            runs.hardAt.push_back(runs.at.back());
        }
    }
    return runs;
}

double concealedMsInSpeech(const SpeechMask& speech, const std::vector<Concealment>& concealments, double delay) {
    double ms = 0;
    // Judged by the one moment it reaches the device: it counts with its full length or not at
    // all. 480 frames add 10 ms.
    for (const Concealment& c : concealments)
        ms += speech.atTime(c.at + delay) ? double(c.frames) * 1000.0 / kRate : 0.0;
    return ms;
}

Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty())
        return {NAN, NAN, NAN, NAN};
    // Sorts its own copy, as the values are passed by value. For 90, 95 and 120 the median is 95
    // and fromMedian the larger of 5 and 25.
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    s.median = values[values.size() / 2];
    s.fromMedian = std::max(s.median - s.min, s.max - s.median);
    return s;
}
