/*
 * Passes the device manager's calls straight on to the shared audio road and the calibration
 * recorder, with no state or checks of its own. The one addition is in the recorder adapter, whose
 * constructor hooks up the message for a failed recording.
 */
#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "AudioRoadAdapters.h"

#include "AudioControlServices.h"

void MiniAudioRoute::setCaptureDeviceName(const QString& name) { road_.setCaptureDeviceName(name); }
void MiniAudioRoute::starCapture() { road_.starCapture(); }
void MiniAudioRoute::stopCapture() { road_.stopCapture(); }
void MiniAudioRoute::uninitCapture() { road_.uninitCapture(); }
void MiniAudioRoute::setAuricularReturnDeviceName(const QString& name) { road_.setAuricularReturnDeviceName(name); }
void MiniAudioRoute::starAuricularReturn() { road_.starAuricularReturn(); }
void MiniAudioRoute::stopAuricularReturn() { road_.stopAuricularReturn(); }
void MiniAudioRoute::uninitAuricularReturn() { road_.uninitAuricularReturn(); }
void MiniAudioRoute::setZorvaneAudio() { road_.setZorvaneAudio(); }
void MiniAudioRoute::changeVoiceStatus(bool on) { road_.changeVoiceStatus(on); }
void MiniAudioRoute::changeCanVoiceStatus(bool on) { road_.changeCanVoiceStatus(on); }
void MiniAudioRoute::changeSignStatus(int mode) { road_.changeSignStatus(mode); }
// Both values go over in one call, fluctuation first; they are both floats, so the compiler would
// not notice a swap.
void MiniAudioRoute::changePitchFluctuation(float pitchFluctuation, float pitchOffset) {
    road_.changePitchFluctuation(pitchFluctuation, pitchOffset);
}

ProCheckRecorder::ProCheckRecorder(ProCheckManager& recorder) : recorder_(recorder) {
    // The handler captures nothing, so it does not depend on this adapter's lifetime, and it looks
    // up the feedback service at the moment of failure rather than keeping the one present at
    // construction.
    recorder_.recordingFailed = [] {
        AudioControlServices::current().feedback->showToast(CalibrationRecorder::recordingFailedText);
    };
}

void ProCheckRecorder::setCaptureDeviceName(const QString& name) { recorder_.setCaptureDeviceName(name); }
void ProCheckRecorder::starCapture() { recorder_.starCapture(); }
// An empty result is handed on as it is, so the caller can tell it from a value of 0.
std::optional<double> ProCheckRecorder::stopCapture() { return recorder_.stopCapture(); }
void ProCheckRecorder::setAuricularReturnDeviceName(const QString& name) { recorder_.setAuricularReturnDeviceName(name); }
void ProCheckRecorder::starAuricularReturn() { recorder_.starAuricularReturn(); }
void ProCheckRecorder::stopAuricularReturn() { recorder_.stopAuricularReturn(); }
