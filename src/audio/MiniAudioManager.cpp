#include "MiniAudioManager.h"

#include "AudioLog.h"
#include "NotificationCenter.h"
#include "PulseDevices.h"
#include "SampleMath.h"
#include "ThreadPriority.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
constexpr float heardGain = 1.5f;
}

MiniAudioManager& MiniAudioManager::sharedManager() {
    NotificationCenter::defaultCenter();  // made first, so it outlives the manager at exit
    static MiniAudioManager manager;
    return manager;
}

MiniAudioManager::MiniAudioManager() = default;

MiniAudioManager::~MiniAudioManager() {
    capture_.reset();
    monitor_.stream.reset();
    virtual_.stream.reset();
}

void MiniAudioManager::setBlockConverter(BlockConverter* converter) { converter_.store(converter); }

void MiniAudioManager::releaseBlockConverter() {
    capture_.reset();
    captureState_ = NotSetUp;
    converter_.store(nullptr);
}

std::string MiniAudioManager::getInputDeviceIdName(const QString& name) {
    const auto devices = PulseDevices::sources();
    if (!devices)
        AudioLog::printFailure("Failed to initialize context.");
    return PulseDevices::choose(devices.value_or(std::vector<PulseDevice>{}), name.toStdString());
}

std::string MiniAudioManager::getOutputDeviceIdName(const QString& name) {
    const auto devices = PulseDevices::sinks();
    if (!devices)
        AudioLog::printFailure("Failed to initialize context.");
    return PulseDevices::choose(devices.value_or(std::vector<PulseDevice>{}), name.toStdString());
}

void MiniAudioManager::setCaptureDeviceName(const QString& name) {
    const std::string source = getInputDeviceIdName(name);
    // Releasing first joins the old capture thread, so the new one starts with fresh block state.
    restOutputsSoon();
    capture_.reset();
    restartVoice();
    takeTiming();
    capture_ = PulseCaptureStream::open(source, AudioFormat::blockFrames, timing_.captureBuffer(),
                                        [this](const std::int16_t* blocks, std::size_t frames) {
                                            onCapture(blocks, frames);
                                        }, "Zorvane AI capture");
    if (!capture_) {
        AudioLog::printFailure("Failed to initialize capture device.");
        captureState_ = NotSetUp;
        return;
    }
    captureState_ = SetUp;
    inputName_ = name;
    promote(*capture_);
}

void MiniAudioManager::starCapture() {
    if (captureState_ != SetUp) {
        AudioLog::wrongState("采集设备未初始化");
        return;
    }
    wakeOutputs();
    if (!capture_->start()) {
        AudioLog::printFailure("Failed to initialize capture device.");
        return;
    }
    captureState_ = Running;
}

void MiniAudioManager::stopCapture() {
    if (captureState_ != Running) {
        AudioLog::wrongState("采集设备未启动");
        return;
    }
    // Paused in place: the capture stays set up on `inputName` with no wait on the server.
    capture_->pause();
    restartBlockState_.store(true, std::memory_order_relaxed);
    captureState_ = SetUp;
    levels_.flush();
    restOutputsSoon();
}

void MiniAudioManager::uninitCapture() {
    if (captureState_ == NotSetUp) {
        AudioLog::wrongState("采集设备未初始化");
        return;
    }
    capture_.reset();
    captureState_ = NotSetUp;
    levels_.flush();
    restOutputsSoon();
}

void MiniAudioManager::setAuricularReturnDeviceName(const QString& name) {
    setUpOutput(monitor_, getOutputDeviceIdName(name), 1.0f, "Zorvane AI monitor", false);
}

void MiniAudioManager::starAuricularReturn() { monitor_.gain.store(heardGain); }

void MiniAudioManager::stopAuricularReturn() { monitor_.gain.store(0.0f); }

void MiniAudioManager::uninitAuricularReturn() {
    if (!monitor_.stream) {
        AudioLog::wrongState("耳返设备未初始化");
        return;
    }
    tearDownOutput(monitor_);
}

void MiniAudioManager::setZorvaneAudio() {
    const auto sinks = PulseDevices::sinks();
    if (!sinks) {
        AudioLog::printFailure("Failed to initialize context.");
        tearDownOutput(virtual_);
        AudioLog::printFailure("Failed to initialize the engine.");
        return;
    }
    if (!PulseDevices::contains(*sinks, virtualDeviceId)) {
        tearDownOutput(virtual_);
        AudioLog::printFailure(virtualDeviceMissingText);
        return;
    }
    setUpOutput(virtual_, virtualDeviceId, heardGain, "Zorvane AI output", true);
}

void MiniAudioManager::uninitZorvaneAudio() {
    if (!virtual_.stream) {
        AudioLog::wrongState("daQelvo设备未初始化");
        return;
    }
    tearDownOutput(virtual_);
}

