/*
 * Fills a BenchOptions that starts from its defaults in one pass over the arguments. An option
 * that takes a value consumes the argument after it, and the first argument that matches no branch
 * ends the parse with an empty result. The timing text has a parser of its own, and the processor
 * list goes through parseCpuList.
 */
#include "BenchOptions.h"

#include "Contention.h"

#include <algorithm>

namespace {
// "1024/3072/512[/1024]": the capture's fragment, the outputs' target and request, and the cycle
// the virtual device's graph is held at (none when left out), in frames; none of the first three
// zero, the request no longer than the target.
std::optional<RoadTiming> parseTiming(const QString& text) {
    const QStringList parts = text.split('/');
    // The fourth flag starts true because a text of three parts never converts a fourth.
    bool ok[4] = {false, false, false, true};
    const RoadTiming t{parts.value(0).toUInt(&ok[0]),
                       {parts.value(1).toUInt(&ok[1]), parts.value(2).toUInt(&ok[2])},
                       parts.size() == 4 ? parts[3].toUInt(&ok[3]) : 0};
    // 1024/3072/512 passes; 1024/512/3072 fails, its request being longer than its target. The
    // target needs no zero test of its own: it is at least the request, which is at least 1.
    if ((parts.size() != 3 && parts.size() != 4) || !ok[0] || !ok[1] || !ok[2] || !ok[3] || t.captureFrames < 1 ||
        t.output.requestFrames < 1 || t.output.requestFrames > t.output.targetFrames)
        return std::nullopt;
    return t;
}
}  // namespace

std::optional<BenchOptions> parseOptions(const QStringList& args) {
    BenchOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An option that needs a value but stands last fails its own test and falls through to the
        // refusal at the end of the chain.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--seconds" && hasValue)
            o.seconds = args[++i].toDouble();
        else if (arg == "--threads" && hasValue)
            o.threads = args[++i].toInt();
        else if (arg == "--cores" && hasValue && !(o.cores = parseCpuList(args[++i].toStdString())).empty())
            continue;
        else if (arg == "--load" && hasValue)
            o.load = std::max(0, args[++i].toInt());
        else if (arg == "--saturate")
            o.saturate = true;
        else if (arg == "--load-seconds" && hasValue)
            o.loadSeconds = std::max(0.0, args[++i].toDouble());
        else if (arg == "--idle-seconds" && hasValue)
            o.idleSeconds = std::max(0.0, args[++i].toDouble());
        else if (arg == "--no-rt")
            o.realtime = false;
        else if (arg == "--wav" && hasValue)
            o.wav = args[++i].toStdString();
        else if (arg == "--timing" && hasValue) {
            if (!(o.timing = parseTiming(args[++i])))
                return std::nullopt;
        } else if (arg == "--application" && hasValue)
            o.application = args[++i].toStdString();
        else if (arg == "--pass-through")
            o.passThrough = true;
        else if (arg == "--chat-recorder")
            o.chatRecorder = true;
        else if (arg == "--restart-server")
            o.restartServer = true;
        else
            return std::nullopt;
    }
    return o;
}

std::string coresText(const BenchOptions& options) {
    std::string cores = "as started";
    // For processors 0 and 1, the first pass replaces "as started" with "0" and the second makes
    // it "0,1".
    for (std::size_t i = 0; i < options.cores.size(); ++i)
        cores = (i ? cores + "," : std::string()) + std::to_string(options.cores[i]);
    return cores;
}
