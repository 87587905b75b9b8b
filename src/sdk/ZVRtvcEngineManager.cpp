#include "ZVRtvcEngineManager.h"

#include "MainQueue.h"
#include "SerialQueue.h"
#include "ZVRtvcDownFileManager.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcSharedEngine.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {
const QString noBinFileIds = "The current voice binFileIds does not exist";
const QString anError = "An error occurred";
const QString noStyle = "Voice setting failed, unable to obtain resources";

// The engine refuses a style without 192 finite values; such a voice cannot be applied.
bool usableStyle(const std::vector<float>& style) {
    return style.size() >= 192 && std::all_of(style.begin(), style.begin() + 192, [](float v) { return std::isfinite(v); });
}

void onMainThread(std::function<void()> work) {
    if (MainQueue::isMainThread())
        work();
    else
        MainQueue::async(std::move(work));
}
}  // namespace

ZVRtvcEngineManager& ZVRtvcEngineManager::shared() {
    static ZVRtvcEngineManager instance;
    return instance;
}

void ZVRtvcEngineManager::resetForTesting() { *this = ZVRtvcEngineManager(); }

std::optional<QString> ZVRtvcEngineManager::cachedFilePath(const QString& url, const DownloadCache& cache) {
    return cache.filePath(url);
}

bool ZVRtvcEngineManager::isFileCached(const QString& url, const DownloadCache& cache) { return cache.isCached(url); }

bool ZVRtvcEngineManager::engineLoaded(ZorvaneEngine& engine) const {
    return pendingChanges_ > 0 ? expectedLoaded_ : engine.getEngineStatus();
}

void ZVRtvcEngineManager::expectLoaded(ZorvaneEngine& engine, bool loaded) {
    expectedLoaded_ = loaded;
    ++changes_;
    SerialQueue* queue = engine.engineQueue();
    if (!queue)
        return;  // an engine without a queue changes state at once
    ++pendingChanges_;
    if (!queue->async([this] { MainQueue::async([this] { --pendingChanges_; }); }))
        --pendingChanges_;  // the queue has shut down
}

void ZVRtvcEngineManager::stopEngine(std::function<void()> completion) {
    ZorvaneEngine& engine = ZVRtvcSharedEngine::get();
    engine.stopEngine(std::move(completion));
    expectLoaded(engine, false);
    loaded_.reset();
}

std::vector<ZVRtvcBinFileItemRef> ZVRtvcEngineManager::modelFiles(const QList<qint64>& binFileIds) {
    const auto catalogue = ZVRtvcInfoManager::shared().speakerListModel;
    if (!catalogue || !catalogue->binFiles)
        return {};
    std::vector<ZVRtvcBinFileItemRef> chosen;
    for (int k = 0; k < 3; ++k) {
        // A voice listing fewer than three ids matches files without an id.
        const bool hasWanted = k < binFileIds.size();
        ZVRtvcBinFileItemRef found;
        for (const auto& file : *catalogue->binFiles) {
            if (file->id.has_value() == hasWanted && (!hasWanted || *file->id == binFileIds[k]))
                found = file;  // the last match wins
        }
        if (!found)
            return {};
        chosen.push_back(found);
    }
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a->bid.value_or(0) < b->bid.value_or(0); });
    return chosen;
}

std::optional<ZVRtvcEngineManager::Start> ZVRtvcEngineManager::resolveStart(const QList<qint64>& binFileIds,
                                                                            QString& message) {
    message = anError;
    const auto chosen = modelFiles(binFileIds);
    if (chosen.empty())
        return std::nullopt;
    currIds = QString("id1:%1  id2:%2  id3:%3")
                  .arg(chosen[0]->id.value_or(0))
                  .arg(chosen[1]->id.value_or(0))
                  .arg(chosen[2]->id.value_or(0));
    const DownloadCache& cache = ZVRtvcDownFileManager::shared().cache();
    Start start;
    for (int k = 0; k < 3; ++k) {
        const auto& url = chosen[size_t(k)]->file;
        if (!url || !isFileCached(*url, cache))
            return std::nullopt;
        start.urls[k] = *url;
        start.paths[k] = cachedFilePath(*url, cache)->toStdString();
    }
    return start;
}

