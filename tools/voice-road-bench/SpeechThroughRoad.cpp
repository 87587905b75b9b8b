/*
 * Generates a repeatable speech-like signal, sends it through a sound path, and lines up what went
 * in with what came out. In the live measurement, capture threads fill preallocated buffers while
 * a player feeds the signal; the captures are opened before the player and read after their
 * streams are destroyed. Each recording's estimated first-sample time on the steady clock turns
 * two independent sample counts into one offset, on which the latency, leak and zero-run figures
 * rest. The offline measurement needs no such clock, since input and output share one index. A
 * failed setup in either returns a default Run, recognisable by its NaN latency.
 */
#include "SpeechThroughRoad.h"

#include "AudioFormat.h"
#include "MachineStalls.h"

#include "ModelFiles.h"
#include "PulseStream.h"
#include "ThreadPriority.h"
#include "VoiceEngine.h"
#include "ZorvaneEngine.h"

#include "EventLoop.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace {
using AudioFormat::sampleRate;

// The benchmark's own streams (the microphone's feed, the recordings) run above the road and
// below the sound server, where the system allows it, so that a busy machine shows in the road
// and not in the measurement.
void keepUp(PulseStream& stream) { ThreadPriority::setRealtime(stream.threadId(), 3); }

// A capture of one source into preallocated memory, with the time of its first sample and when
// each block arrived. The server keeps up to 2 s for it while its thread is held up, so that no
// sample is lost on a busy machine (PipeWire's pulse layer may still miss a cycle of it).
class Probe {
public:
    Probe(const std::string& source, std::size_t capacity, PulseCaptureStream::Buffer buffer = kRecordingBuffer)
        : samples_(capacity), arrivals_(capacity / kBlock + 1) {
        stream_ = PulseCaptureStream::open(source, kBlock, buffer, [this](const std::int16_t* blocks,
                                                                                    std::size_t frames) {
            const double now = steadySeconds();
            const std::size_t at = count_.load(std::memory_order_relaxed);
            // Once the buffer is full n becomes 0: further audio is dropped and count_ stays at
            // the capacity, so nothing is reallocated under the callback.
            const std::size_t n = std::min(frames, samples_.size() - at);
            std::copy_n(blocks, n, samples_.data() + at);
            for (std::size_t block = 0; block < n; block += kBlock)
                arrivals_[(at + block) / kBlock] = now;
            // The block's last sample is taken as captured now, so the recording began at + frames
            // samples earlier. With 4800 samples stored and 480 arriving at 10.00 s, that gives
            // 10.00 - 5280/48000 = 9.89 s. A late callback can push this estimate later but not
            // earlier, hence the minimum below.
            const double start = now - double(at + frames) / sampleRate;  // the first sample's time
            if (at == 0 || start < start_)
                start_ = start;  // the least delayed block tells it best
            count_.store(at + n, std::memory_order_release);
        }, "bench recording");
        if (stream_) {
            stream_->start();
            keepUp(*stream_);
        }
    }
    bool ok() const { return stream_ != nullptr; }
    std::vector<std::int16_t> stop(double* start, RecordingClock* clock) {
        // The stream must go before anything is read: start_ and the vectors are plain memory that
        // the callback writes without a lock. Afterwards ok() is false.
        stream_.reset();
        *start = start_;
        const std::size_t count = count_.load();
        *clock = RecordingClock({arrivals_.begin(), arrivals_.begin() + std::ptrdiff_t(count / kBlock)}, kBlock);
        return {samples_.begin(), samples_.begin() + std::ptrdiff_t(count)};
    }

private:
    static constexpr std::size_t kBlock = 480;
    std::vector<std::int16_t> samples_;
    std::vector<double> arrivals_;
    std::atomic<std::size_t> count_{0};
    double start_ = 0;
    std::unique_ptr<PulseCaptureStream> stream_;
};

Run runOf(const Latency& latency) {
    Run run;
    run.latencyMs = latency.ms;
    run.score = latency.score;
    run.onsetMs = latency.onsetMs;
    return run;
}
}  // namespace

