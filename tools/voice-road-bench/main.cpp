// Runs the whole voice road for a given time on a private sound server and the stand-in service
// with a generated voice, and prints what it measured:
//   - microphone → virtual-device latency, converted and with the voice changer off: speech-like
//     syllables (voiced, gliding pitch, pauses between) go into the test microphone; the
//     microphone and the virtual device's monitor are captured in this process on one clock and
//     their envelopes cross-correlated; the converted latency before and after a 2 s stall of
//     the whole process, per 10 s window, and the budget it is made of; the pass-through's lag
//     to the sample in 0.5 s windows;
//   - the same latency of the engine alone, converting the speech offline block by block (what
//     chunking, the prefill, framing, resampling and the model cost before any compute time);
//   - the engine's output FIFO just before each chunk is appended (held at its hold target);
//   - engine underruns (blocks for which the engine had nothing, played as silence): in steady
//     state, and at the stall apart: the blocks the server held while the process stood still
//     and that arrive at once, then those after the process resumed;
//   - exact-zero runs of at least 2 ms on the virtual device while the microphone speaks;
//   - the virtual device's playback requests that found the output ring short (played as silence),
//     and how much more audio the device took than the capture delivered (the two clocks' drift);
//   - raw-voice leaks: 100 ms stretches of the virtual device that resemble the raw microphone;
//   - CPU use of the process, of the road's own threads (capture, engine queue, workers, playback)
//     and of the idle engine pool (voice changer off), resident memory; the scheduling granted.
//   - the machine's own stalls (see MachineStalls.h), and the exact-zero runs that one preceded.
//
//   voice-road-bench [--seconds N] [--threads N] [--cores LIST] [--load N] [--no-rt]
//     60 s split around the stall; engine threads: the default; --cores: the road's processors
//     ("0,1", "0-2"); --load: N busy processes at normal priority on them, stopped at the end;
//     --no-rt: the road does not ask for real-time scheduling.
//   voice-road-bench --restart-server   only the road through a restart of the sound server
//                                       (see ServerRestart.h)
#include "Contention.h"
#include "MachineStalls.h"
#include "PlaybackFaults.h"
#include "RoadThreads.h"
#include "ServerRestart.h"
#include "SpeechMeasures.h"

#include "MiniAudioManager.h"
#include "PulseStream.h"
#include "VoiceEngine.h"
#include "ModelFiles.h"
#include "RealtimeKit.h"
#include "ThreadPriority.h"
#include "WorkerPool.h"

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "DevService.h"
#include "Paths.h"
#include "PulseServer.h"
#include "UserDefaults.h"
#include "ZVRtvcManager.h"
#include "ZVRtvcSharedEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <numeric>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int rate = 48000;
using Clock = std::chrono::steady_clock;

// What the capture thread saw of one block.
struct BlockRecord {
    double seconds;       // when it was handed over
    bool underrun;        // the engine had nothing for it
    std::int32_t queued;  // converted samples left in the engine's FIFO after it
};

// Counts and records every block handed to the engine (into memory reserved before the run).
struct CountingConverter : BlockConverter {
    explicit CountingConverter(std::size_t capacity) : records(capacity) {}
    std::atomic<long> blocks{0}, underruns{0}, converted{0};
    std::vector<BlockRecord> records;
    std::atomic<std::size_t> recorded{0};

    std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings& settings,
                             std::int16_t* out, std::size_t capacity) override {
        const auto result = ZVRtvcManager::realTimeTranscribeData(std::span(block, frames), settings.mode,
                                                                  settings.pitchFluctuation, settings.pitchOffset);
        blocks.fetch_add(1, std::memory_order_relaxed);
        const bool underrun = result.status == ZorvaneEngine::BlockStatus::NoAudio;
        if (underrun)
            underruns.fetch_add(1, std::memory_order_relaxed);
        if (const std::size_t n = recorded.load(std::memory_order_relaxed); n < records.size()) {
            ZorvaneEngine* engine = ZVRtvcSharedEngine::current();
            records[n] = {steadySeconds(), underrun, engine ? engine->queuedOutputSamples() : 0};
            recorded.store(n + 1, std::memory_order_release);
        }
        const std::size_t count = std::min(capacity, result.audio.size());
        if (count)
            converted.fetch_add(1, std::memory_order_relaxed);
        std::copy_n(result.audio.data(), count, out);
        return count;
    }
};

// The benchmark's own streams (the microphone's feed, the recordings) run above the road and
// below the sound server, where the system allows it, so that a busy machine shows in the road
// and not in the measurement.
void keepUp(PulseStream& stream) { ThreadPriority::setRealtime(stream.threadId(), 3); }

