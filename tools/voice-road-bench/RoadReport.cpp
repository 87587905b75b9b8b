/*
 * Turns the collected figures of one measured run into printed text and, on request, cuts the ten
 * seconds richest in gaps out of the recording. printRoadReport merges the exact-zero runs from
 * before and after the stall into one record, then hands it with the figures to the print helpers,
 * whose order is the order of the report. The helpers only read the figures, so they share no
 * state beyond them. A figure that was not measured travels as NAN: it is tested where a whole
 * line depends on it, and elsewhere goes through the arithmetic and shows as nan.
 */
#include "RoadReport.h"

#include "AudioFormat.h"
#include "SignalAnalysis.h"

#include "WavFile.h"
#include "WorkerPool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace {
using AudioFormat::sampleRate;
constexpr double kCauseBefore = 0.15;  // how long before a gap its cause may come

// The input must be sorted already, since this only picks an element. With an even count it takes
// the upper of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives NAN, so a missing
// measurement cannot be mistaken for 0 ms.
double median(const std::vector<double>& sorted) { return sorted.empty() ? NAN : sorted[sorted.size() / 2]; }

// Each value brings its own leading space, so the formats put the list straight after a colon and
// an empty list leaves no stray blank.
std::string listMs(const std::vector<double>& values) {
    std::string list;
    for (double v : values)
        list += " " + std::to_string(std::lround(v));
    return list;
}

