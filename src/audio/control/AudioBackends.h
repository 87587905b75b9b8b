#pragma once
// What the device and voice managers drive below them: the real-time audio road, the
// calibration recorder and the engine SDK. The system build adapts the shared
// instances of those layers; tests put recording fakes in their place.

#include <QString>
#include <functional>
#include <optional>

class AudioRoute {
public:
    virtual ~AudioRoute() = default;
    virtual void setCaptureDeviceName(const QString& name) = 0;
    virtual void starCapture() = 0;
    virtual void stopCapture() = 0;
    virtual void uninitCapture() = 0;
    virtual void setAuricularReturnDeviceName(const QString& name) = 0;
    virtual void starAuricularReturn() = 0;
    virtual void stopAuricularReturn() = 0;
    virtual void uninitAuricularReturn() = 0;
    virtual void setZorvaneAudio() = 0;
    virtual void changeVoiceStatus(bool on) = 0;
    virtual void changeCanVoiceStatus(bool on) = 0;
    virtual void changeSignStatus(int mode) = 0;
    // The two calibration values sent with every block in calibration mode.
    virtual void changePitchFluctuation(float pitchFluctuation, float pitchOffset) = 0;
};

class CalibrationRecorder {
public:
    static inline const QString recordingFailedText = QStringLiteral("Recording failed");

    virtual ~CalibrationRecorder() = default;
    virtual void setCaptureDeviceName(const QString& name) = 0;
    virtual void starCapture() = 0;
    // Stops the recording and completes its file. Gives the seconds of audio the take holds (0
    // when no recording was prepared), or none when the recorder gave the take up and has
    // reported it with `recordingFailedText`: the file or the microphone did not open, or
    // samples were lost.
    virtual std::optional<double> stopCapture() = 0;
    // Playback of the kept take on the named output device.
    virtual void setAuricularReturnDeviceName(const QString& name) = 0;
    virtual void starAuricularReturn() = 0;
    virtual void stopAuricularReturn() = 0;
};

// The engine SDK's calls these managers make. Callbacks come on the main thread, except
// the reset's completion and a restarting voice switch's callbacks (the engine's queue).
class EngineSdk {
public:
    virtual ~EngineSdk() = default;
    virtual void engineReset(std::function<void()> completion) = 0;
    // 0 unknown to the catalogue, 1 speaker-info file cached, 2 not cached.
    virtual int speakerResourceState(qint64 speakerId) = 0;
    virtual bool prepareMissingDownloads() = 0;
    virtual void downloadMissing(std::function<void(double)> progress, std::function<void(bool)> completion) = 0;
    virtual void setSpeaker(qint64 speakerId, int sampleRate, std::function<void(const QString&)> success,
                            std::function<void(const QString&)> failure) = 0;
    virtual void getSpeakerList(std::function<void()> success, std::function<void(const QString&)> failure) = 0;
    virtual void getSoundDataCheck(const QString& path, std::function<void(float, float)> success,
                                   std::function<void(const QString&)> failure) = 0;
};