// A capture of one source into preallocated memory, with the time of its first sample.
class Probe {
public:
    Probe(const std::string& source, std::size_t capacity) : samples_(capacity) {
        stream_ = PulseCaptureStream::open(source, 480, [this](const std::int16_t* block, std::size_t frames) {
            const double now = steadySeconds();
            const std::size_t at = count_.load(std::memory_order_relaxed);
            const std::size_t n = std::min(frames, samples_.size() - at);
            std::copy_n(block, n, samples_.data() + at);
            const double start = now - double(at + frames) / rate;  // the first sample's time
            if (at == 0 || start < start_)
                start_ = start;  // the least delayed block tells it best
            count_.store(at + n, std::memory_order_release);
        });
        if (stream_) {
            stream_->start();
            keepUp(*stream_);
        }
    }
    bool ok() const { return stream_ != nullptr; }
    std::vector<std::int16_t> stop(double* start) {
        stream_.reset();
        *start = start_;
        return {samples_.begin(), samples_.begin() + std::ptrdiff_t(count_.load())};
    }

private:
    std::vector<std::int16_t> samples_;
    std::atomic<std::size_t> count_{0};
    double start_ = 0;
    std::unique_ptr<PulseCaptureStream> stream_;
};

// Speech-like syllables: 80..300 ms of a voiced sound (harmonics of a pitch gliding between 100
// and 220 Hz, a smooth loudness contour), separated by pauses of 60..450 ms.
std::vector<std::int16_t> speechLike(double seconds) {
    std::vector<std::int16_t> out(std::size_t(seconds * rate), 0);
    std::uint32_t seed = 12345;
    auto uniform = [&seed] {
        seed = seed * 1664525 + 1013904223;
        return (seed >> 8) / double(1 << 24);
    };
    std::size_t at = rate / 2;
    double phase = 0;
    for (;;) {
        const std::size_t length = std::size_t((0.08 + 0.22 * uniform()) * rate);
        if (at + length >= out.size())
            break;
        const double f0 = 100 + 120 * uniform(), f1 = 100 + 120 * uniform(), loud = 3000 + 5000 * uniform();
        for (std::size_t i = 0; i < length; ++i) {
            const double x = double(i) / length;
            phase += 2 * M_PI * (f0 + (f1 - f0) * x) / rate;
            double v = 0;
            for (int h = 1; h <= 10; ++h)
                v += std::sin(h * phase) / h;
            out[at + i] = std::int16_t(std::lround(loud * std::sin(M_PI * x) * v / 2));
        }
        at += length + std::size_t((0.06 + 0.39 * uniform()) * rate);
    }
    return out;
}

// Counts the 100 ms stretches with microphone activity whose output resembles the raw
// microphone (normalised waveform correlation above 0.6 within 300 ms).
int leaks(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out, std::ptrdiff_t offset,
          int* active) {
    constexpr std::size_t window = 4800, search = 14400;
    int found = 0;
    *active = 0;
    for (std::size_t at = 0; at + window <= mic.size(); at += window) {
        double energy = 0;
        for (std::size_t i = at; i < at + window; ++i)
            energy += double(mic[i]) * mic[i];
        if (std::sqrt(energy / window) < 300)
            continue;
        ++*active;
        double best = 0;
        for (std::size_t lag = 0; lag < search; lag += 2) {
            double dot = 0, eo = 0;
            for (std::size_t i = at; i < at + window; i += 2) {
                const std::ptrdiff_t j = std::ptrdiff_t(i + lag) - offset;
                if (j < 0 || std::size_t(j) >= out.size())
                    continue;
                dot += double(mic[i]) * out[j];
                eo += double(out[j]) * out[j];
            }
            if (eo > 0)
                best = std::max(best, std::abs(dot) / std::sqrt(eo * energy / 2));
        }
        found += best > 0.6;
    }
    return found;
}

