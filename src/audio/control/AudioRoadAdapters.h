/*
 * Two adapters put the abstract route and recorder interfaces over the concrete managers, so code
 * written against the interfaces can run on other implementations. Each holds just a reference and
 * forwards to it.
 */
#pragma once
// The device manager's view of the shared audio road and calibration recorder.

#include "AudioBackends.h"

// Forward declarations are enough for the references below and keep the concrete headers out of
// everything that includes this one.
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
    void changePitchFluctuation(float pitchFluctuation, float pitchOffset) override;

private:
    // Borrowed, not owned: the road has to outlive the adapter, which cannot be pointed at another
    // one later.
    MiniAudioManager& road_;
};

class ProCheckRecorder : public CalibrationRecorder {
public:
    // A take the recorder had to give up is reported with a toast.
    explicit ProCheckRecorder(ProCheckManager& recorder);
    void setCaptureDeviceName(const QString& name) override;
    void starCapture() override;
    std::optional<double> stopCapture() override;
    void setAuricularReturnDeviceName(const QString& name) override;
    void starAuricularReturn() override;
    void stopAuricularReturn() override;

private:
    // Borrowed in the same way, and also changed at construction, when its failure handler is set.
    ProCheckManager& recorder_;
};

