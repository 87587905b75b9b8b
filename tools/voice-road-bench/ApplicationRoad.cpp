/*
 * Measures an application already running against a test sound server: speech goes in at the
 * microphone, the virtual device is recorded, and the report sets the cuts found there beside
 * events in the server and the machine. The application's output stream is looked up first,
 * because its names are the keys for searching the server's log afterwards. Stall and graph-cycle
 * samplers run around the measurement, and log entries are kept only if they fall between its
 * start and end. Times from all these sources are compared directly, so they have to share one
 * clock in seconds.
 */
#include "ApplicationRoad.h"

#include "Contention.h"
#include "GraphCycles.h"
#include "MachineStalls.h"
#include "PulseContext.h"
#include "PulseServer.h"
#include "RoadReport.h"
#include "SignalAnalysis.h"
#include "SpeechThroughRoad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
// Passed to causesOf with each kind of cause: the wider value goes with moments taken from the
// server's log, the narrower with stalls timed during the run.
constexpr double kReportAfter = 0.1, kCauseAfter = 0.02;

// " 1.234 5.678": the moments, in seconds from `from`.
std::string secondsFrom(const std::vector<double>& times, double from) {
    // Each item brings its own leading space, as does " none", so the caller's format puts %s
    // straight after a word. With `from` at 100, the moment 101.234 becomes " 1.234".
    std::string list;
    for (double t : times) {
        char item[24];
        std::snprintf(item, sizeof item, " %.3f", t - from);
        list += item;
    }
    return list.empty() ? " none" : list;
}

// How the server's log names the application's stream on the virtual device: its node (PipeWire:
// the stream's own name, or its client's when it has none) and its media name (PulseAudio).
struct StreamNames {
    // The node name selects missed cycles in the log, the media name underflows.
    QString node, media;
};

// Gives nullopt when there is no connection or no matching stream; if several streams match, the
// last one listed wins.
std::optional<StreamNames> applicationOutput() {
    PulseContext context;
    if (!context.connect())
        return std::nullopt;
    // Both callbacks write here through a raw pointer, so it has to outlive both queries. The
    // second query compares against the sink index stored by the first, which fixes their order.
    struct Search {
        PulseContext* context;
        std::uint32_t sink = PA_INVALID_INDEX;
        std::optional<StreamNames> found;
    } search{&context, PA_INVALID_INDEX, std::nullopt};
    PulseContext::Lock lock(context);
    context.finish(pa_context_get_sink_info_by_name(
        context.context(), "zorvane_virtual_device",
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* s = static_cast<Search*>(data);
            // At the end of the list, or on an error, eol is non-zero and info must not be read;
            // this call only wakes the waiting thread.
            if (eol)
                return PulseContext::wake(s->context);
            s->sink = info->index;
        },
        &search));
    context.finish(pa_context_get_sink_input_info_list(
        context.context(),
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            auto* s = static_cast<Search*>(data);
            if (eol)
                return PulseContext::wake(s->context);
            // A property that is not set comes back as null, so app is tested before a std::string
            // is made from it.
            const char* app = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME);
            if (info->sink != s->sink || !app || std::string(app) != "Zorvane AI")
                return;
            const char* node = pa_proplist_gets(info->proplist, "node.name");
            const char* media = pa_proplist_gets(info->proplist, PA_PROP_MEDIA_NAME);
            // Without a node name the application's name stands in, a case measureApplication
            // tests for.
            s->found = StreamNames{QString::fromUtf8(node ? node : app), QString::fromUtf8(media ? media : "")};
        },
        &search));
    return search.found;
}

// Returns the moments within [from, to], both ends included, and adds to *count rather than
// setting it. One log entry can cover several cycles, so the count may exceed the number of
// moments.
std::vector<double> missedAt(const QString& folder, const QString& node, double from, double to, std::uint64_t* count) {
    std::vector<double> at;
    for (const PulseServer::MissedCycles& m : PulseServer::missedCyclesIn(folder, node))
        if (m.at >= from && m.at <= to) {
            at.push_back(m.at);
            *count += m.cycles;
        }
    return at;
}
}  // namespace