long residentKb(const char* key) {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// Stops the whole process for `seconds`; a shell wakes it. The shell is spawned without copying
// this process's page tables: after a fork of several hundred MB, the capture thread and the
// engine stalled on copy-on-write faults for tens of milliseconds just before the stop, and those
// underruns counted as steady state.
void stallProcess(int seconds) {
    std::string script = "sleep " + std::to_string(seconds) + "; kill -CONT " + std::to_string(getpid());
    char sh[] = "sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    pid_t shell = 0;
    if (posix_spawnp(&shell, "sh", nullptr, nullptr, argv, environ) != 0)
        return;
    QThread::msleep(100);  // the shell is running before the process stops
    kill(getpid(), SIGSTOP);
    waitpid(shell, nullptr, 0);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Frames (2.5 ms) where a syllable starts: the envelope rises to a fifth of its loud level
// (99th percentile) after at least 40 ms below it.
std::vector<int> onsets(const std::vector<double>& env) {
    std::vector<double> sorted = env;
    std::sort(sorted.begin(), sorted.end());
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

// The median delay (ms) from each onset of `a` to the first onset of `b` within 600 ms after it.
double onsetDelayMs(const std::vector<double>& a, const std::vector<double>& b, double frameMs) {
    const auto from = onsets(a), to = onsets(b);
    std::vector<double> delays;
    for (int onset : from) {
        const auto next = std::upper_bound(to.begin(), to.end(), onset);
        if (next != to.end() && (*next - onset) * frameMs < 600)
            delays.push_back((*next - onset) * frameMs);
    }
    std::sort(delays.begin(), delays.end());
    return delays.empty() ? NAN : delays[delays.size() / 2];
}

struct Run {
    double latencyMs = NAN, score = 0, onsetMs = NAN;
    int leakWindows = 0, activeWindows = 0;
    std::vector<double> windowsMs;  // latency per window: 10 s by envelope, or 0.5 s by waveform (pass-through)
    ZeroRuns zeros;                 // exact-zero runs while the microphone speaks
};

// Microphone-to-output latency of two recordings on one clock (the output's first sample
// `outDelay` seconds after the microphone's): envelope cross-correlation, which a voice that
// fades out more slowly than the speaker drags later, and the median delay of syllable onsets.
Run latency(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out, double outDelay) {
    constexpr std::size_t frame = 120;  // 2.5 ms
    constexpr double frameMs = 1000.0 * frame / rate;
    const auto a = envelope(mic, frame), b = envelope(out, frame);
    Run run;
    run.latencyMs = outDelay * 1000 + bestLag(a, b, -400, 400, &run.score) * frameMs;
    run.onsetMs = outDelay * 1000 + onsetDelayMs(a, b, frameMs);
    return run;
}

std::string listMs(const std::vector<double>& values) {
    std::string list;
    for (double v : values)
        list += " " + std::to_string(std::lround(v));
    return list;
}

// Feeds speech for `seconds` and measures the road on it; `passThrough`: the output is the
// microphone itself (the voice changer off), measured to the sample in short windows.
Run measure(double seconds, bool passThrough = false) {
    const auto signal = speechLike(seconds);
    const std::size_t capacity = signal.size() + 2 * rate;
    Probe mic("test_microphone", capacity), virtualOut("zorvane_virtual_device.monitor", capacity);
    std::atomic<std::size_t> fed{0};
    auto feed = PulsePlaybackStream::open("test_microphone_feed", rate, 1, [&](std::int16_t* out, std::size_t frames) {
        const std::size_t at = fed.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = at + i < signal.size() ? signal[at + i] : 0;
        fed.store(at + frames, std::memory_order_relaxed);
    });
    if (!mic.ok() || !virtualOut.ok() || !feed)
        return {};
    keepUp(*feed);
    waitUntil([&] { return fed.load() >= signal.size() + rate; }, int(seconds * 1000) + 20000);
    feed.reset();
    double micStart = 0, outStart = 0;
    const auto micSamples = mic.stop(&micStart);
    const auto outSamples = virtualOut.stop(&outStart);

    // Sample i of the microphone capture is at micStart + i/rate; of the output at outStart + j/rate.
    Run run = latency(micSamples, outSamples, outStart - micStart);
    const auto offset = std::ptrdiff_t(std::lround((outStart - micStart) * rate));
    run.leakWindows = leaks(micSamples, outSamples, offset, &run.activeWindows);
    const double offsetSamples = (outStart - micStart) * rate;
    run.windowsMs = passThrough ? waveformLagPerWindow(micSamples, outSamples, offsetSamples, run.latencyMs, 0.5)
                                : latencyPerWindow(micSamples, outSamples, offsetSamples, 10);
    // Onsets tell best when the voice starts (a converted voice decays more slowly than the
    // speaker), unless too few of them were matched to agree with the envelope.
    const bool onsetsAgree = !std::isnan(run.onsetMs) && std::abs(run.onsetMs - run.latencyMs) < 60;
    run.zeros = zeroRunsInSpeech(micSamples, outSamples, offsetSamples, onsetsAgree ? run.onsetMs : run.latencyMs);
    for (double& at : run.zeros.at)
        at += outStart;
    return run;
}
// The engine alone on the same speech, offline: each 10 ms block pulled, then pushed, as the
// capture thread does, with no time passing while a chunk converts.
Run engineOffline(const QString& voiceDir, int threads) {
    nn::ModelSet models;
    std::string error;
    const std::string dir = voiceDir.toStdString();
    if (!models.load(dir + "/decoder.bin", dir + "/encoder.bin", dir + "/vocoder.bin", &error))
        return {};
    auto blob = [](const nn::ModelBuffer& b) { return ModelBlob{b.floats(), b.floatCount(), true}; };
    VoiceEngine engine(blob(models.decoder), blob(models.encoder), blob(models.vocoder), rate, rate);
    engine.setWorkerThreads(threads);
    QFile styleFile(voiceDir + "/style.txt");
    styleFile.open(QIODevice::ReadOnly);
    engine.setStyle(ZorvaneEngine::getSpeakersInfo(styleFile.readAll().toStdString()).data());
    const auto signal = speechLike(12);
    std::vector<std::int16_t> out(signal.size());
    float params[6] = {0, 0, 0, 0.1f, 2000, 0};
    for (std::size_t at = 0; at + 480 <= signal.size(); at += 480) {
        engine.pull(out.data() + at, 480);
        engine.push(signal.data() + at, 480, 0, params);
    }
    return latency(signal, out, 0);
}

// The converted samples waiting in the FIFO just before each chunk is appended: the lowest level
// of each stretch of 16 blocks (one chunk) in records [from, to), in ms.
std::vector<double> fifoBeforeAppends(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to) {
    std::vector<double> levels;
    for (std::size_t at = from; at + 16 <= to; at += 16) {
        std::int32_t lowest = INT32_MAX;
        for (std::size_t i = at; i < at + 16; ++i)
            lowest = std::min(lowest, records[i].queued);
        levels.push_back(lowest * 1000.0 / rate);
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

// The virtual device's playback and the capture blocks converted so far, at one moment.
struct PlaybackMark {
    MiniAudioManager::PlaybackCount played;
    long blocks = 0;

    PlaybackMark operator-(const PlaybackMark& o) const {
        return {{played.frames - o.played.frames, played.shortRequests - o.played.shortRequests,
                 played.concealedFrames - o.played.concealedFrames, played.serverUnderflows - o.played.serverUnderflows},
                blocks - o.blocks};
    }
    PlaybackMark operator+(const PlaybackMark& o) const {
        return {{played.frames + o.played.frames, played.shortRequests + o.played.shortRequests,
                 played.concealedFrames + o.played.concealedFrames, played.serverUnderflows + o.played.serverUnderflows},
                blocks + o.blocks};
    }
};

// Underruns around the stall: the blocks the server held while the process stood still arrive
// back to back once it resumes; then the capture waits on the server again.
struct StallUnderruns {
    std::size_t resumed = 0, held = 0;  // first block after the stall, blocks that arrived at once
    int whileStopped = 0, afterResuming = 0, lastAfter = -1;  // lastAfter: blocks after the held ones
};

StallUnderruns stallUnderruns(const std::vector<BlockRecord>& records, std::size_t count, double settleSeconds) {
    StallUnderruns s;
    for (std::size_t i = 1; i < count && s.resumed == 0; ++i)
        if (records[i].seconds - records[i - 1].seconds > 1.0)
            s.resumed = i;
    if (s.resumed == 0)
        return s;
    std::size_t i = s.resumed;
    for (; i < count && (i == s.resumed || records[i].seconds - records[i - 1].seconds < 0.002); ++i, ++s.held)
        s.whileStopped += records[i].underrun;
    for (const std::size_t end = i; i < count && records[i].seconds - records[end].seconds < settleSeconds; ++i)
        if (records[i].underrun) {
            ++s.afterResuming;
            s.lastAfter = int(i - end);
        }
    return s;
}

// Runs of consecutive blocks the engine had nothing for, in records [from, to): how many, and the
// longest (in blocks).
std::pair<int, int> underrunRuns(const std::vector<BlockRecord>& records, std::size_t from, std::size_t to) {
    int runs = 0, longest = 0, length = 0;
    for (std::size_t i = from; i < to; ++i) {
        length = records[i].underrun ? length + 1 : 0;
        runs += length == 1;
        longest = std::max(longest, length);
    }
    return {runs, longest};
}

double median(const std::vector<double>& sorted) { return sorted.empty() ? NAN : sorted[sorted.size() / 2]; }
}  // namespace

struct Options {
    double seconds = 60;
    int threads = 0;          // 0: the engine's default
    std::vector<int> cores;   // empty: the processors the benchmark was started on
    int load = 0;             // busy processes on the road's processors
    bool realtime = true;     // the road asks for real-time scheduling
    bool restartServer = false;
};

std::optional<Options> parseOptions(const QStringList& args) {
    Options o;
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
        else if (arg == "--no-rt")
            o.realtime = false;
        else if (arg == "--restart-server")
            o.restartServer = true;
        else
            return std::nullopt;
    }
    return o;
}

// CPU seconds of the road's threads, by role, between two moments.
std::vector<std::pair<std::string, double>> cpuBetween(const std::vector<std::pair<std::string, double>>& from,
                                                       const std::vector<std::pair<std::string, double>>& to) {
    auto spent = to;
    for (auto& [role, seconds] : spent)
        for (const auto& [earlier, before] : from)
            if (earlier == role)
                seconds -= before;
    return spent;
}

// "38.0 % of one core (capture 10.2, engine queue 13.2, ...)".
std::string cpuShares(const std::vector<std::pair<std::string, double>>& byRole, double wall) {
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
    return text + (" (" + parts + ")");
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto options = parseOptions(app.arguments());
    if (!options)
        return std::fprintf(stderr, "usage: voice-road-bench [--seconds N] [--threads N] [--cores LIST] [--load N] "
                                    "[--no-rt]\n"),
               2;
    const double seconds = options->seconds;
    const int threads = options->threads;

    QTemporaryDir dir;
    const QString voiceDir = dir.path() + "/voice";
    QDir().mkpath(voiceDir);
    if (QProcess::execute(ZV_MAKE_TEST_VOICE, {"--out", voiceDir}) != 0)
        return std::fprintf(stderr, "cannot generate the test voice\n"), 1;
    PulseServer pulse;
    if (!pulse.isRunning())
        return std::fprintf(stderr, "cannot start the sound server\n"), 1;
    DevService service({"--voice-dir", voiceDir});
    if (!service.isRunning())
        return std::fprintf(stderr, "cannot start the stand-in service\n"), 1;
    Paths::setTestRoot(dir.path() + "/home");
    UserDefaults::setStandardPath(dir.path() + "/defaults.json");
    const std::vector<int> machineCpus = allowedCpus();
    // The road on the processors asked for; the sound server and the service stay where they are.
    if (!options->cores.empty() && !holdToCpus(options->cores))
        return std::fprintf(stderr, "cannot hold the road to those processors\n"), 1;
    if (options->realtime)
        ThreadPriority::enable(RealtimeKit::broker());

    auto& sdk = ZVRtvcManager::shared();
    ZVRtvcSharedEngine::get().setEngineThreads(threads);
    sdk.setEnvironment(false);
    auto& devices = AudioDeviceManager::shared();
    CountingConverter converter(std::size_t((seconds + 30) * 120));
    MiniAudioManager::sharedManager().setBlockConverter(&converter);
    devices.addDeviceObservers();
    devices.useSystemDefaultInputDevice();
    devices.useSystemDefaultOutputDevice();
    devices.setupAudioDevices();

    bool signedIn = false, switched = false;
    sdk.login(service.control("signin").toObject().value("sdkraToken").toString(), [&] { signedIn = true; },
              [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    if (!waitUntil([&] { return signedIn; }, 20000))
        return 1;
    struct Voice28 : VoiceModel {
        std::optional<qint64> voiceId() const override { return 28; }
    };
    AudioManager::shared().changeSpeaker(std::make_shared<Voice28>(), [&] { switched = true; });
    if (!waitUntil([&] { return switched; }, 180000))
        return std::fprintf(stderr, "the voice was not applied\n"), 1;
    devices.isOpenMicrophoneDidSet();
    devices.audioManager->starAuricularReturn();
    waitUntil([] { return MiniAudioManager::sharedManager().captureState() == MiniAudioManager::Running; }, 10000);
    waitUntil([] { return false; }, 1000);
    if (options->restartServer)
        return measureServerRestart(pulse, speechLike(20), leaks);

    auto& audio = MiniAudioManager::sharedManager();
    std::optional<BusyLoad> busy;
    if (options->load > 0)
        busy.emplace(options->load);
    const auto streams = audio.streamThreads();
    const auto road = roadThreads(streams.capture, {streams.monitor, streams.virtualDevice});
    waitUntil([] { return false; }, 1000);

    converter.blocks = 0;
    converter.underruns = 0;
    converter.recorded = 0;
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    const PlaybackMark start = {audio.virtualPlayback(), converter.blocks};
    const auto roadCpu0 = cpuByRole(road);
    MachineStalls machine(machineCpus);
    PlaybackFaults playbackFaults(audio);
    const Run before = measure(seconds / 2);
    const auto roadCpuBefore = cpuByRole(road);
    const double wallBefore = std::chrono::duration<double>(Clock::now() - wall0).count();
    const PlaybackMark beforeEnd = {audio.virtualPlayback(), converter.blocks};
    const std::size_t blocksBefore = converter.recorded;
    const double stopping = steadySeconds();
    stallProcess(2);
    const double resumed = steadySeconds();
    constexpr double settle = 3;  // seconds after the stall left out of the latency figures
    waitUntil([] { return false; }, int(settle * 1000));
    const std::size_t blocksSettled = converter.recorded;
    const PlaybackMark settled = {audio.virtualPlayback(), converter.blocks};
    const auto roadCpuSettled = cpuByRole(road);
    const auto wallSettled = Clock::now();
    const Run after = measure(seconds / 2);
    auto roadCpu = cpuBetween(roadCpuSettled, cpuByRole(road));
    for (auto& [role, spent] : roadCpu)
        for (const auto& [earlier, first] : cpuBetween(roadCpu0, roadCpuBefore))
            spent += earlier == role ? first : 0;
    const double roadWall = wallBefore + std::chrono::duration<double>(Clock::now() - wallSettled).count();
    const PlaybackMark end = {audio.virtualPlayback(), converter.blocks};
    const PlaybackMark steady = (beforeEnd - start) + (end - settled);
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = cpuSeconds() - cpu0;
    const std::size_t recorded = converter.recorded.load();
    const auto stall = stallUnderruns(converter.records, recorded, settle);
    const long blocks = converter.blocks, underruns = converter.underruns - stall.whileStopped - stall.afterResuming;
    auto fifo = fifoBeforeAppends(converter.records, 0, blocksBefore);
    const auto fifoAfter = fifoBeforeAppends(converter.records, blocksSettled, recorded);

    // The same road with the voice changer off, for comparison; the engine pool idles meanwhile.
    devices.isChangeOfVoice = false;
    devices.isChangeOfVoiceDidSet();
    waitUntil([] { return false; }, 1000);
    const double pool0 = poolCpuSeconds();
    const auto roadCpuIdle0 = cpuByRole(road);
    const auto idle0 = Clock::now();
    const auto bypassStart = audio.virtualPlayback();
    const double bypassSeconds = std::min(seconds, 60.0);
    const Run bypass = measure(bypassSeconds, true);
    const auto bypassShort = audio.virtualPlayback().shortRequests - bypassStart.shortRequests;
    const auto bypassUnderflows = audio.virtualPlayback().serverUnderflows - bypassStart.serverUnderflows;
    const double idleWall = std::chrono::duration<double>(Clock::now() - idle0).count();
    const double poolIdle = poolCpuSeconds() - pool0;
    const auto roadCpuIdle = cpuBetween(roadCpuIdle0, cpuByRole(road));
    const std::string scheduling = schedulingSummary(road);
    auto stalls = machine.stop();
    std::erase_if(stalls, [&](const MachineStalls::Stall& s) { return s.start >= stopping && s.start <= resumed; });
    const auto faultTimes = playbackFaults.stop();
    std::vector<double> engineUnderruns;
    for (std::size_t i = 0; i < recorded; ++i)
        if (converter.records[i].underrun)
            engineUnderruns.push_back(converter.records[i].seconds);
    busy.reset();
    const long rss = residentKb("VmRSS:"), rssPeak = residentKb("VmHWM:");

    const Run offline = engineOffline(voiceDir, threads);
    // What the design costs: a chunk, the prefill, the block pulled before it is pushed, the
    // 25 ms frame window reaching 2.5 ms past its 10 ms hop, the resamplers' filters (48 -> 16 kHz
    // and 24 -> 48 kHz at quality 8: 4 + 2.7 ms).
    constexpr double chunkMs = 160, prefillMs = 20, blockMs = 10, framingMs = 2.5, resamplingMs = 6.7;
    constexpr double designMs = chunkMs + prefillMs + blockMs + framingMs + resamplingMs;

    double load[3] = {};
    getloadavg(load, 3);
    std::string cores = "as started";
    for (std::size_t i = 0; i < options->cores.size(); ++i)
        cores = (i ? cores + "," : std::string()) + std::to_string(options->cores[i]);
    std::printf("voice road, %.0f s of speech-like syllables through a generated voice; engine threads %s; "
                "processors %s (%d available to the road); %d busy processes beside it; real time %s (load "
                "average %.1f)\n",
                seconds, threads > 0 ? std::to_string(threads).c_str() : "default", cores.c_str(),
                nn::WorkerPool::availableCpus(), options->load, options->realtime ? "asked for" : "not asked for",
                load[0]);
    std::printf("  latency mic -> virtual device by envelope lag / by syllable onsets:\n");
    std::printf("    converted: %.1f / %.1f ms before a 2 s stall, %.1f / %.1f ms after it (envelope correlation "
                "%.2f / %.2f)\n",
                before.latencyMs, before.onsetMs, after.latencyMs, after.onsetMs, before.score, after.score);
    std::printf("    voice changer off: %.1f / %.1f ms (correlation %.2f): capture block, output ring, sound server\n",
                bypass.latencyMs, bypass.onsetMs, bypass.score);
    const double engineMs = before.latencyMs - bypass.latencyMs;
    std::printf("    converted - bypassed: %.1f / %.1f ms before the stall, %.1f / %.1f ms after it\n", engineMs,
                before.onsetMs - bypass.onsetMs, after.latencyMs - bypass.latencyMs, after.onsetMs - bypass.onsetMs);
    std::printf("  budget of the engine: design %.1f ms = chunk %.0f + prefill %.0f + block %.0f (pulled before it "
                "is pushed) + framing %.1f + resampling %.1f\n",
                designMs, chunkMs, prefillMs, blockMs, framingMs, resamplingMs);
    std::printf("    offline, no time to compute: %.1f / %.1f ms (correlation %.2f): the voice's own shape adds "
                "%.1f / %.1f to the design\n",
                offline.latencyMs, offline.onsetMs, offline.score, offline.latencyMs - designMs,
                offline.onsetMs - designMs);
    std::printf("    live: FIFO just before a chunk %.1f ms median, %.1f lowest (held at its target, the prefill at "
                "design); compute and "
                "what the FIFO held beyond the design: %.1f / %.1f ms (converted - bypassed - offline)\n",
                median(fifo), fifo.empty() ? NAN : fifo.front(), engineMs - offline.latencyMs,
                before.onsetMs - bypass.onsetMs - offline.onsetMs);
    std::printf("  FIFO just before a chunk after the stall: %.1f ms median, %.1f lowest\n", median(fifoAfter),
                fifoAfter.empty() ? NAN : fifoAfter.front());
    const auto [runsBefore, longestBefore] = underrunRuns(converter.records, 0, blocksBefore);
    const auto [runsAfter, longestAfter] = underrunRuns(converter.records, blocksSettled, recorded);
    std::printf("  engine underruns: %ld of %ld blocks (%.2f %%) in steady state, in %d runs, the longest %d blocks\n",
                underruns, blocks, blocks ? 100.0 * underruns / blocks : 0.0, runsBefore + runsAfter,
                std::max(longestBefore, longestAfter));
    std::printf("  at the stall: %zu blocks held by the server arrived at once, %d found the engine empty; after "
                "resuming: %d underruns in %.0f s",
                stall.held, stall.whileStopped, stall.afterResuming, settle);
    if (stall.lastAfter >= 0)
        std::printf(", the last %d blocks after the held ones", stall.lastAfter);
    std::printf("\n");
    std::printf("  virtual device in steady state: %llu playback requests found the output ring short, %.1f ms "
                "concealed (with the voice changer off: %llu short); the server found the stream empty %llu "
                "times (voice changer off: %llu); it took %+.3f %% of what the capture "
                "delivered (the clocks' drift: the ring sheds a surplus, a shortfall is concealed)\n",
                static_cast<unsigned long long>(steady.played.shortRequests),
                steady.played.concealedFrames * 1000.0 / rate, static_cast<unsigned long long>(bypassShort),
                static_cast<unsigned long long>(steady.played.serverUnderflows),
                static_cast<unsigned long long>(bypassUnderflows),
                steady.blocks ? 100.0 * (double(steady.played.frames) / (double(steady.blocks) * AudioFormat::blockFrames) - 1) : 0.0);
    std::printf("  raw-voice leaks: %d of %d active 100 ms stretches\n", before.leakWindows + after.leakWindows,
                before.activeWindows + after.activeWindows);
    std::printf("  CPU: %.1f %% of one core over %.1f s; idle engine pool: %.1f ms of CPU over %.1f s\n",
                100 * cpu / wall, wall, poolIdle * 1e3, idleWall);
    std::printf("  resident memory: %ld kB at the end of the road, %ld kB peak\n", rss, rssPeak);

    // The figures the road is judged by, each on a line of its own.
    ZeroRuns zeros{before.zeros.count + after.zeros.count, before.zeros.ms + after.zeros.ms,
                   before.zeros.speechMs + after.zeros.speechMs, before.zeros.at};
    zeros.at.insert(zeros.at.end(), after.zeros.at.begin(), after.zeros.at.end());
    std::vector<double> windows = before.windowsMs;
    windows.insert(windows.end(), after.windowsMs.begin(), after.windowsMs.end());
    const Spread perWindow = spreadOf(windows), passThrough = spreadOf(bypass.windowsMs);
    std::printf("figures:\n");
    std::printf("  scheduling granted: %s\n", scheduling.c_str());
    std::printf("  engine underruns / exact-zero runs (>= 2 ms) in speech, converted: %ld of %ld blocks / %d runs, "
                "%.0f ms = %.2f %% of %.1f s of speech\n",
                underruns, blocks, zeros.count, zeros.ms, zeros.speechMs > 0 ? 100 * zeros.ms / zeros.speechMs : 0.0,
                zeros.speechMs / 1000);
    std::printf("  converted latency per 10 s window (envelope): min %.1f / median %.1f / max %.1f ms over %zu "
                "windows, the farthest %.1f ms from the median; overall %.1f before the stall, %.1f after it\n",
                perWindow.min, perWindow.median, perWindow.max, windows.size(), perWindow.fromMedian, before.latencyMs,
                after.latencyMs);
    std::printf("    windows before the stall:%s; after it:%s\n", listMs(before.windowsMs).c_str(),
                listMs(after.windowsMs).c_str());
    std::printf("  converted - bypass (envelope / onsets): %.1f / %.1f ms before the stall, %.1f / %.1f ms after it; "
                "window median - bypass %.1f ms\n",
                engineMs, before.onsetMs - bypass.onsetMs, after.latencyMs - bypass.latencyMs,
                after.onsetMs - bypass.onsetMs, perWindow.median - bypass.latencyMs);
    std::printf("  CPU of the road's threads: %s over %.0f s of the converted road\n",
                cpuShares(roadCpu, roadWall).c_str(), roadWall);
    std::printf("  pass-through (voice changer off), %.0f s in 0.5 s windows: lag min %.2f / median %.2f / max %.2f ms, "
                "spread %.2f ms over %zu windows; exact-zero runs in speech %d (%.0f ms); playback requests found "
                "short %llu; road threads %s\n",
                bypassSeconds, passThrough.min, passThrough.median, passThrough.max, passThrough.max - passThrough.min,
                bypass.windowsMs.size(), bypass.zeros.count, bypass.zeros.ms,
                static_cast<unsigned long long>(bypassShort), cpuShares(roadCpuIdle, idleWall).c_str());

    // A gap on the device follows what made it within a chunk's path through the FIFO, the ring and
    // the server, or comes a little before the server's report of an empty stream.
    constexpr double causeBefore = 0.15, causeAfter = 0.02, gapStallMs = 10;
    std::vector<double> longStalls;
    for (const auto& s : stalls)
        if (s.ms >= gapStallMs)
            longStalls.push_back(s.start + s.ms / 1e3);
    const double longestStall = std::accumulate(stalls.begin(), stalls.end(), 0.0,
                                                [](double m, const auto& s) { return std::max(m, s.ms); });
    std::printf("  machine stalls: a real-time probe thread on each of the machine's %zu processors%s woke late by "
                "%.0f ms or more %zu times, by %.0f ms or more %zu, at most %.1f ms (the host or the kernel holding "
                "a processor: every thread on it stood still)\n",
                machineCpus.size(), machine.realtime() ? "" : " (not granted real time)", MachineStalls::kStallMs,
                stalls.size(), gapStallMs, longStalls.size(), longestStall);
    auto causes = [&](const std::vector<double>& runs) {
        const std::vector<double>* kinds[] = {&engineUnderruns, &faultTimes.ringShort, &faultTimes.serverEmpty,
                                              &longStalls};
        int near[4] = {}, none = 0;
        for (double t : runs) {
            bool any = false;
            for (int k = 0; k < 4; ++k) {
                const bool found = std::any_of(kinds[k]->begin(), kinds[k]->end(), [t](double c) {
                    return c >= t - causeBefore && c <= t + causeAfter;
                });
                near[k] += found;
                any = any || found;
            }
            none += !any;
        }
        char line[256];
        std::snprintf(line, sizeof line, "%zu: engine underrun %d, ring short %d, stream empty in the server %d, "
                      "a stall of %.0f ms or more %d, none of these %d", runs.size(), near[0], near[1], near[2],
                      gapStallMs, near[3], none);
        return std::string(line);
    };
    std::printf("  what came %.0f ms or less before each exact-zero run (or %.0f ms after): converted %s; voice "
                "changer off %s\n",
                causeBefore * 1e3, causeAfter * 1e3, causes(zeros.at).c_str(), causes(bypass.zeros.at).c_str());
    audio.uninitCapture();
    audio.uninitAuricularReturn();
    audio.uninitZorvaneAudio();
    return 0;
}
