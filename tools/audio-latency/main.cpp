// Measures the audio road's own latency: from the microphone source to the virtual device's
// monitor, with the voice changer off (the pass-through path), on a private sound server.
// Noise bursts are played into the test microphone; the microphone and the virtual device's
// monitor are recorded with time stamps from the server's timing data; cross-correlation finds
// each burst's delay.

#include "MiniAudioManager.h"
#include "PulseContext.h"
#include "PulseServer.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int rate = 48000;

// A record stream that estimates when its first sample was captured (monotonic µs): at every
// read, now − the stream's latency − the duration already recorded; the estimates are averaged.
struct TimedRecording {
    PulseContext* context = nullptr;
    pa_stream* stream = nullptr;
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    double estimateSum = 0;
    int estimates = 0;

    double firstSampleUs() const { return estimates ? estimateSum / estimates : -1; }

    void read() {
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            std::lock_guard lock(mutex);
            pa_usec_t latency = 0;
            int negative = 0;
            if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
                estimateSum += double(pa_rtclock_now()) - (negative ? -double(latency) : double(latency)) -
                               double(samples.size()) * 1e6 / rate;
                ++estimates;
            }
            if (estimates > 0) {
                const auto* s = static_cast<const std::int16_t*>(data);
                const std::size_t n = bytes / 2;
                if (s)
                    samples.insert(samples.end(), s, s + n);
                else
                    samples.insert(samples.end(), n, 0);
            }
            pa_stream_drop(stream);
        }
    }

    bool open(PulseContext& c, const char* source) {
        context = &c;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
        stream = pa_stream_new(c.context(), "latency probe", &spec, nullptr);
        pa_stream_set_read_callback(
            stream, [](pa_stream*, size_t, void* self) { static_cast<TimedRecording*>(self)->read(); }, this);
        pa_stream_set_state_callback(
            stream, [](pa_stream*, void* c) { PulseContext::wake(c); }, &c);
        const pa_buffer_attr attr{std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), 960};
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_record(stream, source, &attr, flags) < 0)
            return false;
        while (pa_stream_get_state(stream) == PA_STREAM_CREATING)
            pa_threaded_mainloop_wait(c.loop());
        return pa_stream_get_state(stream) == PA_STREAM_READY;
    }
};

std::vector<std::int16_t> noiseBursts(int count, double burstSeconds, double periodSeconds) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 6000);
    std::vector<std::int16_t> out(std::size_t(count * periodSeconds * rate), 0);
    for (int b = 0; b < count; ++b)
        for (std::size_t i = 0; i < std::size_t(burstSeconds * rate); ++i)
            out[std::size_t(b * periodSeconds * rate) + i] =
                static_cast<std::int16_t>(std::clamp(noise(random), -32000.0, 32000.0));
    return out;
}

// The lag (in samples, within ±maxLag) at which y best matches the segment of x starting at `start`.
std::optional<long> bestLag(const std::vector<std::int16_t>& x, const std::vector<std::int16_t>& y, long start, long length,
             long offset, long maxLag) {
    double best = 0;
    std::optional<long> bestLag;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        const long yStart = start + offset + lag;
        if (yStart < 0 || yStart + length > long(y.size()))
            continue;
        double sum = 0;
        for (long i = 0; i < length; ++i)
            sum += double(x[std::size_t(start + i)]) * y[std::size_t(yStart + i)];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A source to measure in place of the virtual device's monitor; "test_microphone" checks the
    // method itself (it should read 0 ms).
    const std::string probe = argc > 1 ? argv[1] : "zorvane_virtual_device.monitor";
    PulseServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "the private sound server did not start\n");
        return 1;
    }
    auto& road = MiniAudioManager::sharedManager();
    road.changeVoiceStatus(false);
    road.setCaptureDeviceName(QStringLiteral("Test Microphone"));
    road.setZorvaneAudio();
    road.starCapture();

    PulseContext context;
    if (!context.connect())
        return 1;
    TimedRecording input, output;
    {
        PulseContext::Lock lock(context);
        if (!input.open(context, "test_microphone") || !output.open(context, probe.c_str()))
            return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const int bursts = 10;
    const double period = 0.6;
    server.play(QStringLiteral("test_microphone_feed"), noiseBursts(bursts, 0.1, period));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<std::int16_t> x, y;
    double tx, ty;
    {
        PulseContext::Lock lock(context);
        std::scoped_lock both(input.mutex, output.mutex);
        x = input.samples;
        y = output.samples;
        tx = input.firstSampleUs();
        ty = output.firstSampleUs();
        pa_stream_disconnect(input.stream);
        pa_stream_disconnect(output.stream);
        pa_stream_unref(input.stream);
        pa_stream_unref(output.stream);
    }
    road.uninitCapture();
    road.uninitZorvaneAudio();

    // Sample k of y was captured (ty - tx) µs after sample k of x.
    const long offset = std::lround((tx - ty) / 1e6 * rate);
    std::vector<double> delaysMs;
    const long length = rate / 10;
    for (long i = 0; i + length < long(x.size());) {
        if (std::abs(int(x[std::size_t(i)])) < 2000) {
            ++i;
            continue;
        }
        if (const auto lag = bestLag(x, y, i, length, offset, rate / 5))
            delaysMs.push_back(double(*lag) * 1000.0 / rate);
        i += long(period * rate) - rate / 20;
    }
    if (delaysMs.empty()) {
        std::fprintf(stderr, "no burst found (recorded %zu and %zu samples)\n", x.size(), y.size());
        return 1;
    }
    std::printf("per burst (ms):");
    for (double d : delaysMs)
        std::printf(" %.1f", d);
    std::printf("\n");
    std::sort(delaysMs.begin(), delaysMs.end());
    std::printf("latency, test_microphone -> %s (voice changer off), %zu bursts:\n", probe.c_str(),
                delaysMs.size());
    std::printf("  min %.1f ms  median %.1f ms  max %.1f ms\n", delaysMs.front(), delaysMs[delaysMs.size() / 2],
                delaysMs.back());
    return 0;
}
