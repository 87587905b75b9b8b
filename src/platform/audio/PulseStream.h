#pragma once
// Record and playback streams of 16-bit samples, each on a connection (and thread) of its own.
// Buffer sizes are always set explicitly and the server adjusts its latency to them.

#include "PulseContext.h"
#include "PulseLoopThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PulseStream {
public:
    virtual ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Uncorks (starts) the stream and waits for the server's answer.
    bool start();
    // Corks or uncorks the stream without waiting for the server's answer: a corked stream asks
    // for nothing and its callbacks stop.
    void setCorked(bool corked);
    // True while the server keeps the stream (false once its device went away). No round trip.
    bool isAlive();
    // The thread the stream's callbacks run on (0 when its loop does not answer).
    pid_t threadId() { return pulseLoopThreadId(context_.loop()); }

protected:
    PulseStream() = default;
    // Disconnects and releases the stream; after it no callback runs. Derived destructors call it first.
    void close();
    // Creates `stream_` named `name` (also the name of its node on PipeWire, where the server
    // logs a stream's missed cycles by it). On PipeWire a `heldCycleFrames` other than 0 holds the
    // graph the stream joins at cycles of that many frames. With the loop's lock held.
    bool create(const std::string& name, const pa_sample_spec& spec, std::uint32_t heldCycleFrames = 0);
    // Connects `stream_` (already created) and waits until it is ready or failed.
    bool connect(bool record, const std::string& device, const pa_buffer_attr& attr, bool corked,
                 bool pinned = false);

    PulseContext context_;
    pa_stream* stream_ = nullptr;
};

class PulseCaptureStream final : public PulseStream {
public:
    // Called on the stream's thread with what arrived: one or more whole blocks (at most
    // kMaxBlocksAtOnce), in a buffer of ours.
    using BlockHandler = std::function<void(const std::int16_t* blocks, std::size_t frames)>;
    static constexpr std::size_t kMaxBlocksAtOnce = 8;

    // What the server sends at once, in frames: the latency the stream asks for (on PipeWire, a
    // graph cycle); and what it keeps while the reader falls behind, dropping the oldest beyond.
    struct Buffer {
        std::uint32_t fragmentFrames;
        std::uint32_t maxFrames;
    };

    // A corked record stream named `name` at 48 kHz mono on `source` ("" = the default source)
    // that hands over whole blocks of `blockFrames`. nullptr when the server or the source refuses it.
    static std::unique_ptr<PulseCaptureStream> open(const std::string& source, std::size_t blockFrames,
                                                    Buffer buffer, BlockHandler handler,
                                                    const std::string& name = "Microphone");

public:
    ~PulseCaptureStream() override { close(); }

    // Corks the stream and drops what it holds, without waiting for the server's answer;
    // start() resumes it with an empty block.
    void pause();

private:
    PulseCaptureStream(std::size_t blockFrames, BlockHandler handler);
    void readAvailable();
    void handOver();

    BlockHandler handler_;
    std::size_t blockFrames_;
    std::vector<std::int16_t> blocks_;
    std::size_t filled_ = 0;
};

// What a playback stream asks of the server, in frames: to keep up to `targetFrames` queued,
// refilled in steps of at least `requestFrames`, playing once one step is there. By the pulse
// protocol's rule for streams that adjust their latency, the device then runs at a latency of
// (target - 2 × request) / 2 (on PipeWire, the graph's cycle); when the target is no more than two
// requests, at one request on PipeWire and at the device's least latency on PulseAudio. The server
// keeps what the target holds beyond that latency.
// On PipeWire a graph otherwise runs at the smallest cycle any of its streams asks for: with
// `heldCycleFrames` the stream holds its device's graph at that cycle, whatever others ask
// (it forces the whole graph, so only for a device of the stream's own).
struct OutputBuffer {
    std::uint32_t targetFrames = 960;
    std::uint32_t requestFrames = 480;
    std::uint32_t heldCycleFrames = 0;
};

class PulsePlaybackStream final : public PulseStream {
public:
    // Called on the stream's thread: must fill exactly `frames` frames (interleaved samples).
    using Fill = std::function<void(std::int16_t* out, std::size_t frames)>;

    // A playback stream named `name` on `sink` ("" = the default sink), running at once unless
    // `corked`, that keeps `buffer` in the server (a target of at least 20 ms). A `pinned` stream is
    // never moved to another sink: it ends when its sink goes away.
    static std::unique_ptr<PulsePlaybackStream> open(const std::string& sink, int rate, int channels, Fill fill,
                                                     bool corked = false, OutputBuffer buffer = {},
                                                     bool pinned = false, const std::string& name = "Playback");

public:
    ~PulsePlaybackStream() override { close(); }

    // Times the server found the stream's buffer empty and played silence (a refill came late).
    std::uint64_t underflows() const { return underflows_.load(std::memory_order_relaxed); }

private:
    PulsePlaybackStream(int channels, Fill fill) : fill_(std::move(fill)), channels_(channels) {}
    void write(std::size_t bytes);

    Fill fill_;
    int channels_;
    std::atomic<std::uint64_t> underflows_{0};
};
