/*
 * Connects the managers to the process-wide engine SDK, audio road and recorder. The engine
 * wrapper is stateless and forwards to the shared SDK object, while the block converter hands
 * captured audio to the SDK and copies the answer into the road's buffer. The two shared()
 * functions build the whole object graph on first use, the voice manager on top of the device
 * manager.
 */
#include "MiniAudioManager.h"
#include "ProCheckManager.h"

#include "SystemAudioControl.h"

#include "AudioDeviceManager.h"
#include "AudioManager.h"
#include "PulseAudioDevices.h"
#include "ZVRtvcManager.h"

#include <algorithm>

// Callbacks are moved through here and in the forwards below, so the wrapper keeps no copy that
// could extend the life of what they capture.
void ZVRtvcEngineSdk::engineReset(std::function<void()> completion) {
    ZVRtvcManager::shared().engineReset(std::move(completion));
}
int ZVRtvcEngineSdk::speakerResourceState(qint64 speakerId) {
    return ZVRtvcManager::shared().speakerResourceState(speakerId);
}
bool ZVRtvcEngineSdk::prepareMissingDownloads() {
    return ZVRtvcManager::shared().prepareMissingDownloads();
}
void ZVRtvcEngineSdk::downloadMissing(std::function<void(double)> progress, std::function<void(bool)> completion) {
    ZVRtvcManager::shared().downloadMissing(std::move(progress), std::move(completion));
}
void ZVRtvcEngineSdk::setSpeaker(qint64 speakerId, int sampleRate, std::function<void(const QString&)> success,
                                   std::function<void(const QString&)> failure) {
    ZVRtvcManager::shared().setSpeaker(speakerId, sampleRate, std::move(success), std::move(failure));
}
void ZVRtvcEngineSdk::getSpeakerList(std::function<void()> success, std::function<void(const QString&)> failure) {
    ZVRtvcManager::shared().getSpeakerList(std::move(success), std::move(failure));
}
void ZVRtvcEngineSdk::getSoundDataCheck(const QString& path, std::function<void(float, float)> success,
                                          std::function<void(const QString&)> failure) {
    ZVRtvcManager::shared().getSoundDataCheck(path, std::move(success), std::move(failure));
}

ZVRtvcBlockConverter::~ZVRtvcBlockConverter() { MiniAudioManager::sharedManager().releaseBlockConverter(); }

std::size_t ZVRtvcBlockConverter::convertBlock(const std::int16_t* block, std::size_t frames,
                                               const ConversionSettings& settings, std::int16_t* out,
                                               std::size_t capacity) {
    const auto result = ZVRtvcManager::realTimeTranscribeData(std::span(block, frames), settings.mode,
                                                              settings.pitchFluctuation, settings.pitchOffset);
    // The engine may return a different number of samples than it was given, so the copy is capped
    // by the output buffer: with a capacity of 480 and 512 samples returned, 480 are written and
    // 32 dropped. The caller must use the returned count, not the frames it passed in.
    const std::size_t count = std::min(capacity, result.audio.size());
    std::copy_n(result.audio.data(), count, out);
    return count;
}

AudioDeviceManager& AudioDeviceManager::shared() {
    // The order of these statics matters. They are destroyed in reverse, so the manager goes
    // first, while everything it points to still exists, and the converter goes before the route.
    static PulseAudioDevices devices;
    static MiniAudioRoute route(MiniAudioManager::sharedManager());
    static ProCheckRecorder recorder(ProCheckManager::sharedManager());
    static ZVRtvcEngineSdk engine;
    static ZVRtvcBlockConverter converter;
    // The lambda runs once, before the manager's constructor, so the road already has its
    // converter when the manager first gets hold of the route.
    static AudioDeviceManager manager([&]() -> AudioDeviceManager::Parts {
        MiniAudioManager::sharedManager().setBlockConverter(&converter);
        return {&devices, &route, &recorder, &engine};
    }());
    return manager;
}

AudioManager& AudioManager::shared() {
    // Evaluating the arguments completes the device manager first, so it is destroyed after this
    // object and the reference held here stays valid.
    static AudioManager manager(AudioDeviceManager::shared(), AudioDeviceManager::shared().engine());
    return manager;
}
