#pragma once
// The calibration recorder and player: records the microphone into "RecoderInput" and plays
// the kept take "Recoder" back on the monitor device.

#include "LevelPoster.h"
#include "PulseStream.h"
#include "SerialQueue.h"
#include "SpscRing.h"
#include "WavFile.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ProCheckManager {
public:
    static ProCheckManager& sharedManager();

    enum class State { Idle, Prepared, Running };

    // Recording: opens "RecoderInput" afresh and prepares a capture on the named microphone.
    void setCaptureDeviceName(const QString& name);
    void starCapture();
    // Stops the capture, writes out what it captured and completes the WAV file. Gives the
    // seconds the take holds (0 when none was prepared), or none when the take was given up.
    std::optional<double> stopCapture();
    State recorderState() const { return recorderState_; }

    // A take that cannot be made whole (the file or the microphone does not open, or samples
    // were lost because the writer fell behind) is given up at once: its file is removed and
    // this runs on the main thread.
    std::function<void()> recordingFailed;

    // Playback of "Recoder" on the named output device (the monitor device).
    void setAuricularReturnDeviceName(const QString& name);
    void starAuricularReturn();
    void stopAuricularReturn();
    State playerState() const { return playerState_; }

    std::string getInputDeviceIdName(const QString& name);
    std::string getOutputDeviceIdName(const QString& name);
    // "RecoderInput" (created empty when missing) and "Recoder" (not created) in the app's caches.
    QString getInputFile();
    QString getFile();

    // Meters a block and posts "microphoneRecoderVolume" on the main thread (real-time safe).
    void updateMeters(const std::int16_t* block, std::size_t byteLength);

private:
    friend class ProCheckManagerTest;
    ProCheckManager();
    ~ProCheckManager();

    void onCaptureBlocks(const std::int16_t* blocks, std::size_t frames);
    void writeCaptured();
    // Gives the seconds written to the completed file.
    double releaseRecorder();
    void giveUpTake();
    void releasePlayer();
    void playFromFile(std::int16_t* out, std::size_t frames);

    State recorderState_ = State::Idle;
    std::unique_ptr<PulseCaptureStream> capture_;
    WavWriter writer_;  // touched only on the writer queue while a capture exists
    std::uint64_t writtenFrames_ = 0;  // writer queue
    bool gaveUp_ = false;  // the current take was given up and reported
    SpscRing<std::int16_t> captured_{2 * 48000};
    std::atomic<bool> dropped_{false};        // set by the capture thread when the ring was full
    std::atomic<bool> failurePosted_{false};  // the writer queue asked the main thread to end the take
    SerialQueue writerQueue_{"audio.recorder"};
    SerialQueue::Signal capturedSignal_{[this] { writeCaptured(); }};
    LevelPoster levels_{QStringLiteral("microphoneRecoderVolume")};

    State playerState_ = State::Idle;
    std::unique_ptr<PulsePlaybackStream> playback_;
    WavReader reader_;  // touched only on the playback thread while the stream exists
};
