/*
 * Records a microphone take to a WAV file and plays a kept take back, each side with its own state
 * that goes from Idle to Prepared when a device is set, and to Running on start. Recorded samples
 * pass from the capture thread through a ring to a serial queue, which alone writes the file, so
 * disk work never holds up the capture. Lost samples only raise a flag there; the main thread then
 * ends the take and removes its file. Playback is simpler: the stream's callback reads straight
 * from the file.
 */
#include "ProCheckManager.h"

#include "AudioFormat.h"
#include "AudioLog.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PulseDevices.h"
#include "RoadTiming.h"
#include "SampleMath.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <utility>

namespace {
// A take is not live audio: smoothness before latency, 100 ms kept in the server.
constexpr OutputBuffer playbackBuffer{4800, 480};
}

ProCheckManager& ProCheckManager::sharedManager() {
    NotificationCenter::defaultCenter();  // made first, so it outlives the manager at exit
    static ProCheckManager manager;
    return manager;
}

ProCheckManager::ProCheckManager() { writerQueue_.attach(capturedSignal_); }

// The recorder goes before the signal is detached: its release ends the capture thread that raises
// the signal, and still needs the queue to finish the file.
ProCheckManager::~ProCheckManager() {
    releasePlayer();
    releaseRecorder();
    writerQueue_.detach(capturedSignal_);
    writerQueue_.shutdown();
}

QString ProCheckManager::getInputFile() {
    const QString path = Paths::appCaches() + QStringLiteral("/RecoderInput");
    if (!QFile::exists(path)) {
        QDir().mkpath(Paths::appCaches());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    }
    return path;
}

QString ProCheckManager::getFile() { return Paths::appCaches() + QStringLiteral("/Recoder"); }

std::string ProCheckManager::getInputDeviceIdName(const QString& name) {
    const auto devices = PulseDevices::sources();
    // A failed query is logged and then handled as an empty device list, so the choice is still
    // made by the same call.
    if (!devices)
        AudioLog::printFailure("Failed to initialize context.");
    return PulseDevices::choose(devices.value_or(std::vector<PulseDevice>{}), name.toStdString());
}

std::string ProCheckManager::getOutputDeviceIdName(const QString& name) {
    const auto devices = PulseDevices::sinks();
    if (!devices)
        AudioLog::printFailure("Failed to initialize context.");
    return PulseDevices::choose(devices.value_or(std::vector<PulseDevice>{}), name.toStdString());
}

void ProCheckManager::updateMeters(const std::int16_t* block, std::size_t byteLength) {
    levels_.push(SampleMath::blockLevel(block, byteLength));
}

void ProCheckManager::setCaptureDeviceName(const QString& name) {
    if (recorderState_ != State::Idle)
        releaseRecorder();
    // Cleared after the release above, which can itself set it when the earlier take had lost
    // samples.
    gaveUp_ = false;
    const std::string path = getInputFile().toStdString();
    bool opened = false;
    dropped_.store(false);
    failurePosted_.store(false);
    // Run on the writer queue because the ring's reading end and the writer belong to it; samples
    // left from an earlier take must not open the new file.
    writerQueue_.sync([&] {
        captured_.discard();
        writtenFrames_ = 0;
        opened = writer_.open(path, AudioFormat::sampleRate, AudioFormat::channels);
    });
    if (!opened) {
        AudioLog::printFailure("Failed to initialize output file.");
        giveUpTake();
        return;
    }
    const std::string source = getInputDeviceIdName(name);
    // When the server's kind can't be determined, the timing is the one for a server other than
    // PipeWire.
    const RoadTiming timing = RoadTiming::forServer(PulseDevices::runsOnPipeWire().value_or(false));
    capture_ = PulseCaptureStream::open(source, AudioFormat::blockFrames, timing.captureBuffer(),
                                        [this](const std::int16_t* blocks, std::size_t frames) {
                                            onCaptureBlocks(blocks, frames);
                                        }, "Zorvane AI calibration");
    if (!capture_) {
        AudioLog::printFailure("Failed to initialize capture device.");
        // The file is already open here, so it is closed before giving up removes it.
        writerQueue_.sync([&] { writer_.close(); });
        giveUpTake();
        return;
    }
    recorderState_ = State::Prepared;
}

void ProCheckManager::starCapture() {
    if (recorderState_ != State::Prepared) {
        AudioLog::wrongState("校准录音设备未初始化");
        return;
    }
    if (!capture_->start()) {
        AudioLog::printFailure("Failed to initialize capture device.");
        releaseRecorder();
        giveUpTake();
        return;
    }
    recorderState_ = State::Running;
}

