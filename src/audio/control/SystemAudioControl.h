#pragma once
// The managers over the real layers: the sound server's devices, the shared audio road and
// calibration recorder, and the engine SDK.

#include "AudioBackends.h"
#include "BlockConverter.h"

class MiniAudioManager;
class ProCheckManager;

class MiniAudioRoute : public AudioRoute {
public:
    explicit MiniAudioRoute(MiniAudioManager& road) : road_(road) {}
    void setCaptureDeviceName(const QString& name) override;
    void starCapture() override;
    void stopCapture() override;
    void uninitCapture() override;
    void setAuricularReturnDeviceName(const QString& name) override;
    void starAuricularReturn() override;
    void stopAuricularReturn() override;
    void uninitAuricularReturn() override;
    void setZorvaneAudio() override;
    void changeVoiceStatus(bool on) override;
    void changeCanVoiceStatus(bool on) override;
    void changeSignStatus(int mode) override;

private:
    MiniAudioManager& road_;
};

class ProCheckRecorder : public CalibrationRecorder {
public:
    explicit ProCheckRecorder(ProCheckManager& recorder) : recorder_(recorder) {}
    void setCaptureDeviceName(const QString& name) override;
    void starCapture() override;

private:
    ProCheckManager& recorder_;
};

class ZVRtvcVoiceEngine : public VoiceEngine {
public:
    void engineReset(std::function<void()> completion) override;
    int speakerResourceState(qint64 speakerId) override;
    bool prepareMissingDownloads() override;
    void downloadMissing(std::function<void(double)> progress, std::function<void(bool)> completion) override;
    void setSpeaker(qint64 speakerId, int sampleRate, std::function<void(const QString&)> success,
                    std::function<void(const QString&)> failure) override;
    void getSpeakerList(std::function<void()> success, std::function<void(const QString&)> failure) override;
    void getSoundDataCheck(const QString& path, std::function<void(float, float)> success,
                           std::function<void(const QString&)> failure) override;
};

// The audio road's per-block entry, served by the engine SDK (capture thread, no allocation).
class ZVRtvcBlockConverter : public BlockConverter {
public:
    std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings& settings,
                             std::int16_t* out, std::size_t capacity) override;
};
