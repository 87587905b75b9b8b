#pragma once
// The one entry point of the engine SDK: sign-in, voice catalogue, voice-file cache and
// downloads, voice switches, per-block conversion, calibration, engine reset and the service
// environment. Every operation is called on the main thread except the per-block entry, and
// every callback runs on the main queue except where noted.

#include "ZVRtvcModels.h"
#include "ZorvaneEngine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <span>

class ZVRtvcManager {
public:
    using Done = std::function<void()>;
    using Failed = std::function<void(const QString& message)>;
    using Progress = std::function<void(double fraction)>;
    using Completion = std::function<void(bool ok)>;

    static ZVRtvcManager& shared();

    // Signs in with the user's service token, then loads the catalogue; success once it is stored.
    void login(const QString& token, Done success, Failed failure);
    // Reloads the catalogue; "User not logged in" at once before a sign-in.
    void getSpeakerList(Done success, Failed failure);
    // Restarts the unfinished voice-file downloads of an earlier run (start-up).
    void resumeDownloads();
    // Makes the catalogue's uncached files the pending run; false (pending run untouched) when none.
    bool prepareMissingDownloads();
    // Downloads the pending run one file at a time; completion exactly once.
    void downloadMissing(Progress progress, Completion completion);
    // Downloads any URLs into the voice-file cache, six at a time; completion exactly once.
    void downloadFiles(const QStringList& urls, Progress progress, Completion completion);
    // Switches the service and the engine to a voice; success gets the engine's file ids text, once
    // the engine holds the voice's files. When a running engine had to be stopped and restarted,
    // the callbacks run on the engine's serial queue "test.queue", not on the main queue.
    void setSpeaker(qint64 speakerId, int sampleRate, std::function<void(const QString& text)> success, Failed failure);
    // 0: unknown voice or no speaker-info URL; 1: its speaker-info file and model files are cached;
    // 2: one of them is not.
    int speakerResourceState(qint64 speakerId) const;
    ZVRtvcSpeakerItemRef speakerItem(qint64 speakerId) const;

    // The per-block entry for the capture thread: no allocation, no lock. Returns audio converted
    // from earlier blocks (a view into the engine's buffer, valid until the next call) and queues
    // this block; status NotLoaded also before the engine exists.
    static ZorvaneEngine::BlockResult realTimeTranscribeData(std::span<const int16_t> block, int mode,
                                                            float pitchFluctuation, float pitchOffset) noexcept;
    // The same on byte buffers (allocates; not for the capture thread). Never absent: empty when
    // the engine has nothing.
    static QByteArray realTimeTranscribeData(const QByteArray& block, int mode, float pitchFluctuation,
                                             float pitchOffset);

    // Calibration analysis of a recording; the two values on the main queue.
    void getSoundDataCheck(const QString& path, std::function<void(float pitchFluctuation, float pitchOffset)> success,
                           Failed failure);
    // The completion runs on the engine's serial queue "test.queue".
    void engineReset(Done completion);
    void stopEngine();
    // true: the production service and key; false: the test service and key.
    void setEnvironment(bool isProduction);

private:
    ZVRtvcManager();
};
