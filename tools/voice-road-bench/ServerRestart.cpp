/*
 * Times how the road recovers when the sound server goes away under it. measureServerRestart()
 * feeds speech to the test microphone, stops the server, starts it again on a second thread while
 * the event loop keeps running, and then records the microphone and the virtual device side by
 * side. The stream callbacks note times on the steady clock, and the results are differences
 * between those times. Streams opened before the stop are not reused: the feed is opened again and
 * the recordings are made only after the restart.
 */
#include "ServerRestart.h"

#include "AudioFormat.h"
#include "MachineStalls.h"
#include "MiniAudioManager.h"
#include "PulseStream.h"
#include "SpeechThroughRoad.h"

#include "AudioDeviceManager.h"
#include "EventLoop.h"
#include "PulseServer.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {
using AudioFormat::sampleRate;
constexpr double afterSeconds = 10;  // how long the road is recorded once the server is back

// Root mean square against a fixed level. With no frames the quotient is NaN, which compares
// false, so an empty block does not speak.
bool speaks(const std::int16_t* block, std::size_t frames) {
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i)
        sum += double(block[i]) * block[i];
    return std::sqrt(sum / double(frames)) > 300;
}

// One source recorded into memory reserved beforehand, with the time of its first sample and the
// time the first 10 ms with the level of speech arrived.
struct Recording {
    // Two seconds more than the recorded span, so the callback need not allocate: 12 s, or 576000
    // samples at 48 kHz.
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(std::size_t((afterSeconds + 2) * sampleRate));
    std::atomic<std::size_t> count{0};
    double start = 0, voiceAt = NAN;
    // Declared last so that it is destroyed first, while the members its callback writes to still
    // exist.
    std::unique_ptr<PulseCaptureStream> stream;

    explicit Recording(const std::string& source) {
        stream = PulseCaptureStream::open(source, sampleRate / 100, kRecordingBuffer, [this](const std::int16_t* block,
                                                                                       std::size_t frames) {
            const double arrived = steadySeconds();
            const std::size_t at = count.load(std::memory_order_relaxed);
            // Once the memory is full n is 0 and further blocks are dropped; count then stands
            // still.
            const std::size_t n = std::min(frames, samples.size() - at);
            std::copy_n(block, n, samples.data() + at);
            // Arrival less the duration of everything up to the block's end. With 480 samples
            // stored, a block of 480 arriving at 5.030 s puts the first sample at 5.030 - 0.020 =
            // 5.010 s.
            const double first = arrived - double(at + frames) / sampleRate;
            if (at == 0 || first < start)
                start = first;  // the least delayed block tells it best
            if (std::isnan(voiceAt) && speaks(block, frames))
                voiceAt = arrived;
            count.store(at + n, std::memory_order_release);
        }, "bench recording");
        if (stream)
            stream->start();
    }
    std::vector<std::int16_t> stop() {
        // The stream is closed before the samples are copied and before the caller reads start and
        // voiceAt, which are plain doubles written by the callback.
        stream.reset();
        return {samples.begin(), samples.begin() + std::ptrdiff_t(count.load())};
    }
};

// Plays the speech into the test microphone, going on from `position`; `spoke` is when it first
// handed the server speech.
std::unique_ptr<PulsePlaybackStream> speak(const std::vector<std::int16_t>& speech, std::atomic<std::size_t>& position,
                                           std::atomic<double>& spoke) {
    return PulsePlaybackStream::open("test_microphone_feed", sampleRate, 1, [&](std::int16_t* out, std::size_t frames) {
        // position counts on without wrapping, and the remainder loops the speech. The speech must
        // not be empty, since its size is the divisor.
        const std::size_t at = position.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < frames; ++i)
            out[i] = speech[(at + i) % speech.size()];
        position.store(at + frames, std::memory_order_relaxed);
        if (std::isnan(spoke.load(std::memory_order_relaxed)) && speaks(out, frames))
            spoke.store(steadySeconds(), std::memory_order_relaxed);
    }, false, kFeedBuffer, false, "bench feed");
}
}  // namespace

int measureServerRestart(PulseServer& pulse, const std::vector<std::int16_t>& speech, const LeakCount& leaks) {
    double reconnected = NAN;
    // Context object of the connection: its end on return disconnects the lambda, which refers to
    // a local variable.
    QObject receiver;
    QObject::connect(AudioDeviceManager::shared().audioSystem, &AudioDevices::serverReconnected, &receiver,
                     [&] { reconnected = steadySeconds(); });
    std::atomic<std::size_t> position{0};
    std::atomic<double> spoke{NAN};
    auto feed = speak(speech, position, spoke);
    processEventsUntil([] { return false; }, 3000);  // the road converts speech

    pulse.stop();
    const double stopped = steadySeconds();
    feed.reset();
    // Started on another thread, so that the main loop runs on as the application's would.
    std::atomic<double> back{NAN};
    bool started = false;
    std::thread start([&] {
        // Written before back is set and read only after join(), so a plain bool is enough.
        started = pulse.start();
        back = steadySeconds();
    });
    processEventsUntil([&] { return !std::isnan(back.load()); }, 60000);
    start.join();
    // Cleared while no feed exists, so that the new feed notes its own first speech and not the
    // one before the stop.
    spoke = NAN;
    feed = speak(speech, position, spoke);
    Recording mic("test_microphone"), out("zorvane_virtual_device.monitor");
    // Has to be read before stop(), which empties the stream pointers.
    const bool recording = feed && mic.stream && out.stream;
    processEventsUntil([] { return false; }, int(afterSeconds * 1000));
    const auto micSamples = mic.stop(), outSamples = out.stop();
    feed.reset();
    // The capture ends before the caller's converter goes.
    auto& road = MiniAudioManager::sharedManager();
    road.uninitCapture();
    road.uninitAuricularReturn();
    road.uninitZorvaneAudio();
    if (!started || !recording)
        return std::fprintf(stderr, "the sound server did not start again, or its devices could not be recorded\n"), 1;

    const double voice = out.voiceAt - back;
    int active = 0;
    // The offset turns the gap between the two first samples into samples: an output starting
    // 0.020 s after the microphone gives 960 at 48 kHz.
    const int leaked = leaks(micSamples, outSamples, std::lround((out.start - mic.start) * sampleRate), &active);
    std::printf("sound server (%s) stopped while speech played and started again: back after %.1f s\n",
                qPrintable(qEnvironmentVariable("ZV_SOUND_SERVER", "pulseaudio")), back - stopped);
    std::printf("  the road connected again %.2f s after the server was back; converted voice on the virtual device "
                "%.2f s after it (speech went into the microphone %.2f s after it)\n",
                reconnected - back, voice, spoke - back);
    if (std::isnan(voice))
        std::printf("  (no converted voice within %.0f s)\n", afterSeconds);
    std::printf("  raw-voice leaks after the server came back: %d of %d active 100 ms stretches\n", leaked, active);
    return 0;
}
