/*
 * Moves 16-bit samples between the sound server and the caller's functions. Both open() functions
 * connect the context, take the loop's lock, create the stream, set its data callbacks and connect
 * it, in that order; on failure the half-built object's destructor undoes what was done. From then
 * on the server's requests drive readAvailable() or write() on the loop's thread with the lock
 * held. Starting, corking, pausing and closing take the same lock, so they do not overlap a
 * callback.
 */
#include "PulseStream.h"

#include "AudioFormat.h"

#include <algorithm>
#include <cstring>

namespace {
bool streamSettled(pa_stream_state_t s) { return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s); }
}  // namespace

PulseStream::~PulseStream() { close(); }

// Derived destructors call this while their handlers and buffers still exist, because the
// callbacks use them. The base destructor's second call then finds stream_ null and does nothing.
void PulseStream::close() {
    if (!stream_)
        return;
    PulseContext::Lock lock(context_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

bool PulseStream::create(const std::string& name, const pa_sample_spec& spec, std::uint32_t heldCycleFrames) {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name.c_str());
    pa_proplist_sets(props, "node.name", name.c_str());
    if (heldCycleFrames > 0)
        pa_proplist_sets(props, "node.force-quantum", std::to_string(heldCycleFrames).c_str());
    stream_ = pa_stream_new_with_proplist(context_.context(), name.c_str(), &spec, nullptr, props);
    pa_proplist_free(props);
    return stream_ != nullptr;
}

bool PulseStream::connect(bool record, const std::string& device, const pa_buffer_attr& attr, bool corked,
                          bool pinned) {
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* c) { PulseContext::wake(c); }, &context_);
    // No timing updates: nothing here reads the stream's latency, and they would wake the stream's
    // thread (and the server) every second or so even while it is corked.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | (corked ? PA_STREAM_START_CORKED : 0) |
                                                      (pinned ? PA_STREAM_DONT_MOVE : 0));
    // A null name, not an empty one, lets the server pick its default device.
    const char* dev = device.empty() ? nullptr : device.c_str();
    const int rc = record ? pa_stream_connect_record(stream_, dev, &attr, flags)
                          : pa_stream_connect_playback(stream_, dev, &attr, flags, nullptr, nullptr);
    if (rc < 0)
        return false;
    PulseContext::waitUntil(context_.loop(), [this] { return streamSettled(pa_stream_get_state(stream_)); });
    // A stream still connecting at the deadline counts as failed, like one the server refused.
    return pa_stream_get_state(stream_) == PA_STREAM_READY;
}

// Must not be called on the stream's own thread: it waits for a callback which that thread has to
// run.
bool PulseStream::start() {
    if (!stream_)
        return false;
    struct Result {
        PulseContext* context;
        int success = -1;
    } result{&context_};
    PulseContext::Lock lock(context_);
    auto* op = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* data) {
            auto* r = static_cast<Result*>(data);
            r->success = success;
            PulseContext::wake(r->context);
        },
        &result);
    return context_.finish(op) && result.success == 1;
}

void PulseStream::setCorked(bool corked) {
    if (!stream_)
        return;
    PulseContext::Lock lock(context_);
    // Releasing our reference does not cancel the request; the library keeps its own until the
    // server answers.
    if (pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
}

bool PulseStream::isAlive() {
    if (!stream_)
        return false;
    PulseContext::Lock lock(context_);
    return pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseCaptureStream::pause() {
    if (!stream_)
        return;
    PulseContext::Lock lock(context_);
    // A braced list is evaluated left to right, so the cork is sent before the flush.
    for (pa_operation* op : {pa_stream_cork(stream_, 1, nullptr, nullptr), pa_stream_flush(stream_, nullptr, nullptr)})
        if (op)
            pa_operation_unref(op);
    // Forgets the partial block gathered so far. readAvailable() cannot be halfway through it,
    // since it runs with this lock held.
    filled_ = 0;
}

// The buffer gets its full size here, so reading never has to grow it: blocks of 480 frames make
// 3840 samples, 80 ms at 48 kHz.
PulseCaptureStream::PulseCaptureStream(std::size_t blockFrames, BlockHandler handler)
    : handler_(std::move(handler)), blockFrames_(blockFrames), blocks_(kMaxBlocksAtOnce * blockFrames) {}

std::unique_ptr<PulseCaptureStream> PulseCaptureStream::open(const std::string& source, std::size_t blockFrames,
                                                             Buffer buffer, BlockHandler handler,
                                                             const std::string& name) {
    std::unique_ptr<PulseCaptureStream> s(new PulseCaptureStream(blockFrames, std::move(handler)));
    // A block size of zero is refused because handOver() takes a remainder by it.
    if (blockFrames == 0 || !s->context_.connect())
        return nullptr;
    PulseContext::Lock lock(s->context_);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, AudioFormat::sampleRate, AudioFormat::channels};
    if (!s->create(name, spec))
        return nullptr;
    pa_stream_set_read_callback(
        s->stream_, [](pa_stream*, size_t, void* self) { static_cast<PulseCaptureStream*>(self)->readAvailable(); },
        s.get());
    const std::uint32_t fragment = buffer.fragmentFrames * std::uint32_t(AudioFormat::bytesPerFrame);
    // The server's limit is kept at one fragment or more: with a fragment of 480 frames and a
    // maximum of 240, both become 960 bytes.
    const std::uint32_t maxLength = std::max(buffer.maxFrames * std::uint32_t(AudioFormat::bytesPerFrame), fragment);
    // The three middle fields concern playback only, so they are left to the server.
    const pa_buffer_attr attr{maxLength, std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), fragment};
    if (!s->connect(true, source, attr, true))
        return nullptr;
    return s;
}

