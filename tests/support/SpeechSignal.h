#pragma once
// Spoken test audio and a measure of how much of it leaks unconverted into an output.

#include "SignalAnalysis.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <cstring>

namespace SpeechSignal {
inline const QString sentences =
    "The quick brown fox jumps over the lazy dog. She sells sea shells by the shore.";
// A reading of about 13 seconds, longer than a calibration take.
inline const QString readingPassage =
    "Every morning I walk along the river to the old stone bridge, where the market opens early. The baker "
    "waves, the fishermen count their catch, and the first bus rolls slowly up the hill toward the town square.";

// Spoken English at 48 kHz mono, from espeak-ng through sox.
inline std::vector<std::int16_t> speech(const QString& folder, const QString& text = sentences) {
    const QString wav = folder + "/speech.wav", raw = folder + "/speech.raw";
    QProcess::execute("espeak-ng", {"-s", "150", "-w", wav, text});
    QProcess::execute("sox", {wav, "-r", "48000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", raw});
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

inline std::vector<float> decimate(const std::vector<std::int16_t>& x, std::size_t from, std::size_t count) {
    std::vector<float> out;
    for (std::size_t i = from; i + 4 <= std::min(x.size(), from + count); i += 4)
        out.push_back((x[i] + x[i + 1] + x[i + 2] + x[i + 3]) / 4.0f);
    return out;
}

// The highest normalised correlation of `window` with `reference` over the given lags (in
// decimated samples, reference leading).
inline double bestCorrelation(const std::vector<float>& window, const std::vector<float>& reference, int maxLag) {
    double best = 0;
    double windowEnergy = 0;
    for (float v : window)
        windowEnergy += double(v) * v;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double dot = 0, energy = 0;
        for (std::size_t i = 0; i < window.size(); ++i) {
            const std::ptrdiff_t j = std::ptrdiff_t(i) - lag;
            if (j < 0 || std::size_t(j) >= reference.size())
                continue;
            dot += double(window[i]) * reference[j];
            energy += double(reference[j]) * reference[j];
        }
        if (energy > 0 && windowEnergy > 0)
            best = std::max(best, std::abs(dot) / std::sqrt(energy * windowEnergy));
    }
    return best;
}

// The largest resemblance of any 100 ms of `output` to the input within 300 ms before it.
inline double worstLeak(const std::vector<std::int16_t>& output, std::size_t outputStart,
                 const std::vector<std::int16_t>& input) {
    constexpr std::size_t window = 4800, lookBack = 14400;
    double worst = 0;
    for (std::size_t at = 0; at + window <= input.size(); at += window) {
        if (SignalAnalysis::rms({input.begin() + at, input.begin() + at + window}) < 300)
            continue;  // pauses carry nothing to compare
        const auto out = decimate(output, outputStart + at, window + lookBack);
        const auto in = decimate(input, at, window);
        worst = std::max(worst, bestCorrelation(std::vector<float>(out.begin(), out.end()), in, lookBack / 4));
    }
    return worst;
}
}  // namespace SpeechSignal