// "38.0 % of one core (capture 10.2, engine queue 13.2, ...)".
std::string cpuShares(const CpuByRole& byRole, double wall) {
    // Shares are CPU seconds over wall seconds, so 0.5 s spent in 5 s is 10.0 %. The total is of
    // one core and goes past 100 when several threads are busy at once. It is summed from the raw
    // seconds, not from the rounded parts, so the printed parts may differ from it in the last
    // digit.
    double total = 0;
    std::string parts;
    for (const auto& [role, spent] : byRole) {
        total += spent;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f", parts.empty() ? "" : ", ", role.c_str(), 100 * spent / wall);
        parts += part;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %% of one core", 100 * total / wall);
    // The inner brackets build a std::string first; without them a char array would be added to a
    // literal, which does not compile.
    return text + (" (" + parts + ")");
}

// Splits the latency by subtraction: the bypassed run carries the path that both modes share, the
// offline run carries the engine without time to compute, and what remains of the live figure is
// compute and surplus in the FIFO.
void printLatency(const RoadFigures& f) {
    const Run &before = f.before, &after = f.after, &bypass = f.bypass, &offline = f.offline;
    std::printf("  latency mic -> virtual device by envelope lag / by syllable onsets:\n");
    std::printf("    converted: %.1f / %.1f ms before a 2 s stall, %.1f / %.1f ms after it (envelope correlation "
                "%.2f / %.2f)\n",
                before.latencyMs, before.onsetMs, after.latencyMs, after.onsetMs, before.score, after.score);
    std::printf("    voice changer off: %.1f / %.1f ms (correlation %.2f): capture block, output ring, sound server\n",
                bypass.latencyMs, bypass.onsetMs, bypass.score);
    // Capture block, output ring and sound server are in both runs and cancel out, which leaves
    // what the engine adds. It is taken from the envelope figures; the onset figures are
    // subtracted separately in the calls below.
    const double engineMs = before.latencyMs - bypass.latencyMs;
    std::printf("    converted - bypassed: %.1f / %.1f ms before the stall, %.1f / %.1f ms after it\n", engineMs,
                before.onsetMs - bypass.onsetMs, after.latencyMs - bypass.latencyMs, after.onsetMs - bypass.onsetMs);
    // What the design costs: a chunk, the prefill, the block pulled before it is pushed, the
    // 25 ms frame window reaching 2.5 ms past its 10 ms hop, the resamplers' filters (48 -> 16 kHz
    // and 24 -> 48 kHz at quality 8: 4 + 2.7 ms).
    constexpr double chunkMs = 160, prefillMs = 20, blockMs = 10, framingMs = 2.5, resamplingMs = 6.7;
    // 160 + 20 + 10 + 2.5 + 6.7 = 199.2 ms. An offline latency of 205 ms would therefore print as
    // 5.8 ms added by the voice's shape.
    constexpr double designMs = chunkMs + prefillMs + blockMs + framingMs + resamplingMs;
    std::printf("  budget of the engine: design %.1f ms = chunk %.0f + prefill %.0f + block %.0f (pulled before it "
                "is pushed) + framing %.1f + resampling %.1f\n",
                designMs, chunkMs, prefillMs, blockMs, framingMs, resamplingMs);
    std::printf("    offline, no time to compute: %.1f / %.1f ms (correlation %.2f): the voice's own shape adds "
                "%.1f / %.1f to the design\n",
                offline.latencyMs, offline.onsetMs, offline.score, offline.latencyMs - designMs,
                offline.onsetMs - designMs);
    // The FIFO readings are sorted, so the front is the lowest and the back the highest. Both are
    // undefined on an empty vector, hence the tests that give NAN instead.
    std::printf("    live: FIFO just before a chunk %.1f ms median, %.1f lowest; the hold target %.1f ms median, "
                "%.1f highest, above the design (the prefill, %.0f ms) %.0f %% of the time; compute and what the FIFO "
                "held beyond the design: %.1f / %.1f ms (converted - bypassed - offline)\n",
                median(f.fifo), f.fifo.empty() ? NAN : f.fifo.front(), f.hold.targetMedian, f.hold.targetHighest,
                RoadFigures::kPrefillMs, 100 * f.hold.aboveDesign, engineMs - offline.latencyMs,
                before.onsetMs - bypass.onsetMs - offline.onsetMs);
    std::printf("  FIFO just before a chunk after the stall: %.1f ms median, %.1f lowest; highest before / after the "
                "stall %.1f / %.1f ms; the hold target %.1f ms median, %.1f highest, above the design %.0f %% of the "
                "time\n",
                median(f.fifoAfter), f.fifoAfter.empty() ? NAN : f.fifoAfter.front(),
                f.fifo.empty() ? NAN : f.fifo.back(), f.fifoAfter.empty() ? NAN : f.fifoAfter.back(),
                f.holdAfter.targetMedian, f.holdAfter.targetHighest, 100 * f.holdAfter.aboveDesign);
}

// Per 10 s window: " +0 s 3/18 20/20/60 12 %;" (FIFO lowest / median, target lowest / median / highest,
// share of the window above the design), by the window's start from `origin`.
std::string listHold(const std::vector<HoldWindow>& windows, double origin) {
    // The sign is forced in the window's start, so a window from before the origin shows as minus.
    // Each item ends in a semicolon and starts with a space, so it can follow a colon directly.
    std::string list;
    for (const HoldWindow& w : windows) {
        char item[96];
        std::snprintf(item, sizeof item, " %+.0f s %.0f/%.0f %.0f/%.0f/%.0f %.0f %%;", w.start - origin, w.fifoLowest,
                      w.fifoMedian, w.targetLowest, w.targetMedian, w.targetHighest, 100 * w.aboveDesign);
        list += item;
    }
    return list;
}

// The two lists have different origins: the first counts from the start of the run before the
// stall, the second from the moment the process ran again. Their offsets are not on one common
// scale.
void printHold(const RoadFigures& f) {
    std::printf("  the FIFO just before a chunk and the engine's hold target per 10 s window (ms: FIFO lowest / "
                "median, target lowest / median / highest, share of the window the target stood above the design's "
                "%.0f ms), by the window's start: before the stall:%s after it (from the process running again):%s\n",
                RoadFigures::kPrefillMs, listHold(f.holdWindows, f.before.start).c_str(),
                listHold(f.holdWindowsAfter, f.stallEnded).c_str());
}

// How long the converted latency took to come back after a disturbance that ended at `end`: until
// the end of the first 1 s window from then on no more than kBackMs above `reference`.
constexpr double kBackMs = 10;

// Goes through the 1 s windows of both runs, because a disturbance such as the load can end on
// either side of the stall. The recovery is the first window near the reference, even if a later
// one rises again. If none comes near it, or the reference is NAN, every comparison fails and the
// result stays NAN.
void printBack(const RoadFigures& f, const char* disturbance, double end, double reference, const char* of) {
    std::string list;
    double back = NAN, first = NAN;
    for (const Run* run : {&f.before, &f.after})
        for (const auto& [start, ms] : run->seconds) {
            const double at = start - end;
            if (at < 0)
                continue;
            first = std::isnan(first) ? at : first;
            // The whole window has to pass before its latency is known, so its end is reported:
            // with a reference of 200 ms, a window starting 3 s after the end and measuring 208 ms
            // gives 4 s.
            if (std::isnan(back) && ms <= reference + kBackMs)
                back = at + 1;
            // Only the listing stops at 15 s; the search for the recovery goes on through all
            // later windows.
            if (at < 15) {
                char item[32];
                std::snprintf(item, sizeof item, " %.0f s %.0f;", at, ms);
                list += item;
            }
        }
    std::printf("  after %s: the converted latency back within %.0f ms above %s (%.1f ms) %.1f s after it ended (the "
                "first 1 s window measured from %.1f s); 1 s windows (envelope, ms) by their start from its end:%s\n",
                disturbance, kBackMs, of, reference, back, first, list.c_str());
}

// The latency of the 1 s windows that start in [from, to), sorted.
std::vector<double> secondsWithin(const RoadFigures& f, double from, double to) {
    // A NAN bound makes the comparison false for every window, so the list comes back empty and
    // its median is NAN too. The sorting at the end is what median relies on.
    std::vector<double> values;
    for (const Run* run : {&f.before, &f.after})
        for (const auto& [start, ms] : run->seconds)
            if (start >= from && start < to)
                values.push_back(ms);
    std::sort(values.begin(), values.end());
    return values;
}

void printRecoveries(const RoadFigures& f) {
    // Infinity stands for an open end of the range, so one helper serves both "everything before"
    // and "everything after".
    constexpr double always = std::numeric_limits<double>::infinity();
    printBack(f, "the 2 s stall", f.stallEnded, median(secondsWithin(f, -always, f.stallEnded)),
              "its median before the stall");
    // The load's reference is taken from 10 s after it stopped, so the windows of the recovery
    // itself do not raise the level it is compared with. If the run ends sooner than that, the
    // reference is NAN and no recovery is found.
    if (!std::isnan(f.loadStopped))
        printBack(f, "the load", f.loadStopped, median(secondsWithin(f, f.loadStopped + 10, always)),
                  "its median from 10 s after the load on");
}

void printFaults(const RoadFigures& f) {
    std::printf("  engine underruns: %ld of %ld blocks (%.2f %%) in steady state, in %d runs, the longest %d blocks; "
                "input blocks dropped by the engine being too far behind: %u (the stall's included)\n",
                f.underruns, f.blocks, f.blocks ? 100.0 * f.underruns / f.blocks : 0.0, f.underrunRuns,
                f.longestUnderrun, f.inputDroppedBlocks);
    std::printf("  at the stall: %zu blocks held by the server arrived at once, %d found the engine empty; after "
                "resuming: %d underruns in %.0f s",
                f.stall.held, f.stall.whileStopped, f.stall.afterResuming, RoadFigures::kSettleSeconds);
    // A negative value means there is no last block to name, so the clause is left out and the
    // line is closed separately below.
    if (f.stall.lastAfter >= 0)
        std::printf(", the last %d blocks after the held ones", f.stall.lastAfter);
    std::printf("\n");
    // The drift figure compares frames played with frames captured. Had the device taken 1001
    // blocks' worth while the capture delivered 1000, it would read +0.100 %; a minus means that
    // it took less. The casts keep the quotient from being cut to a whole number, and with no
    // blocks 0 is printed instead of dividing by zero.
    const auto& played = f.steady.played;
    std::printf("  virtual device in steady state: %llu playback requests found the output ring short, %.1f ms "
                "concealed (with the voice changer off: %llu short); the server found the stream empty %llu "
                "times (voice changer off: %llu); it took %+.3f %% of what the capture "
                "delivered (the clocks' drift: the ring sheds a surplus, a shortfall is concealed)\n",
                static_cast<unsigned long long>(played.shortRequests), played.concealedFrames * 1000.0 / sampleRate,
                static_cast<unsigned long long>(f.bypassShort), static_cast<unsigned long long>(played.serverUnderflows),
                static_cast<unsigned long long>(f.bypassUnderflows),
                f.steady.blocks ? 100.0 * (double(played.frames) / (double(f.steady.blocks) * AudioFormat::blockFrames) - 1)
                                : 0.0);
    std::printf("  raw-voice leaks: %d of %d active 100 ms stretches\n", f.before.leakWindows + f.after.leakWindows,
                f.before.activeWindows + f.after.activeWindows);
    std::printf("  the bench's own recordings, how far their timeline moved on beyond their samples (audio the "
                "server never delivered to them, as PipeWire's missed cycles; a few tens of ms either way are the "
                "server's clock drifting from this one): microphone %.0f ms, virtual device %.0f ms converted; "
                "%.0f and %.0f ms with the voice changer off\n",
                f.before.micLostMs + f.after.micLostMs, f.before.deviceLostMs + f.after.deviceLostMs,
                f.bypass.micLostMs, f.bypass.deviceLostMs);
    std::printf("  CPU: %.1f %% of one core over %.1f s; idle engine pool: %.1f ms of CPU over %.1f s\n",
                100 * f.cpu / f.wall, f.wall, f.poolIdle * 1e3, f.idleWall);
    std::printf("  resident memory: %ld kB at the end of the road, %ld kB peak\n", f.rss, f.rssPeak);
}

// The figures the road is judged by, each on a line of its own.
void printFigures(const RoadFigures& f, const ZeroRuns& zeros) {
    const Run &before = f.before, &after = f.after, &bypass = f.bypass;
    // The windows from both sides of the stall go into one spread, so the farthest distance from
    // the median also shows a shift of latency across the stall. The bypassed windows keep a
    // spread of their own, as they are 0.5 s long and not 10 s.
    std::vector<double> windows = before.windowsMs;
    windows.insert(windows.end(), after.windowsMs.begin(), after.windowsMs.end());
    const Spread perWindow = spreadOf(windows), passThrough = spreadOf(bypass.windowsMs);
    std::printf("figures:\n");
    std::printf("  scheduling granted: %s\n", f.scheduling.c_str());
    std::printf("  engine underruns / exact-zero runs (>= 2 ms, or a cut) in speech, converted: %ld of %ld blocks / %d runs, "
                "%.0f ms = %.2f %% of %.1f s of speech\n",
                f.underruns, f.blocks, zeros.count, zeros.ms, zeros.speechMs > 0 ? 100 * zeros.ms / zeros.speechMs : 0.0,
                zeros.speechMs / 1000);
    const ZeroRuns& off = bypass.zeros;
    std::printf("  hard cuts (0.25 ms or more of exact zeros entered by a step from %d or more) in speech: converted "
                "%d of %d exact-zero runs, %.1f a minute of speech; voice changer off %d of %d, %.1f a minute\n",
                SignalAnalysis::kCutStep, zeros.hardCuts, zeros.count, perMinute(zeros.hardCuts, zeros.speechMs),
                off.hardCuts, off.count, perMinute(off.hardCuts, off.speechMs));
    // Concealed time and hard cuts are added before the share is taken; other exact-zero runs stay
    // out of it. 30 ms concealed and 3 ms cut in 60 s of speech give 0.055 %. No speech gives 0
    // rather than a division by zero.
    auto share = [](double ms, double speechMs) { return speechMs > 0 ? 100 * ms / speechMs : 0.0; };
    std::printf("  gaps in speech (concealed or not): converted %.0f ms concealed + %.0f ms cut = %.3f %% of %.1f s of "
                "speech; voice changer off %.0f + %.0f ms = %.3f %% of %.1f s\n",
                f.concealedMs, zeros.hardCutMs, share(f.concealedMs + zeros.hardCutMs, zeros.speechMs),
                zeros.speechMs / 1000, f.bypassConcealedMs, off.hardCutMs,
                share(f.bypassConcealedMs + off.hardCutMs, off.speechMs), off.speechMs / 1000);
    std::printf("  converted latency per 10 s window (envelope): min %.1f / median %.1f / max %.1f ms over %zu "
                "windows, the farthest %.1f ms from the median; overall %.1f before the stall, %.1f after it\n",
                perWindow.min, perWindow.median, perWindow.max, windows.size(), perWindow.fromMedian, before.latencyMs,
                after.latencyMs);
    std::printf("    windows before the stall:%s; after it:%s\n", listMs(before.windowsMs).c_str(),
                listMs(after.windowsMs).c_str());
    std::printf("  converted - bypass (envelope / onsets): %.1f / %.1f ms before the stall, %.1f / %.1f ms after it; "
                "window median - bypass %.1f ms\n",
                before.latencyMs - bypass.latencyMs, before.onsetMs - bypass.onsetMs, after.latencyMs - bypass.latencyMs,
                after.onsetMs - bypass.onsetMs, perWindow.median - bypass.latencyMs);
    std::printf("  CPU of the road's threads: %s over %.0f s of the converted road\n",
                cpuShares(f.roadCpu, f.roadWall).c_str(), f.roadWall);
    std::printf("  pass-through (voice changer off), %.0f s in 0.5 s windows: lag min %.2f / median %.2f / max %.2f ms, "
                "spread %.2f ms over %zu windows; exact-zero runs in speech %d (%.0f ms); playback requests found "
                "short %llu; road threads %s\n",
                f.bypassSeconds, passThrough.min, passThrough.median, passThrough.max, passThrough.max - passThrough.min,
                bypass.windowsMs.size(), bypass.zeros.count, bypass.zeros.ms,
                static_cast<unsigned long long>(f.bypassShort), cpuShares(f.roadCpuIdle, f.idleWall).c_str());
}

// The machine's stalls, and what came just before each gap on the device: a gap follows what made
// it within a chunk's path through the FIFO, the ring and the server, or comes a little before the
// server's own report of it (an empty stream, a missed cycle), which it notes once it runs again.
void printCauses(const RoadFigures& f, const ZeroRuns& zeros) {
    constexpr double causeAfter = 0.02, reportAfter = 0.1, gapStallMs = 10;
    // A stall is entered by its end, start in seconds plus its length in ms over 1000. By its
    // start, one of 200 ms would already lie outside the 150 ms searched before a gap that follows
    // it. CauseKind holds a reference to this vector, so it must live as long as the list of
    // kinds.
    std::vector<double> longStalls;
    for (const auto& s : f.stalls)
        if (s.ms >= gapStallMs)
            longStalls.push_back(s.start + s.ms / 1e3);
    // Starting from 0.0 gives 0 when there were no stalls. It has to be a double, as an integer
    // start would truncate the running maximum at each step.
    const double longestStall = std::accumulate(f.stalls.begin(), f.stalls.end(), 0.0,
                                                [](double m, const auto& s) { return std::max(m, s.ms); });
    std::printf("  machine stalls: a real-time probe thread on each of the machine's %zu processors%s woke late by "
                "%.0f ms or more %zu times, by %.0f ms or more %zu, at most %.1f ms (the host or the kernel holding "
                "a processor: every thread on it stood still)\n",
                f.machineCpus, f.machineRealtime ? "" : " (not granted real time)", MachineStalls::kStallMs,
                f.stalls.size(), gapStallMs, longStalls.size(), longestStall);
    // In the order a cut is put down to: the server's reports, a stall of the machine, then the
    // road's own shortfalls (concealed: a cut that only they precede is the road's fault).
    const std::vector<CauseKind> kinds = {{"stream empty in the server", f.faultTimes.serverEmpty, reportAfter},
                                          {"cycle missed by the server", f.missedAt, reportAfter},
                                          {"a machine stall of 10 ms or more", longStalls, causeAfter},
                                          {"engine underrun", f.engineUnderruns, causeAfter},
                                          {"input dropped", f.inputDropped, causeAfter},
                                          {"ring short", f.faultTimes.ringShort, causeAfter}};
    // With firstOnly false a gap can count under several kinds, so the counts may add up to more
    // than the gaps. With it true each gap lands in exactly one place and the counts add up to the
    // total.
    auto causes = [&](const std::vector<double>& runs, bool firstOnly) { return causesOf(runs, kinds, firstOnly); };
    std::printf("  what came %.0f ms or less before each exact-zero run (or %.0f ms after, the server's reports %.0f ms "
                "after): converted %s; voice changer off %s\n",
                kCauseBefore * 1e3, causeAfter * 1e3, reportAfter * 1e3, causes(zeros.at, false).c_str(),
                causes(f.bypass.zeros.at, false).c_str());
    std::printf("  each hard cut put down to the first of these that came near it: converted %s; voice changer off %s\n",
                causes(zeros.hardAt, true).c_str(), causes(f.bypass.zeros.hardAt, true).c_str());
    // The server's own counts of the road's output.
    const auto& played = f.steady.played;
    // The allowance is made signed before the subtraction, because an int minus an unsigned 64-bit
    // count would wrap to a huge number. 7 cuts against 5 allowed give 2; 3 against 5 give 0.
    auto beyond = [](int cuts, std::uint64_t allowed) { return std::max<long long>(0, cuts - (long long)allowed); };
    std::printf("  the server's own cuts of the road's output, as it counted them: converted in steady state %llu "
                "underflows + %llu missed cycles, hard cuts beyond them %lld; voice changer off %llu + %llu, beyond "
                "them %lld; cycles missed of the road's capture (input lost) %llu\n",
                static_cast<unsigned long long>(played.serverUnderflows),
                static_cast<unsigned long long>(f.missedCycles),
                beyond(zeros.hardCuts, played.serverUnderflows + f.missedCycles),
                static_cast<unsigned long long>(f.bypassUnderflows),
                static_cast<unsigned long long>(f.bypassMissedCycles),
                beyond(f.bypass.zeros.hardCuts, f.bypassUnderflows + f.bypassMissedCycles),
                static_cast<unsigned long long>(f.captureMissedCycles));
    if (!f.cycles.empty())
        std::printf("  graph cycles (PipeWire's profiler): converted: %s; %s; voice changer off: %s; %s\n",
                    GraphCycles::describe(f.cycles, "zorvane_virtual_device").c_str(),
                    GraphCycles::describe(f.cycles, "test_microphone_feed").c_str(),
                    GraphCycles::describe(f.bypassCycles, "zorvane_virtual_device").c_str(),
                    GraphCycles::describe(f.bypassCycles, "test_microphone_feed").c_str());
}

// The converted latency of each 10 s window, by its start from the moment the load stopped.
void printRecovery(const RoadFigures& f) {
    // NAN means the load did not stop before the end of the run, so there is no moment to count
    // from.
    if (std::isnan(f.loadStopped))
        return;
    std::string list;
    for (const Run* run : {&f.before, &f.after})
        for (std::size_t i = 0; i < run->windowsMs.size(); ++i) {
            char item[48];
            // The start of a window is worked out from its index, so windowsMs must hold one entry
            // per 10 s without skipping any. With a run starting at 100 s and the load stopping at
            // 115 s, window 2 prints as +5 s.
            std::snprintf(item, sizeof item, " %+.0f s %.0f;", run->start + 10.0 * double(i) - f.loadStopped,
                          run->windowsMs[i]);
            list += item;
        }
    std::printf("  the load stopped %.0f s into the converted road: latency per 10 s window (envelope, ms) by its "
                "start from the stop:%s\n",
                f.loadStopped - f.before.start, list.c_str());
}
}  // namespace