std::shared_ptr<const std::vector<float>> ZVRtvcEngineManager::resolveStyle(const ZVRtvcSpeakerItemRef& item) {
    if (item->relustSpeaker)
        return item->relustSpeaker;
    const DownloadCache& cache = ZVRtvcDownFileManager::shared().cache();
    if (!item->speakerInfo || !isFileCached(*item->speakerInfo, cache))
        return nullptr;
    const std::string text = ZVRtvcRequestAPIManager::readSpeakerInfo(*cachedFilePath(*item->speakerInfo, cache))
                                 .value_or(QString())
                                 .toStdString();
    std::vector<float> style = ZorvaneEngine::getSpeakersInfo(text);
    if (!usableStyle(style)) {
        // Like a refused model file, it leaves the cache so the next use downloads it again.
        discard(*item->speakerInfo);
        return nullptr;
    }
    item->relustSpeaker = std::make_shared<const std::vector<float>>(std::move(style));
    return item->relustSpeaker;
}

void ZVRtvcEngineManager::discard(const QString& url) {
    ZVRtvcDownFileManager::shared().sessionManager().discard(url);
}

void ZVRtvcEngineManager::issueStart(ZorvaneEngine& engine, const Voice& voice, int sampleRate, Success success,
                                     Failure failure, bool reportOnMain, std::optional<Voice> kept) {
    const QString text = voice.currIds.value_or(QString());
    const int change = changes_ + 1;  // expectLoaded below counts this start
    engine.startEngine(
        voice.start.paths[0], voice.start.paths[1], voice.start.paths[2], sampleRate,
        [this, urls = voice.start.urls, text, success, failure, reportOnMain, kept, sampleRate,
         change](ZorvaneEngine::StartResult result) {
            if (!result.loaded) {
                // Each refused file leaves the cache, so the voice is downloaded again before its
                // next use. Unless another start or stop came since, the voice that converted
                // before the switch is loaded again, and the failure told once it is back.
                return MainQueue::async([=, this] {
                    for (size_t k = 0; k < urls.size(); ++k)
                        if (result.refused[k])
                            discard(urls[k]);
                    if (!kept || changes_ != change)
                        return failure(anError);
                    const auto tell = [failure](const QString&) { failure(anError); };
                    issueStart(ZVRtvcSharedEngine::get(), *kept, sampleRate, tell, tell, true);
                });
            }
            reportOnMain ? onMainThread([=] { success(text); }) : success(text);
        });
    expectLoaded(engine, true);
    loaded_ = voice;
    currIds = voice.currIds;
    ids = voice.ids;
    engine.setSpeakersStyle(*voice.style);
    ZVRtvcInfoManager::shared().currSpeaker = voice.item;
}

void ZVRtvcEngineManager::switchSpeaker(const ZVRtvcSpeakerItemRef& item, int sampleRate, Success success,
                                        Failure failure) {
    ZorvaneEngine& engine = ZVRtvcSharedEngine::get();
    const auto& fileIds = item->binFileIds;

    if (!engineLoaded(engine)) {
        if (!fileIds)
            return failure(noBinFileIds);
        QString message;
        const auto start = resolveStart(*fileIds, message);
        if (!start)
            return failure(message);
        const auto style = resolveStyle(item);
        if (!style)
            return failure(noStyle);
        return issueStart(engine, {*start, item, style, fileIds, currIds}, sampleRate, success, failure, true);
    }

    const bool keepsFiles = !fileIds || !ids || ids->isEmpty() ||
                            (!fileIds->isEmpty() &&
                             std::all_of(ids->begin(), ids->end(), [&](qint64 id) { return fileIds->contains(id); }));
    if (keepsFiles) {
        const auto style = resolveStyle(item);
        if (!style || !engine.setSpeakersStyle(*style))
            return failure(noStyle);
        ZVRtvcInfoManager::shared().currSpeaker = item;
        if (loaded_) {
            loaded_->item = item;
            loaded_->style = style;
        }
        const QString text = currIds.value_or(QString());
        if (pendingChanges_ == 0)
            return success(text);
        // A start still queued may yet be refused: the outcome waits for it.
        engine.engineQueue()->async([&engine, text, success, failure] {
            const bool loaded = engine.getEngineStatus();
            onMainThread([=] { loaded ? success(text) : failure(anError); });
        });
        return;
    }

    // Other files: stop, then start with the new ones; the outcome is reported from the engine's
    // queue once the load has run. A switch that fails keeps the voice that converted before it.
    const std::optional<Voice> kept = loaded_;
    QString message;
    const auto start = resolveStart(*fileIds, message);
    const auto style = start ? resolveStyle(item) : nullptr;
    if (!start || !style) {
        if (kept)
            currIds = kept->currIds;
        return failure(start ? noStyle : message);
    }
    stopEngine();
    issueStart(engine, {*start, item, style, fileIds, currIds}, sampleRate, success, failure, false, kept);
}