// The rings live as long as the manager; an output only attaches and detaches. The capture
// thread writes a ring only while it is attached, and the main thread is its reader whenever
// no stream is, so emptying it here is an ordinary consumer step. Opening the stream waits on
// the server, so it runs outside outputsLock_.
void MiniAudioManager::setUpOutput(Output& output, const std::string& sink, float gain, const char* name,
                                   bool virtualDevice) {
    tearDownOutput(output);
    output.ring.discard();
    if (!capture_)
        takeTiming();
    output.delay = delayFor(timing_);
    restartDelay(output);
    output.concealer.restart();
    output.gain.store(gain);
    bool corked = false;
    {
        std::lock_guard lock(outputsLock_);
        corked = !capturing_;
    }
    auto stream = PulsePlaybackStream::open(sink, AudioFormat::sampleRate, AudioFormat::channels,
                                            [&output](std::int16_t* out, std::size_t frames) { play(output, out, frames); },
                                            corked, virtualDevice ? timing_.virtualDeviceOutput() : timing_.output,
                                            virtualDevice, name);
    if (!stream) {
        AudioLog::printFailure("Failed to initialize the engine.");
        return;
    }
    promote(*stream);
    std::lock_guard lock(outputsLock_);
    output.stream = std::move(stream);
    output.corked = corked;
    setCorked(output, !capturing_);  // should the capture have started or stopped meanwhile
    output.attached.store(true, std::memory_order_release);
}

// A stream's thread runs at real-time priority where the system grants it: a capture late by a
// few tens of milliseconds, or a playback that does not refill the server's buffer in time, is a
// gap in the voice (and the output ring then sheds the delay the gap brought).
void MiniAudioManager::promote(PulseStream& stream) {
    if (ThreadPriority::enabled())
        ThreadPriority::promote(stream.threadId(), ThreadPriority::Role::Audio);
}

RingDelay MiniAudioManager::delayFor(const RoadTiming& timing) {
    return RingDelay(timing.captureFrames, timing.readFrames(), kRingFrames,
                     GapConcealer::joinLength(AudioFormat::sampleRate));
}

void MiniAudioManager::takeTiming() {
    if (timingOverride_) {
        timing_ = *timingOverride_;
    } else if (const auto pipeWire = PulseDevices::runsOnPipeWire()) {
        timing_ = RoadTiming::forServer(*pipeWire);
    }
    for (Output* output : {&monitor_, &virtual_}) {
        output->delay = delayFor(timing_);
        restartDelay(*output);
    }
}

void MiniAudioManager::tearDownOutput(Output& output) {
    output.attached.store(false, std::memory_order_release);
    std::unique_ptr<PulsePlaybackStream> stream;
    {
        std::lock_guard lock(outputsLock_);
        stream.swap(output.stream);
    }
    stream.reset();  // waits on the server, outside the lock
}

void MiniAudioManager::wakeOutputs() {
    std::lock_guard lock(outputsLock_);
    capturing_ = true;
    setCorked(monitor_, false);
    setCorked(virtual_, false);
}

void MiniAudioManager::restOutputsSoon() {
    {
        std::lock_guard lock(outputsLock_);
        capturing_ = false;
    }
    Scheduler& scheduler = Scheduler::shared();
    scheduler.cancel(restTimer_);
    // Tied to the application: a rest still pending when it quits goes with it.
    restTimer_ = scheduler.after(kOutputRestSeconds, QCoreApplication::instance(), [this] {
        std::lock_guard lock(outputsLock_);
        if (capturing_)
            return;
        setCorked(monitor_, true);
        setCorked(virtual_, true);
    });
}

// With outputsLock_ held.
void MiniAudioManager::setCorked(Output& output, bool corked) {
    if (!output.stream || output.corked == corked)
        return;
    output.stream->setCorked(corked);
    output.corked = corked;
}

void MiniAudioManager::changePitchFluctuation(float pitchFluctuation, float pitchOffset) {
    pitchFluctuation_.store(pitchFluctuation, std::memory_order_relaxed);
    pitchOffset_.store(pitchOffset, std::memory_order_relaxed);
}

std::size_t MiniAudioManager::realTimeTranscribeData(const std::int16_t* block, std::size_t frames,
                                                     std::int16_t* out, std::size_t capacity) {
    BlockConverter* converter = converter_.load(std::memory_order_acquire);
    if (!converter)
        return 0;
    const ConversionSettings settings{signStatus_.load(std::memory_order_relaxed),
                                      pitchFluctuation_.load(std::memory_order_relaxed),
                                      pitchOffset_.load(std::memory_order_relaxed)};
    return std::min(converter->convertBlock(block, frames, settings, out, capacity), capacity);
}

void MiniAudioManager::updateMeters(const std::int16_t* block, std::size_t byteLength) {
    levels_.push(SampleMath::blockLevel(block, byteLength));
}