std::vector<std::int16_t> speechLike(double seconds) {
    std::vector<std::int16_t> out(std::size_t(seconds * sampleRate), 0);
    // The fixed seed makes every call draw the same syllables, so runs are comparable and a longer
    // signal begins with the syllables of a shorter one.
    std::uint32_t seed = 12345;
    auto uniform = [&seed] {
        seed = seed * 1664525 + 1013904223;
        // Dropping the low 8 bits, the least random ones of such a generator, leaves 24 bits, so
        // the result lies in [0, 1).
        return (seed >> 8) / double(1 << 24);
    };
    std::size_t at = sampleRate / 2;
    double phase = 0;
    for (;;) {
        const std::size_t length = std::size_t((0.08 + 0.22 * uniform()) * sampleRate);
        // A syllable that would not fit whole is left out, so the signal ends in silence and not
        // in a cut.
        if (at + length >= out.size())
            break;
        // Separate declarators are evaluated in order, so the draws stay reproducible; as
        // arguments of one call their order would be unspecified.
        const double f0 = 100 + 120 * uniform(), f1 = 100 + 120 * uniform(), loud = 3000 + 5000 * uniform();
        for (std::size_t i = 0; i < length; ++i) {
            const double x = double(i) / length;
            // Phase is accumulated and not computed from the current pitch times the time, which
            // would bend the glide and make the waveform jump.
            phase += 2 * M_PI * (f0 + (f1 - f0) * x) / sampleRate;
            double v = 0;
            for (int h = 1; h <= 10; ++h)
                v += std::sin(h * phase) / h;
            // The half sine brings each syllable up from zero and back, so its edges make no
            // clicks. The ten harmonics sum to less than 2.93, so the peak stays below 8000 * 2.93
            // / 2, about 11700, well within 16 bits.
            out[at + i] = std::int16_t(std::lround(loud * std::sin(M_PI * x) * v / 2));
        }
        at += length + std::size_t((0.06 + 0.39 * uniform()) * sampleRate);
    }
    return out;
}

int leaks(const std::vector<std::int16_t>& mic, const std::vector<std::int16_t>& out, std::ptrdiff_t offset,
          int* active) {
    constexpr std::size_t window = 4800, search = 14400;
    int found = 0;
    *active = 0;
    for (std::size_t at = 0; at + window <= mic.size(); at += window) {
        double energy = 0;
        for (std::size_t i = at; i < at + window; ++i)
            energy += double(mic[i]) * mic[i];
        // Windows with an RMS below 300 count as pauses: they could match nothing meaningful. This
        // also keeps energy above zero for the division below.
        if (std::sqrt(energy / window) < 300)
            continue;
        ++*active;
        double best = 0;
        // Both lag and samples advance by two, which quarters the work. Lags start at 0, so output
        // ahead of the microphone is not searched for.
        for (std::size_t lag = 0; lag < search; lag += 2) {
            double dot = 0, eo = 0;
            for (std::size_t i = at; i < at + window; i += 2) {
                // Converts a microphone index to an output index. With offset 960 (output begun 20
                // ms later), i = 4800 and lag = 2400 give j = 6240. It is signed because the
                // output may not have begun yet.
                const std::ptrdiff_t j = std::ptrdiff_t(i + lag) - offset;
                if (j < 0 || std::size_t(j) >= out.size())
                    continue;
                dot += double(mic[i]) * out[j];
                eo += double(out[j]) * out[j];
            }
            // energy covers every sample but dot and eo every second one, hence the half. The
            // absolute value lets a polarity-inverted copy count as well.
            if (eo > 0)
                best = std::max(best, std::abs(dot) / std::sqrt(eo * energy / 2));
        }
        found += best > 0.6;
    }
    return found;
}

