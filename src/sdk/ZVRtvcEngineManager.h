#pragma once
// Puts a voice into the engine: restyle only when the running engine already holds the voice's
// model files, otherwise start it (or stop and restart it) with the voice's three files from
// the cache, in ascending `bid` order, then apply the voice's style.
//
// Everything is decided on the main thread from the catalogue as it stands; the engine
// commands are then issued in order, so a quick second switch sees the first one's outcome.

#include "DownloadCache.h"
#include "ZVRtvcModels.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

class ZorvaneEngine;

class ZVRtvcEngineManager {
public:
    // success gets currIds. A start answers once the engine has loaded the files: on the main
    // thread when the engine was stopped, on the engine's serial queue after a stop and restart. A
    // file the engine refuses fails the switch (on the main thread) and leaves the cache, as does a
    // speaker-info file that gives no usable style. A switch that fails keeps the voice that was
    // converting: when the engine had stopped it for the new files, the failure is told once it is
    // loaded again. A restyle answers at once, or behind a start still queued, on the main thread.
    using Success = std::function<void(const QString& currIds)>;
    using Failure = std::function<void(const QString& message)>;

    static ZVRtvcEngineManager& shared();

    std::optional<QString> currIds;   // "id1:…  id2:…  id3:…" of the last start
    std::optional<QList<qint64>> ids;  // binFileIds of the voice last started

    void switchSpeaker(const ZVRtvcSpeakerItemRef& item, int sampleRate, Success success, Failure failure);

    // Unloads the engine (queued); the completion runs on the engine's serial queue.
    void stopEngine(std::function<void()> completion = {});

    // The three model files a voice's binFileIds select, in ascending bid; empty when one is missing
    // from the catalogue.
    static std::vector<ZVRtvcBinFileItemRef> modelFiles(const QList<qint64>& binFileIds);
    static std::optional<QString> cachedFilePath(const QString& url, const DownloadCache& cache);
    static bool isFileCached(const QString& url, const DownloadCache& cache);

    void resetForTesting();

private:
    struct Start {
        std::array<QString, 3> urls;
        std::array<std::string, 3> paths;
    };
    // A voice as the engine holds it: its files, the item and style last applied, and the state
    // the manager shows for it.
    struct Voice {
        Start start;
        ZVRtvcSpeakerItemRef item;
        std::shared_ptr<const std::vector<float>> style;
        std::optional<QList<qint64>> ids;
        std::optional<QString> currIds;
    };
    // The files of a start, or the failure message. Updates currIds as soon as the files are chosen.
    std::optional<Start> resolveStart(const QList<qint64>& binFileIds, QString& message);
    // The voice's style (kept on the item after its first decoding), or none; a cached file that
    // does not decode to a usable style leaves the cache.
    std::shared_ptr<const std::vector<float>> resolveStyle(const ZVRtvcSpeakerItemRef& item);
    static void discard(const QString& url);
    // Queues the load and the style; the outcome is reported once the load has run. When the load
    // is refused, the refused files leave the cache and `kept` is started again.
    void issueStart(ZorvaneEngine& engine, const Voice& voice, int sampleRate, Success success, Failure failure,
                    bool reportOnMain, std::optional<Voice> kept = std::nullopt);
    // Whether the engine holds models once every queued start and stop has run.
    bool engineLoaded(ZorvaneEngine& engine) const;
    void expectLoaded(ZorvaneEngine& engine, bool loaded);

    int pendingChanges_ = 0;  // queued starts and stops that have not run yet
    int changes_ = 0;              // starts and stops issued so far
    std::optional<Voice> loaded_;  // the voice last started, as restyles left it
    bool expectedLoaded_ = false;
};
