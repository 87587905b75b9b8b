// Engine benchmark: converts a generated voice and prints per-stage chunk times, first-chunk time,
// real-time factor, model load time and resident memory for modes 0 and 2 with 1, 2 and 4 BLAS
// threads; then a real-time simulation through the wrapper (10 ms blocks on schedule).
//
//   engine-bench [--seconds N] [--sim-seconds N] [--sim-threads N] [--ftz]

#include "Blas.h"
#include "ModelFiles.h"
#include "SerialQueue.h"
#include "TestSignal.h"
#include "TestVoice.h"
#include "VoiceEngine.h"
#include "ZorvaneEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>
#include <pmmintrin.h>

extern "C" char* openblas_get_corename(void);
extern "C" char* openblas_get_config(void);

namespace {

struct VoiceFiles {
    std::string decoder, encoder, vocoder;
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long residentKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double at(double q) const {
        if (values.empty()) return 0;
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * (sorted.size() - 1) + 0.5))];
    }
    void print(const char* name) const {
        std::printf("    %-10s p50 %7.2f  p95 %7.2f  p99 %7.2f  max %7.2f ms\n", name, at(0.5), at(0.95), at(0.99),
                    at(1.0));
    }
};

void enableFlushToZero() {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

ModelBlob blob(const nn::ModelBuffer& b) { return ModelBlob{b.floats(), b.floatCount()}; }

void runOffline(const nn::ModelSet& models, const std::vector<float>& style, const std::vector<int16_t>& signal,
                int mode, int threads) {
    nn::setBlasThreads(threads);
    VoiceEngine engine(blob(models.decoder), blob(models.encoder), blob(models.vocoder), 48'000, 48'000);
    engine.setStyle(style.data());
    Series frontEnd, encoder, decoder, vocoder, resample, total;
    double firstChunk = -1, busy = 0;
    std::vector<int16_t> out(480);
    for (size_t at = 0; at + 480 <= signal.size(); at += 480) {
        float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
        engine.pull(out.data(), 480);
        const auto start = Clock::now();
        const int32_t produced = engine.push(signal.data() + at, 480, mode, params);
        const double ms = msSince(start);
        busy += ms;
        if (produced > 0) {
            if (firstChunk < 0) {
                firstChunk = ms;
                const auto& t = engine.lastTimes();
                std::printf("  first chunk stages: encoder %.1f, decoder %.1f, vocoder %.1f ms\n", t.encoder * 1e3,
                            t.decoder * 1e3, t.vocoder * 1e3);
                continue;  // the first chunk includes one-off costs; reported on its own
            }
            const auto& t = engine.lastTimes();
            frontEnd.add(t.frontEnd * 1e3);
            encoder.add(t.encoder * 1e3);
            decoder.add(t.decoder * 1e3);
            vocoder.add(t.vocoder * 1e3);
            resample.add(t.resample * 1e3);
            total.add(ms);
        }
    }
    const double audioMs = 1000.0 * static_cast<double>(signal.size()) / 48'000;
    std::printf("  mode %d, %d thread%s: %zu chunks, first chunk %.2f ms, RTF %.3f\n", mode, threads,
                threads > 1 ? "s" : "", total.values.size() + 1, firstChunk, busy / audioMs);
    frontEnd.print("front end");
    encoder.print("encoder");
    decoder.print("decoder");
    vocoder.print("vocoder");
    resample.print("resample");
    total.print("chunk");
    std::printf("    chunk p99 - p50 = %.2f ms\n", total.at(0.99) - total.at(0.5));
}

// The capture loop in real time: one 10 ms block per tick through the per-block entry.
void simulate(const VoiceFiles& files, const std::vector<float>& style, const std::vector<int16_t>& signal,
              double seconds, int threads, bool ftz) {
    nn::setBlasThreads(threads);
    ZorvaneEngine engine([](ZorvaneEngine::Task task) { task(); });
    if (ftz) engine.engineQueue()->sync(enableFlushToZero);
    engine.startEngine(files.decoder, files.encoder, files.vocoder, 48'000);
    engine.setSpeakersStyle(style);
    engine.engineQueue()->sync([] {});

    const int blocks = static_cast<int>(seconds * 100);
    int underruns = 0, silentBeforeStart = 0;
    bool heard = false;
    long long delivered = 0;
    double lateMax = 0;
    std::vector<double> delayAt;  // converted audio waiting in the output FIFO, in ms, once per second
    double delayMax = 0;
    auto next = Clock::now();
    for (int i = 0; i < blocks; ++i) {
        std::this_thread::sleep_until(next);
        lateMax = std::max(lateMax, std::chrono::duration<double, std::milli>(Clock::now() - next).count());
        const size_t at = (static_cast<size_t>(i) * 480) % (signal.size() - 480);
        const auto result = engine.getRealTimeSoundTransferData(std::span(signal).subspan(at, 480), 0, 4.622f, 138.813f);
        if (result.status == ZorvaneEngine::BlockStatus::Audio) {
            delivered += 480;
            heard = heard || std::any_of(result.audio.begin(), result.audio.end(), [](int16_t s) { return s != 0; });
            if (!heard) ++silentBeforeStart;
        } else if (result.status == ZorvaneEngine::BlockStatus::NoAudio) {
            ++underruns;
        }
        const double queuedMs = engine.queuedOutputSamples() / 48.0;
        if (heard) delayMax = std::max(delayMax, queuedMs);
        if (i % 100 == 99) delayAt.push_back(queuedMs);
        next += std::chrono::milliseconds(10);
    }
    std::printf("  simulation, %d thread%s%s: %.0f s of 10 ms blocks, underruns %d, silent blocks before output %d, "
                "producer late by up to %.2f ms\n",
                threads, threads > 1 ? "s" : "", ftz ? ", flush-to-zero" : "", seconds, underruns, silentBeforeStart,
                lateMax);
    if (delayAt.size() >= 3)
        std::printf("    output waiting in the FIFO after 2 s %.1f ms, at the end %.1f ms (growth %.1f ms), largest "
                    "%.1f ms; input blocks dropped %llu\n",
                    delayAt[1], delayAt.back(), delayAt.back() - delayAt[1], delayMax,
                    static_cast<unsigned long long>(engine.droppedBlocks()));
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20, simSeconds = 60;
    int simThreads = 1;
    bool ftz = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (arg == "--sim-seconds" && i + 1 < argc) simSeconds = std::atof(argv[++i]);
        else if (arg == "--sim-threads" && i + 1 < argc) simThreads = std::atoi(argv[++i]);
        else if (arg == "--ftz") ftz = true;
        else {
            std::fprintf(stderr, "usage: engine-bench [--seconds N] [--sim-seconds N] [--sim-threads N] [--ftz]\n");
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (ftz) enableFlushToZero();
    nn::initBlas();
    std::printf("OpenBLAS core %s (%s), %u hardware threads\n", openblas_get_corename(), openblas_get_config(),
                std::thread::hardware_concurrency());

    char pattern[] = "/tmp/zv-engine-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const VoiceFiles files{dir + "/decoder.bin", dir + "/encoder.bin", dir + "/vocoder.bin"};
    {
        const auto voice = enginetest::makeVoice();
        enginetest::writeFloats(files.decoder, voice.decoder);
        enginetest::writeFloats(files.encoder, voice.encoder);
        enginetest::writeFloats(files.vocoder, voice.vocoder);
    }
    const auto style = enginetest::makeStyle();
    const auto signal = enginetest::voiceSignal(48'000, seconds);

    const long rssBefore = residentKb("VmRSS:");
    auto start = Clock::now();
    nn::ModelSet models;
    std::string error;
    if (!models.load(files.decoder, files.encoder, files.vocoder, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double readMs = msSince(start);
    start = Clock::now();
    {
        VoiceEngine engine(blob(models.decoder), blob(models.encoder), blob(models.vocoder), 48'000, 48'000);
        std::printf("model load: files read in %.1f ms, engine built in %.1f ms; resident memory %ld MB (%ld MB "
                    "before loading)\n",
                    readMs, msSince(start), residentKb("VmRSS:") / 1024, rssBefore / 1024);
    }
    std::printf("offline conversion of %.0f s at 48 kHz in 10 ms blocks (times per chunk of 160 ms):\n", seconds);
    for (int mode : {0, 2})
        for (int threads : {1, 2, 4}) runOffline(models, style, signal, mode, threads);
    std::printf("peak resident memory so far %ld MB\n", residentKb("VmHWM:") / 1024);
    models.release();

    simulate(files, style, signal, simSeconds, simThreads, ftz);
    std::printf("peak resident memory %ld MB\n", residentKb("VmHWM:") / 1024);
    std::filesystem::remove_all(dir);
    return 0;
}