int measureApplication(const BenchOptions& o) {
    const QString folder = QString::fromStdString(o.application);
    // libpulse takes its default server from this variable, so it has to be set before
    // applicationOutput connects.
    qputenv("PULSE_SERVER", ("unix:" + folder + "/native").toUtf8());
    const auto output = applicationOutput();
    if (!output)
        return std::fprintf(stderr, "the application plays nothing into the virtual device\n"), 1;
    // Held in an optional so the load exists only on request and can be ended before the report is
    // put together.
    std::optional<BusyLoad> saturating;
    if (o.saturate)
        saturating.emplace(allowedCpus());
    MachineStalls machine(allowedCpus());
    GraphCycles graphs((folder + "/runtime").toStdString());
    const double from = steadySeconds();
    const Run run = measureSpeech(o.seconds, o.passThrough, o.chatRecorder);
    const double to = steadySeconds();
    const GraphCycles::Counts cycles = graphs.stop();
    std::vector<MachineStalls::Stall> stalls = machine.stop();
    saturating.reset();
    if (run.device.empty())
        return std::fprintf(stderr, "could not feed or record the test server's devices\n"), 1;

    std::uint64_t outputMissed = 0, captureMissed = 0;
    const auto missed = missedAt(folder, output->node, from, to, &outputMissed);
    // Only the count is wanted here. When the output goes by the bare application name the capture
    // is not looked up, and its count is reported as 0.
    if (output->node != QStringLiteral("Zorvane AI"))
        missedAt(folder, QStringLiteral("Zorvane AI capture"), from, to, &captureMissed);
    std::vector<double> underflows;
    for (double at : PulseServer::underflowsIn(folder, output->media, QStringLiteral("Zorvane AI")))
        if (at >= from && at <= to)
            underflows.push_back(at);
    // A stall longer than the graph's cycle is one a server thread cannot outlast.
    const double cycleMs = cycles.empty() ? 10 : 1024 * 1000.0 / 48000;
    // Stalls are filed by the moment they end: one starting at 5.000 s and lasting 30 ms is stored
    // as 5.030. With graph cycles recorded, cycleMs is 1024 / 48000 s, about 21.3 ms, so a 15 ms
    // stall enters only longStalls.
    std::vector<double> longStalls, cycleStalls;
    double longest = 0;
    for (const MachineStalls::Stall& s : stalls) {
        longest = std::max(longest, s.ms);
        if (s.ms >= 10)
            longStalls.push_back(s.start + s.ms / 1e3);
        if (s.ms > cycleMs)
            cycleStalls.push_back(s.start + s.ms / 1e3);
    }

    // Zeroed first, so a failed call prints 0.0. Only the one-minute average is printed.
    double load[3] = {};
    getloadavg(load, 3);
    const ZeroRuns& z = run.zeros;
    std::printf("the application's road, %.0f s of speech-like syllables, %s; %s; the virtual device recorded in %s "
                "(load average %.1f)\n",
                o.seconds, o.passThrough ? "voice changer off" : "converted",
                o.saturate ? "every processor busy" : "no load of ours",
                o.chatRecorder ? "10 ms fragments, as a chat program" : "100 ms fragments", load[0]);
    std::printf("  latency mic -> virtual device: %.1f ms by envelope lag, %.1f by syllable onsets (correlation %.2f)\n",
                run.latencyMs, run.onsetMs, run.score);
    // Audio lost to a recording would make a latency read by sample count read low.
    std::printf("    the recordings' timelines moved on beyond their samples (audio never delivered to them, put "
                "back as silence above): microphone %.0f ms, virtual device %.0f ms; by sample count %.1f ms\n",
                run.micLostMs, run.deviceLostMs, run.byCountMs);
    // A converted voice no longer has the microphone's waveform, so this figure is given only with
    // the voice changer off.
    if (o.passThrough)
        std::printf("    by waveform in 0.5 s windows: median %.2f ms\n", spreadOf(run.windowsMs).median);
    // The rate is over time spent in speech, not the whole run: 3 cuts in 90 s of speech make 2.0
    // a minute.
    std::printf("  hard cuts in speech: %d of %d exact-zero runs in %.1f s of speech, %.1f a minute of speech; the "
                "runs %.0f ms in all, the longest %.0f ms\n",
                z.hardCuts, z.count, z.speechMs / 1000, perMinute(z.hardCuts, z.speechMs), z.ms, z.longestMs);
    if (o.chatRecorder)
        std::printf("  a plain player into the test headphones, recorded the same way at the same time: %d hard cuts "
                    "in %.1f s of speech, %.1f a minute of speech\n",
                    run.plainZeros.hardCuts, run.plainZeros.speechMs / 1000,
                    perMinute(run.plainZeros.hardCuts, run.plainZeros.speechMs));
    // The order is a priority: a cut near both a missed cycle and a stall is put down to the
    // missed cycle.
    const std::vector<CauseKind> kinds = {{"cycle missed by the server", missed, kReportAfter},
                                          {"stream empty in the server", underflows, kReportAfter},
                                          {"a machine stall of 10 ms or more", longStalls, kCauseAfter}};
    std::printf("  each hard cut put down to the first of these that came near it: %s\n",
                causesOf(z.hardAt, kinds, true).c_str());
    char longer[64];
    std::snprintf(longer, sizeof longer, "a machine stall longer than a cycle (%.1f ms)", cycleMs);
    // Asked separately with a single kind, so a cut already put down to a missed cycle above can
    // still count here.
    std::printf("  hard cuts beside %s\n", causesOf(z.hardAt, {{longer, cycleStalls, kCauseAfter}}, true).c_str());
    std::printf("  the server's own counts over the run: %llu missed cycles of the road's output (node \"%s\"), %llu "
                "of its capture, %zu underflows of its output\n",
                static_cast<unsigned long long>(outputMissed), qPrintable(output->node),
                static_cast<unsigned long long>(captureMissed), underflows.size());
    std::printf("  seconds into the run: hard cuts%s; missed cycles of the output%s; its underflows%s\n",
                secondsFrom(z.hardAt, from).c_str(), secondsFrom(missed, from).c_str(),
                secondsFrom(underflows, from).c_str());
    std::printf("  machine stalls: %zu of 5 ms or more, %zu of 10 ms or more, at most %.1f ms\n", stalls.size(),
                longStalls.size(), longest);
    // Without recorded cycles this line is left out, the same case in which cycleMs falls back to
    // 10.
    if (!cycles.empty())
        std::printf("  graph cycles: %s; %s; %s\n", GraphCycles::describe(cycles, "zorvane_virtual_device").c_str(),
                    GraphCycles::describe(cycles, "test_microphone_feed").c_str(),
                    GraphCycles::describe(cycles, "test_headphones").c_str());
    return 0;
}