std::string causesOf(const std::vector<double>& gaps, const std::vector<CauseKind>& kinds, bool firstOnly) {
    // Both limits are inclusive and relative to the gap. For a gap at 10.00 s a cause at 9.90 s
    // counts; one at 10.05 s counts for a kind allowed 0.1 s after, but not for one allowed 0.02
    // s.
    auto near = [](const CauseKind& kind, double t) {
        return std::any_of(kind.times.begin(), kind.times.end(),
                           [&](double c) { return c >= t - kCauseBefore && c <= t + kind.after; });
    };
    // One slot per kind, and a last one for the gaps that no kind came near.
    std::vector<int> counts(kinds.size() + 1);
    for (double t : gaps) {
        bool any = false;
        // The order of the kinds is their priority when firstOnly is set: the loop ends at the
        // first match, so reordering the list moves gaps from one cause to another.
        for (std::size_t k = 0; k < kinds.size() && !(any && firstOnly); ++k)
            if (near(kinds[k], t)) {
                ++counts[k];
                any = true;
            }
        counts.back() += !any;
    }
    std::string line = std::to_string(gaps.size()) + ":";
    for (std::size_t k = 0; k < kinds.size(); ++k)
        line += std::string(k ? ", " : " ") + kinds[k].name + " " + std::to_string(counts[k]);
    return line + ", none of these " + std::to_string(counts.back());
}

