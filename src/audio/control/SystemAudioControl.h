#pragma once
// The managers' view of the engine SDK, and the audio road's conversion entry over it.

#include "AudioBackends.h"
#include "AudioRoadAdapters.h"
#include "BlockConverter.h"

class ZVRtvcEngineSdk : public EngineSdk {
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
    // Closes the road's capture first: its callback must never reach a converter that is gone.
    ~ZVRtvcBlockConverter() override;
    std::size_t convertBlock(const std::int16_t* block, std::size_t frames, const ConversionSettings& settings,
                             std::int16_t* out, std::size_t capacity) override;
};