Run measureSpeech(double seconds, bool passThrough, bool chatRecorder) {
    const auto signal = speechLike(seconds);
    // Two seconds beyond the signal leave room for the time before the feed starts and the silent
    // second after it.
    const std::size_t capacity = signal.size() + 2 * sampleRate;
    Probe mic("test_microphone", capacity);
    Probe virtualOut("zorvane_virtual_device.monitor", capacity, chatRecorder ? kChatRecordingBuffer : kRecordingBuffer);
    // A Probe holds an atomic and its callback keeps this, so it cannot be moved; the optional
    // builds it in place.
    std::optional<Probe> plainOut;
    if (chatRecorder)
        plainOut.emplace("test_headphones.monitor", capacity, kChatRecordingBuffer);
    // A player of the signal, at normal priority unless `keptUp`.
    const auto player = [&](const char* sink, std::atomic<std::size_t>& played, const char* name, bool keptUp) {
        auto stream = PulsePlaybackStream::open(sink, sampleRate, 1, [&](std::int16_t* out, std::size_t frames) {
            const std::size_t at = played.load(std::memory_order_relaxed);
            // Past the signal's end the player goes on with silence, so the tail still travels
            // down the road while the captures run.
            for (std::size_t i = 0; i < frames; ++i)
                out[i] = at + i < signal.size() ? signal[at + i] : 0;
            played.store(at + frames, std::memory_order_relaxed);
        }, false, kFeedBuffer, false, name);
        if (stream && keptUp)
            keepUp(*stream);
        return stream;
    };
    // Declared before the streams whose callbacks update them, so they outlive those streams on
    // the early return too.
    std::atomic<std::size_t> fed{0}, plainPlayed{0};
    auto feed = player("test_microphone_feed", fed, "bench feed", true);
    auto plain = chatRecorder ? player("test_headphones", plainPlayed, "plain player", false) : nullptr;
    if (!mic.ok() || !virtualOut.ok() || !feed || (chatRecorder && (!plainOut->ok() || !plain)))
        return {};
    // fed counts frames handed over, not heard; the extra second gives the last syllable time to
    // reach the output.
    processEventsUntil([&] { return fed.load() >= signal.size() + sampleRate; }, int(seconds * 1000) + 20000);
    feed.reset();
    plain.reset();
    double micStart = 0, outStart = 0;
    RecordingClock micClock, outClock;
    const auto micSamples = mic.stop(&micStart, &micClock);
    const auto outSamples = virtualOut.stop(&outStart, &outClock);

    // Sample i of the microphone capture is at micStart + i/sampleRate; of the output at outStart +
    // j/sampleRate, once the audio lost to each is put back.
    const RecordedLatency read = latency(micSamples, micClock, outSamples, outClock, outStart - micStart);
    Run run = runOf(read.onTimeline);
    // What follows reads the recordings as they came, by sample count.
    const Latency& byCount = read.byCount;
    run.byCountMs = byCount.ms;
    run.start = micStart;
    // Positive when the output recording began later: 0.02 s gives 960 samples. leaks() indexes
    // with it and needs it whole; the other measures take the fractional value below.
    const auto offset = std::ptrdiff_t(std::lround((outStart - micStart) * sampleRate));
    run.leakWindows = leaks(micSamples, outSamples, offset, &run.activeWindows);
    const double offsetSamples = (outStart - micStart) * sampleRate;
    // Pass-through keeps the waveform, so short windows can be matched by it; conversion changes
    // the waveform, which leaves the envelope and longer windows.
    run.windowsMs = passThrough ? waveformLagPerWindow(micSamples, outSamples, offsetSamples, byCount.ms, 0.5)
                                : latencyPerWindow(micSamples, outSamples, offsetSamples, 10);
    if (!passThrough) {
        run.seconds = finerLatency(micSamples, outSamples, offsetSamples, 10, 1);
        for (auto& [at, ms] : run.seconds)
            at += micStart;
    }
    // Onsets tell best when the voice starts (a converted voice decays more slowly than the
    // speaker), unless too few of them were matched to agree with the envelope.
    const bool onsetsAgree = !std::isnan(byCount.onsetMs) && std::abs(byCount.onsetMs - byCount.ms) < 60;
    run.speech = SpeechMask(micSamples, offsetSamples, onsetsAgree ? byCount.onsetMs : byCount.ms, outStart);
    run.zeros = zeroRunsInSpeech(run.speech, outSamples, outClock);
    run.device = outSamples;
    run.micLostMs = micClock.lostMs();
    run.deviceLostMs = outClock.lostMs();
    if (plainOut) {
        double plainStart = 0;
        RecordingClock plainClock;
        const auto plainSamples = plainOut->stop(&plainStart, &plainClock);
        // The plain path has its own delay, so its speech mask is placed by its own latency and
        // not by the road's.
        const double plainMs = latency(micSamples, plainSamples, plainStart - micStart).ms;
        const SpeechMask plainSpeech(micSamples, (plainStart - micStart) * sampleRate, plainMs, plainStart);
        run.plainZeros = zeroRunsInSpeech(plainSpeech, plainSamples, plainClock);
    }
    return run;
}

Run engineOffline(const QString& voiceDir, int threads) {
    nn::ModelSet models;
    std::string error;
    const std::string dir = voiceDir.toStdString();
    if (!models.load(dir + "/decoder.bin", dir + "/encoder.bin", dir + "/vocoder.bin", &error))
        return {};
    // models is declared before engine and so destroyed after it; keep that order, since these
    // blobs are built from its buffers.
    auto blob = [](const nn::ModelBuffer& b) { return ModelBlob{b.floats(), b.floatCount(), true}; };
    VoiceEngine engine(blob(models.decoder), blob(models.encoder), blob(models.vocoder), sampleRate, sampleRate);
    engine.setWorkerThreads(threads);
    QFile styleFile(voiceDir + "/style.txt");
    styleFile.open(QIODevice::ReadOnly);
    engine.setStyle(ZorvaneEngine::getSpeakersInfo(styleFile.readAll().toStdString()).data());
    const auto signal = speechLike(12);
    std::vector<std::int16_t> out(signal.size());
    float params[6] = {0, 0, 0, 0.1f, 2000, 0};
    for (std::size_t at = 0; at + 480 <= signal.size(); at += 480) {
        // Pulling first means a block can come out one round after it was pushed at the earliest,
        // so the result includes at least those 480 samples, 10 ms.
        engine.pull(out.data() + at, 480);
        engine.push(signal.data() + at, 480, 0, params);
    }
    return runOf(latency(signal, out, 0));
}