void printRoadReport(const BenchOptions& options, const RoadFigures& f) {
    // The timing is read from the manager when the report is printed, not kept in the figures, so
    // the report describes the settings as they stand at that moment.
    const RoadTiming timing = MiniAudioManager::sharedManager().timing();
    // Zeroed beforehand, so a failing getloadavg prints 0.0 instead of an indeterminate value. The
    // first entry is the one-minute average.
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("voice road, %.0f s of speech-like syllables through a generated voice; engine threads %s; "
                "processors %s (%d available to the road); %d busy processes beside it%s; real time %s; the road's "
                "timing: capture fragments of %u frames, outputs' server buffer %u frames in %u-frame requests, "
                "virtual device's graph held at %u frames (load average %.1f)\n",
                options.seconds, options.threads > 0 ? std::to_string(options.threads).c_str() : "default",
                coresText(options).c_str(), nn::WorkerPool::availableCpus(), options.load,
                options.saturate ? ", every processor of the machine busy with system-time work beside" : "",
                options.realtime ? "asked for" : "not asked for", timing.captureFrames, timing.output.targetFrames,
                timing.output.requestFrames, timing.virtualDeviceCycle, load[0]);
    printLatency(f);
    printFaults(f);
    // The values are given by position and must follow the order of the fields of ZeroRuns. Counts
    // and durations are summed, the longest run is the larger of the two, and the lists of times
    // start as copies of those before the stall, with the later ones appended below.
    ZeroRuns zeros{f.before.zeros.count + f.after.zeros.count, f.before.zeros.ms + f.after.zeros.ms,
                   f.before.zeros.speechMs + f.after.zeros.speechMs, f.before.zeros.at,
                   f.before.zeros.hardCuts + f.after.zeros.hardCuts, f.before.zeros.hardCutMs + f.after.zeros.hardCutMs,
                   f.before.zeros.hardAt, std::max(f.before.zeros.longestMs, f.after.zeros.longestMs)};
    zeros.at.insert(zeros.at.end(), f.after.zeros.at.begin(), f.after.zeros.at.end());
    zeros.hardAt.insert(zeros.hardAt.end(), f.after.zeros.hardAt.begin(), f.after.zeros.hardAt.end());
    printFigures(f, zeros);
    printCauses(f, zeros);
    printRecovery(f);
    printHold(f);
    printRecoveries(f);
    // NAN marks that the idle phase was not measured, and the line is then left out.
    if (!std::isnan(f.idleCpu))
        std::printf("  microphone and voice changer off, %.0f s: the process %.2f %% of one core; road threads %s\n",
                    options.idleSeconds, 100 * f.idleCpu, cpuShares(f.roadCpuOff, options.idleSeconds).c_str());
}

