/*
 * Switches the shared engine to a speaker's voice, using files that are already in the cache.
 * switchSpeaker picks one of two paths: restyle keeps the loaded model files and reports within
 * the call, while start resolves three files and a style, hands them to replaceEngine and finishes
 * when its result reaches the main thread. Until then starting_ is set and further requests wait
 * in waiting_, which nextSwitch empties in order. ids and currIds describe the loaded files, and
 * later switches are compared with ids.
 */
#include "ZVRtvcEngineManager.h"

#include "MainQueue.h"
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

// Runs the work at once when already on the main thread and queues it otherwise, so an engine
// result delivered elsewhere does not touch the manager's state from another thread.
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

// The engine refuses a style without 192 finite values. The styles of trained voices stay within a
// few units of zero (the test voices' within 0.5); a value far beyond that silences the voice.
bool ZVRtvcEngineManager::usableStyle(const std::vector<float>& style) {
    // The length is checked first, because begin() + 192 must not pass the end. NaN fails the
    // comparison, so it is refused along with infinite and oversized values.
    return style.size() >= 192 &&
           std::all_of(style.begin(), style.begin() + 192, [](float v) { return std::fabs(v) <= kStyleBound; });
}

void ZVRtvcEngineManager::stopEngine(std::function<void()> completion) {
    ZVRtvcSharedEngine::get().stopEngine(std::move(completion));
}

// Picks one catalogue file for each of three slots and returns either all three or none. With ids
// {7, 9}, the first two slots take the files with ids 7 and 9, and the third takes a file that has
// no id.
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
        // A single unmatched slot voids the whole choice; callers test for the empty result.
        if (!found)
            return {};
        chosen.push_back(found);
    }
    // The engine receives the paths in this order. A missing bid counts as 0, and files with equal
    // bids keep the order of the voice's ids.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return a->bid.value_or(0) < b->bid.value_or(0); });
    return chosen;
}

