#include "BenchOptions.h"

#include "Contention.h"

#include <algorithm>

namespace {
// "40/20": a target and a request in milliseconds, the request no longer than the target.
std::optional<OutputBuffer> parseOutputBuffer(const QString& text) {
    const QStringList parts = text.split('/');
    bool targetOk = false, requestOk = false;
    const OutputBuffer b{parts.value(0).toInt(&targetOk), parts.value(1).toInt(&requestOk)};
    if (parts.size() != 2 || !targetOk || !requestOk || b.requestMs < 1 || b.requestMs > b.targetMs)
        return std::nullopt;
    return b;
}
}  // namespace

std::optional<BenchOptions> parseOptions(const QStringList& args) {
    BenchOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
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
        else if (arg == "--output-buffer" && hasValue) {
            const auto buffer = parseOutputBuffer(args[++i]);
            if (!buffer)
                return std::nullopt;
            o.outputBuffer = *buffer;
        } else if (arg == "--restart-server")
            o.restartServer = true;
        else
            return std::nullopt;
    }
    return o;
}

std::string coresText(const BenchOptions& options) {
    std::string cores = "as started";
    for (std::size_t i = 0; i < options.cores.size(); ++i)
        cores = (i ? cores + "," : std::string()) + std::to_string(options.cores[i]);
    return cores;
}