// The stream's thread: copies what the server captured into our buffer and hands over the whole
// blocks it holds, those of a fragment at once. A hole in the stream counts as silence.
void PulseCaptureStream::readAvailable() {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream_) > 0) {
        // Null data with a byte count is a hole and must still be dropped below; a count of zero
        // means there is nothing to read and nothing to drop.
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0)
            break;
        const auto* samples = static_cast<const std::int16_t*>(data);
        std::size_t frames = bytes / AudioFormat::bytesPerFrame;
        while (frames > 0) {
            // There is always room here, as handOver() leaves less than one block behind. With
            // blocks of 480 and 200 samples left over, 4000 new frames first fill the remaining
            // 3640 places; all 3840 are handed over, and the last 360 wait for the next fragment.
            const std::size_t n = std::min(frames, blocks_.size() - filled_);
            if (samples) {
                std::memcpy(blocks_.data() + filled_, samples, n * sizeof(std::int16_t));
                samples += n;
            } else {
                std::fill_n(blocks_.data() + filled_, n, std::int16_t{0});
            }
            filled_ += n;
            frames -= n;
            if (filled_ == blocks_.size())
                handOver();
        }
        // The samples lie in the library's memory only until this call, so they are copied first.
        pa_stream_drop(stream_);
    }
    handOver();
}

// Hands over the whole blocks and keeps the rest of the last one at the front.
void PulseCaptureStream::handOver() {
    // With blocks of 480 and 1100 samples held, 1100 % 480 is 140: 960 are handed over and 140
    // move to the front.
    const std::size_t whole = filled_ - filled_ % blockFrames_;
    if (whole == 0)
        return;
    // The handler reads our buffer in place, so its pointer holds only during the call: the
    // leftovers are moved over it next.
    handler_(blocks_.data(), whole);
    std::copy(blocks_.begin() + std::ptrdiff_t(whole), blocks_.begin() + std::ptrdiff_t(filled_), blocks_.begin());
    filled_ -= whole;
}

std::unique_ptr<PulsePlaybackStream> PulsePlaybackStream::open(const std::string& sink, int rate, int channels,
                                                               Fill fill, bool corked, OutputBuffer buffer, bool pinned,
                                                               const std::string& name) {
    std::unique_ptr<PulsePlaybackStream> s(new PulsePlaybackStream(channels, std::move(fill)));
    // Checked before the casts below, which would turn a negative rate into a huge one and cut the
    // channel count to 8 bits.
    if (rate <= 0 || channels <= 0 || channels > int{PA_CHANNELS_MAX} || !s->context_.connect())
        return nullptr;
    PulseContext::Lock lock(s->context_);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), static_cast<std::uint8_t>(channels)};
    if (!s->create(name, spec, buffer.heldCycleFrames))
        return nullptr;
    pa_stream_set_underflow_callback(
        s->stream_,
        [](pa_stream*, void* self) {
            // The counter orders no other data, so relaxed access is enough for readers on other
            // threads.
            static_cast<PulsePlaybackStream*>(self)->underflows_.fetch_add(1, std::memory_order_relaxed);
        },
        s.get());
    // Set before connect(), whose wait gives up the lock: the first request can arrive then, so
    // fill may run before open() returns.
    pa_stream_set_write_callback(
        s->stream_, [](pa_stream*, size_t bytes, void* self) { static_cast<PulsePlaybackStream*>(self)->write(bytes); },
        s.get());
    // Playback starts once one request is there.
    const std::uint32_t frameBytes = std::uint32_t(channels) * sizeof(std::int16_t);
    // A fiftieth of the rate is 20 ms. At 48000 Hz in stereo with the default buffer, a frame has
    // 4 bytes: the target is 960 × 4 = 3840 bytes, a request 1920 and the maximum 15360.
    const std::uint32_t tlength = std::max(buffer.targetFrames, std::uint32_t(rate) / 50) * frameBytes;
    const std::uint32_t minreq = buffer.requestFrames * frameBytes;
    const pa_buffer_attr attr{4 * tlength, tlength, minreq, minreq, std::uint32_t(-1)};
    if (!s->connect(false, sink, attr, corked, pinned))
        return nullptr;
    return s;
}

// The stream's thread: fills what the server asks for.
void PulsePlaybackStream::write(std::size_t bytes) {
    const std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(channels_);
    while (bytes >= frameBytes) {
        void* data = nullptr;
        // In, the bytes wanted; out, the room granted. That may be less, which is why this is a
        // loop.
        size_t n = bytes;
        if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data || n < frameBytes)
            return;
        // Only whole frames are written: with 4-byte frames, room for 1026 bytes becomes 1024, or
        // 256 frames.
        n -= n % frameBytes;
        fill_(static_cast<std::int16_t*>(data), n / frameBytes);
        if (pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        // The count is unsigned, so the minimum stops it at zero if more was written than asked
        // for.
        bytes -= std::min(bytes, n);
    }
}