std::optional<ZVRtvcEngineManager::Start> ZVRtvcEngineManager::resolveStart(const QList<qint64>& binFileIds,
                                                                            QString& message) {
    // Set up front, so each early return below leaves the caller with a message.
    message = anError;
    const auto chosen = modelFiles(binFileIds);
    if (chosen.empty())
        return std::nullopt;
    // Written before the cache is checked, so it changes even when this method then fails. start()
    // relies on that: it reads the text from here and puts the running voice's value back.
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

// Returns the style kept on the item, or reads and parses the cached speaker file. Null means that
// the file is not cached or its style is unusable.
std::shared_ptr<const std::vector<float>> ZVRtvcEngineManager::resolveStyle(const ZVRtvcSpeakerItemRef& item) {
    if (item->relustSpeaker)
        return item->relustSpeaker;
    const DownloadCache& cache = ZVRtvcDownFileManager::shared().cache();
    if (!item->speakerInfo || !isFileCached(*item->speakerInfo, cache))
        return nullptr;
    // An unreadable file becomes empty text, and whatever is parsed from it still has to pass
    // usableStyle.
    const std::string text = ZVRtvcRequestAPIManager::readSpeakerInfo(*cachedFilePath(*item->speakerInfo, cache))
                                 .value_or(QString())
                                 .toStdString();
    std::vector<float> style = ZorvaneEngine::getSpeakersInfo(text);
    if (!usableStyle(style)) {
        // Like a refused model file, it leaves the cache so the next use downloads it again.
        discard(*item->speakerInfo);
        return nullptr;
    }
    // Kept on the item, so later switches to this speaker skip reading and parsing.
    item->relustSpeaker = std::make_shared<const std::vector<float>>(std::move(style));
    return item->relustSpeaker;
}

void ZVRtvcEngineManager::discard(const QString& url) {
    ZVRtvcDownFileManager::shared().sessionManager().discard(url);
}

void ZVRtvcEngineManager::switchSpeaker(const ZVRtvcSpeakerItemRef& item, int sampleRate, Success success,
                                        Failure failure) {
    if (starting_) {
        // The whole request is repeated later, so the choice between restyling and starting is
        // made against the voice loaded by then. Item and callbacks are captured by value because
        // the caller's may be gone.
        waiting_.push_back([=, this] { switchSpeaker(item, sampleRate, success, failure); });
        return;
    }
    ZorvaneEngine& engine = ZVRtvcSharedEngine::get();
    const auto& fileIds = item->binFileIds;
    // The loaded files can stay when the engine runs and the item lists each id in ids. With ids
    // {1, 2, 3}, an item listing {3, 1, 2, 4} is only restyled, while {1, 2, 5} needs a full
    // start. An item without an id list, or a loaded voice without ids, also keeps the files.
    const bool keepsFiles =
        engine.getEngineStatus() &&
        (!fileIds || !ids || ids->isEmpty() ||
         (!fileIds->isEmpty() && std::all_of(ids->begin(), ids->end(), [&](qint64 id) { return fileIds->contains(id); })));
    if (keepsFiles)
        return restyle(engine, item, std::move(success), std::move(failure));
    // Reached without an id list only when the engine is not running. start() dereferences the
    // list, so it must not get past here.
    if (!fileIds)
        return failure(noBinFileIds);
    start(engine, item, sampleRate, std::move(success), std::move(failure));
}

void ZVRtvcEngineManager::restyle(ZorvaneEngine& engine, const ZVRtvcSpeakerItemRef& item, Success success,
                                  Failure failure) {
    const auto style = resolveStyle(item);
    if (!style || !engine.setSpeakersStyle(*style))
        return failure(noStyle);
    // The current speaker changes only after the engine has taken the style. currIds stays,
    // because the model files are the same.
    ZVRtvcInfoManager::shared().currSpeaker = item;
    success(currIds.value_or(QString()));
}

// The files and the style are checked here and by the engine's load, all before the voice that
// converts is touched; a refusal leaves it (and currIds) as it was.
void ZVRtvcEngineManager::start(ZorvaneEngine& engine, const ZVRtvcSpeakerItemRef& item, int sampleRate,
                                Success success, Failure failure) {
    const bool running = engine.getEngineStatus();
    const std::optional<QString> kept = currIds;
    QString message;
    const auto files = resolveStart(*item->binFileIds, message);
    // The new voice's text is taken before currIds is put back, and is stored again once the
    // engine has loaded the files.
    const QString text = currIds.value_or(QString());
    if (running)
        currIds = kept;  // the running voice's until the new one is in place
    // The style is not looked up without files, so a failure there is reported with the message
    // from resolveStart.
    const auto style = files ? resolveStyle(item) : nullptr;
    if (!files || !style)
        return failure(files ? noStyle : message);
    // Set before the call, so that a result delivered straight away still finds it set and clears
    // it. The refusals above return without setting it, so they do not hold up the queue.
    starting_ = true;
    engine.replaceEngine(
        files->paths[0], files->paths[1], files->paths[2], sampleRate, *style,
        [this, urls = files->urls, item, text, success, failure](ZorvaneEngine::StartResult result) {
            onMainThread([=, this] {
                // Cleared before the callbacks run, so a handler that calls switchSpeaker is
                // served directly instead of joining the queue.
                starting_ = false;
                if (result.loaded) {
                    currIds = text;
                    // ids changes only here, after a successful load, so it matches the files the
                    // engine really holds.
                    ids = item->binFileIds;
                    ZVRtvcInfoManager::shared().currSpeaker = item;
                    success(text);
                } else {
                    // Each refused file leaves the cache, so the voice is downloaded again before its
                    // next use.
                    for (size_t k = 0; k < urls.size(); ++k)
                        if (result.refused[k])
                            discard(urls[k]);
                    failure(anError);
                }
                // Comes after the callbacks, so the finished switch is reported before the next
                // waiting one begins.
                nextSwitch();
            });
        });
}

void ZVRtvcEngineManager::nextSwitch() {
    // Requests that finish within the call, such as restyles and refusals, are worked off one
    // after another. A full start sets starting_ and ends the loop, and its result calls this
    // method again.
    while (!starting_ && !waiting_.empty()) {
        auto next = std::move(waiting_.front());
        // Removed before it runs, because the request may itself add to waiting_.
        waiting_.pop_front();
        next();
    }
}