// The capture thread, with each hand-over of whole blocks (a buffer of ours): each block converted
// and metered, then all of them written to the outputs at once. With the voice changer off the raw
// voice passes; with it on the outputs carry the converted voice or silence, never the raw voice.
void MiniAudioManager::onCapture(const std::int16_t* blocks, std::size_t frames) {
    if (restartBlockState_.exchange(false, std::memory_order_relaxed)) {
        restartVoice();
        restartDelay(monitor_);
        restartDelay(virtual_);
    }
    frames = std::min(frames - frames % AudioFormat::blockFrames, std::size(output_));
    const bool voiceChanger = voiceStatus_.load(std::memory_order_relaxed);
    const bool voiceReady = canVoiceStatus_.load(std::memory_order_relaxed);
    for (std::size_t at = 0; at < frames; at += AudioFormat::blockFrames) {
        if (voiceChanger)
            convert(voiceReady ? blocks + at : nullptr, output_ + at);
        else
            passRaw(blocks + at, output_ + at);
        updateMeters(blocks + at, AudioFormat::blockFrames * AudioFormat::bytesPerFrame);
    }
    feed(monitor_, output_, frames);
    feed(virtual_, output_, frames);
}

// The raw voice: after silence it fades in.
void MiniAudioManager::passRaw(const std::int16_t* block, std::int16_t* out) {
    std::copy_n(block, AudioFormat::blockFrames, out);
    heard_.take(out, AudioFormat::blockFrames);
    leavingRaw_ = true;
}

// The converted block (none: no voice ready). What the converter lacks is concealed: the voice
// that played goes on briefly and fades out, never replaced by the raw voice. Leaving the raw
// voice, the converter's silence before its first output is concealed too, so that the raw voice
// fades out instead of stepping to zero.
void MiniAudioManager::convert(const std::int16_t* block, std::int16_t* out) {
    constexpr std::size_t frames = AudioFormat::blockFrames;
    std::size_t n = block ? realTimeTranscribeData(block, frames, out, frames) : 0;
    if (leavingRaw_) {
        if (std::all_of(out, out + n, [](std::int16_t s) { return s == 0; }))
            n = 0;
        else
            leavingRaw_ = false;
    }
    heard_.take(out, n);
    heard_.conceal(out + n, frames - n);
}

// The capture thread, or the main thread while none runs: a new stream, silent until sound comes.
void MiniAudioManager::restartVoice() {
    heard_.restart();
    leavingRaw_ = false;
}

// Writes the blocks, less any delay the ring has to shed (see RingDelay), the cut cross-faded.
void MiniAudioManager::feed(Output& output, const std::int16_t* block, std::size_t frames) {
    if (!output.attached.load(std::memory_order_acquire))
        return;
    const std::size_t drop = output.delay.framesToDrop(output.ring.available(), frames,
                                                       output.shortRequests.load(std::memory_order_relaxed));
    const std::size_t cut = RingDelay::quietestSpan(block, frames, drop);
    GapConcealer::splice(block, frames, cut, drop, GapConcealer::joinLength(AudioFormat::sampleRate),
                         [&output](const std::int16_t* kept, std::size_t n) { return output.ring.write(kept, n) == n; });
}

// The ring's writer (the capture thread, or the main thread while no capture runs): the ring
// fills again from empty, and the shortfalls while it stood idle are no fault of its target.
void MiniAudioManager::restartDelay(Output& output) {
    output.delay.reset(output.shortRequests.load(std::memory_order_relaxed));
}

MiniAudioManager::StreamThreads MiniAudioManager::streamThreads() {
    return {capture_ ? capture_->threadId() : 0, monitor_.stream ? monitor_.stream->threadId() : 0,
            virtual_.stream ? virtual_.stream->threadId() : 0};
}

MiniAudioManager::PlaybackCount MiniAudioManager::countOf(const Output& output) {
    return {output.playedFrames.load(std::memory_order_relaxed), output.shortRequests.load(std::memory_order_relaxed),
            output.concealer.concealedSamples(), output.stream ? output.stream->underflows() : 0};
}

MiniAudioManager::PlaybackCount MiniAudioManager::virtualPlayback() const { return countOf(virtual_); }

MiniAudioManager::PlaybackCount MiniAudioManager::monitorPlayback() const { return countOf(monitor_); }

// A playback thread: what the ring holds, what it lacks concealed, with the output's gain.
void MiniAudioManager::play(Output& output, std::int16_t* out, std::size_t frames) {
    const std::size_t n = output.ring.read(out, frames);
    output.playedFrames.fetch_add(frames, std::memory_order_relaxed);
    if (n < frames)
        output.shortRequests.fetch_add(1, std::memory_order_relaxed);
    output.concealer.take(out, n);
    output.concealer.conceal(out + n, frames - n);
    SampleMath::applyGain(out, out, frames, output.gain.load(std::memory_order_relaxed));
}