std::optional<double> ProCheckManager::stopCapture() {
    double seconds = 0;
    if (recorderState_ != State::Idle)
        seconds = releaseRecorder();
    else if (!gaveUp_)
        AudioLog::wrongState("校准录音设备未启动");
    // Reading the flag also clears it: the first stop after a lost take gives nullopt without a
    // wrong-state message, a second one logs the message and gives 0.
    if (std::exchange(gaveUp_, false))
        return std::nullopt;
    return seconds;
}

// The capture is released first (its thread is joined), so the last blocks are in the ring
// before the writer drains it and completes the file.
double ProCheckManager::releaseRecorder() {
    capture_.reset();
    writerQueue_.sync([this] {
        writeCaptured();
        writer_.close();
    });
    recorderState_ = State::Idle;
    // Checked only once the file is closed and the state is Idle, since giving up deletes the file
    // and calls out to the owner.
    if (dropped_.exchange(false))
        giveUpTake();
    return double(writtenFrames_) / AudioFormat::sampleRate;
}

// A take that is not whole is worse than none: its file is removed and the failure reported.
void ProCheckManager::giveUpTake() {
    // Set before the callback runs, so a stopCapture made from inside it already gets nullopt.
    gaveUp_ = true;
    QFile::remove(Paths::appCaches() + QStringLiteral("/RecoderInput"));
    if (recordingFailed)
        recordingFailed();
}

// The capture thread: meter each block, hand the samples to the writer queue, wake it. Nothing blocks.
void ProCheckManager::onCaptureBlocks(const std::int16_t* blocks, std::size_t frames) {
    // Only whole blocks are metered, yet all frames go to the ring: with blocks of 480, a
    // hand-over of 1000 meters two and leaves 40 unmetered.
    for (std::size_t at = 0; at + AudioFormat::blockFrames <= frames; at += AudioFormat::blockFrames)
        updateMeters(blocks + at, AudioFormat::blockFrames * AudioFormat::bytesPerFrame);
    // A short write means a gap in the take. The flag is all this thread may set, as the release
    // joins it.
    if (captured_.write(blocks, frames) < frames)
        dropped_.store(true, std::memory_order_relaxed);
    writerQueue_.raise(capturedSignal_);
}

void ProCheckManager::writeCaptured() {
    std::int16_t chunk[4800];
    // Reads until the ring is empty, so one run serves several raises; a full ring of 96000
    // samples takes 20 chunks.
    while (const std::size_t n = captured_.read(chunk, std::size(chunk))) {
        writer_.write(chunk, n);
        writtenFrames_ += n;
    }
    // The exchange lets one request through per take, however many runs see the flag.
    if (dropped_.load(std::memory_order_relaxed) && !failurePosted_.exchange(true))
        MainQueue::async([this] {
            // Checked again because the take may have ended meanwhile, or a new one begun with the
            // flag cleared.
            if (recorderState_ != State::Idle && dropped_.load())
                releaseRecorder();
        });
}

void ProCheckManager::setAuricularReturnDeviceName(const QString& name) {
    if (playerState_ != State::Idle)
        releasePlayer();
    // Opened before the stream, which takes its rate and channel count from the file.
    if (!reader_.open(getFile().toStdString())) {
        AudioLog::wrongState("校准录音文件不存在");
        return;
    }
    playback_ = PulsePlaybackStream::open(
        getOutputDeviceIdName(name), reader_.rate(), reader_.channels(),
        [this](std::int16_t* out, std::size_t frames) { playFromFile(out, frames); }, true, playbackBuffer, false,
        "Zorvane AI calibration playback");
    if (!playback_) {
        AudioLog::printFailure("Failed to initialize playback device.");
        reader_.close();
        return;
    }
    playerState_ = State::Prepared;
}

void ProCheckManager::starAuricularReturn() {
    if (playerState_ != State::Prepared) {
        AudioLog::wrongState("校准回放设备未初始化");
        return;
    }
    // A failed start leaves the player Prepared with its stream and file open, so the start can be
    // tried again.
    if (!playback_->start()) {
        AudioLog::printFailure("Failed to initialize playback device.");
        return;
    }
    playerState_ = State::Running;
}

void ProCheckManager::stopAuricularReturn() {
    if (playerState_ == State::Idle) {
        AudioLog::wrongState("校准回放设备未启动");
        return;
    }
    releasePlayer();
}

void ProCheckManager::releasePlayer() {
    // The stream goes first, because its callback reads from the reader closed next.
    playback_.reset();
    reader_.close();
    playerState_ = State::Idle;
}

// The playback thread: the file, then silence until stopped.
void ProCheckManager::playFromFile(std::int16_t* out, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(std::max(1, reader_.channels()));
    const std::size_t n = reader_.read(out, frames);
    // Counts are in frames, the buffer in samples: for stereo, 100 frames read of 480 asked
    // silences samples 200 to 959.
    std::fill(out + n * channels, out + frames * channels, std::int16_t{0});
}