void writeGappiestSeconds(const RoadFigures& f, const std::string& path) {
    constexpr std::size_t kSeconds = 10;
    const Run& run = f.before;
    // Whole seconds only; a remainder at the end of the recording is neither counted nor
    // considered for the file.
    const std::size_t seconds = run.device.size() / sampleRate;
    if (seconds < kSeconds)
        return void(std::printf("  no 10 s of converted road to write\n"));
    std::vector<int> concealments(seconds), cuts(seconds);
    std::vector<double> concealedAt;  // seconds into the recording
    // Turns a steady-clock time into seconds from the start of the recording and counts it in its
    // second. Events outside the recording are dropped, and the negative ones must be ruled out
    // before the cast to an unsigned index. The comparison of addresses tells which list was
    // passed, since exact times are kept for concealments alone.
    auto note = [&](std::vector<int>& into, double at) {
        const double s = at - run.speech.outStart();
        if (s >= 0 && std::size_t(s) < seconds) {
            ++into[std::size_t(s)];
            if (&into == &concealments)
                concealedAt.push_back(s);
        }
    };
    // Concealments are noted before their audio reaches the device, so each kind is moved on by
    // its own delay to line up with the recording. The exact-zero runs are counted at their times
    // as they stand.
    for (const Concealment& c : f.faultTimes.converted)
        note(concealments, c.at + f.convertedToDevice);
    for (const Concealment& c : f.faultTimes.played)
        note(concealments, c.at + f.playedToDevice);
    for (double at : run.zeros.at)
        note(cuts, at);
    // The caller must keep from + 10 within the number of seconds; the loop's condition and the
    // early return above see to that.
    auto sum = [&](const std::vector<int>& v, std::size_t from) {
        return std::accumulate(v.begin() + long(from), v.begin() + long(from + kSeconds), 0);
    };
    // Only a strictly larger sum replaces the best, so the earliest of equal stretches wins, and
    // without any gap the first 10 s are written. With a single gap in second 14, the stretches
    // from 5 to 14 tie and 5 is kept.
    std::size_t best = 0;
    for (std::size_t from = 1; from + kSeconds <= seconds; ++from)
        if (sum(concealments, from) + sum(cuts, from) > sum(concealments, best) + sum(cuts, best))
            best = from;
    WavWriter wav;
    if (!wav.open(path, sampleRate, 1))
        return void(std::printf("  could not write %s\n", path.c_str()));
    // The offset is in samples of a single channel. It stays inside the recording because best +
    // 10 never exceeds its whole seconds.
    wav.write(run.device.data() + best * sampleRate, kSeconds * sampleRate);
    std::printf("  wrote %s: the device's %zu s from %zu s of the converted road, with %d concealments (milliseconds "
                "that counted some) and %d exact-zero runs in speech; concealed at (s into the file):",
                path.c_str(), kSeconds, best, sum(concealments, best), sum(cuts, best));
    // The times came from two lists, one after the other, so they are sorted to print in playing
    // order. The range below matches the seconds summed above, so as many times are printed as
    // concealments were counted.
    std::sort(concealedAt.begin(), concealedAt.end());
    for (double at : concealedAt)
        if (at >= double(best) && at < double(best + kSeconds))
            std::printf(" %.3f", at - double(best));
    std::printf("\n");
}
