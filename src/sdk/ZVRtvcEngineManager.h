#pragma once
// Puts a voice into the engine: restyle only when the running engine already holds the voice's
// model files, otherwise start it with the voice's three files from the cache, in ascending `bid`
// order, and the voice's style.
//
// Everything is decided on the main thread from the catalogue as it stands. Nothing touches the
// voice that converts before the new voice's files and style have passed their checks: a start
// reads the files beside it and replaces it only then. Switches run one at a time: one that comes
// while a start is under way waits for its outcome.

#include "DownloadCache.h"
#include "ZVRtvcModels.h"

#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <optional>

class ZorvaneEngine;

class ZVRtvcEngineManager {
public:
    // success gets currIds; both answer on the main thread, a start once the engine has the new
    // voice in place. A file the engine refuses fails the switch and leaves the cache, as does a
    // speaker-info file that gives no usable style; a failed switch leaves the voice that was
    // converting as it was.
    using Success = std::function<void(const QString& currIds)>;
    using Failure = std::function<void(const QString& message)>;

    static ZVRtvcEngineManager& shared();

    std::optional<QString> currIds;   // "id1:…  id2:…  id3:…" of the last start
    std::optional<QList<qint64>> ids;  // binFileIds of the voice last started

    void switchSpeaker(const ZVRtvcSpeakerItemRef& item, int sampleRate, Success success, Failure failure);

    // Unloads the engine (queued), also overtaking a start under way; the completion runs on the
    // engine's serial queue.
    void stopEngine(std::function<void()> completion = {});

    // The three model files a voice's binFileIds select, in ascending bid; empty when one is missing
    // from the catalogue.
    static std::vector<ZVRtvcBinFileItemRef> modelFiles(const QList<qint64>& binFileIds);
    static std::optional<QString> cachedFilePath(const QString& url, const DownloadCache& cache);
    static bool isFileCached(const QString& url, const DownloadCache& cache);
    // A style a trained voice can hold: 192 finite values, none beyond kStyleBound in magnitude.
    static bool usableStyle(const std::vector<float>& style);
    static constexpr float kStyleBound = 64.f;

    void resetForTesting();

private:
    struct Start {
        std::array<QString, 3> urls;
        std::array<std::string, 3> paths;
    };
    // The files of a start, or the failure message. Updates currIds as soon as the files are chosen.
    std::optional<Start> resolveStart(const QList<qint64>& binFileIds, QString& message);
    // The voice's style (kept on the item after its first decoding), or none; a cached file that
    // does not decode to a usable style leaves the cache.
    std::shared_ptr<const std::vector<float>> resolveStyle(const ZVRtvcSpeakerItemRef& item);
    static void discard(const QString& url);
    void restyle(ZorvaneEngine& engine, const ZVRtvcSpeakerItemRef& item, Success success, Failure failure);
    void start(ZorvaneEngine& engine, const ZVRtvcSpeakerItemRef& item, int sampleRate, Success success,
               Failure failure);
    void nextSwitch();

    bool starting_ = false;                      // a start is under way
    std::deque<std::function<void()>> waiting_;  // switches behind it
};
