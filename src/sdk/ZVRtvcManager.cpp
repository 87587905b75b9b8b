/*
 * Passes the application's calls on to the request, download and engine classes and keeps no state
 * of its own. The catalogue and sign-in flag are read from ZVRtvcInfoManager, cached files are
 * looked up in the download manager's cache, and audio blocks go straight to the shared engine. A
 * voice switch has two stages: the service has to accept the voice before the engine is asked to
 * change. Reloading the catalogue and switching voices need an earlier sign-in, and
 * prepareMissingDownloads() sets the lists of a run before downloadMissing() starts it.
 */
#include "ZVRtvcManager.h"

#include "ZVRtvcDownFileManager.h"
#include "ZVRtvcEngineManager.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"
#include "ZVRtvcSharedEngine.h"

#include <QFile>
#include <algorithm>

namespace {
const QString notLoggedIn = "User not logged in";
}

ZVRtvcManager& ZVRtvcManager::shared() {
    static ZVRtvcManager instance;
    return instance;
}

// Asks for the engine at construction, so that it exists once shared() has returned; the per-block
// entry only looks it up and reports NotLoaded while there is none.
ZVRtvcManager::ZVRtvcManager() { ZVRtvcSharedEngine::get(); }

void ZVRtvcManager::login(const QString& token, Done success, Failed failure) {
    ZVRtvcRequestAPIManager::login(token, std::move(success), std::move(failure));
}

void ZVRtvcManager::getSpeakerList(Done success, Failed failure) {
    if (!ZVRtvcInfoManager::shared().isLogin)
        return failure(notLoggedIn);
    ZVRtvcRequestAPIManager::getSpeakerList(std::move(success), std::move(failure));
}

void ZVRtvcManager::resumeDownloads() { ZVRtvcDownFileManager::shared().resumeDownloads(); }

bool ZVRtvcManager::prepareMissingDownloads() {
    auto& downloads = ZVRtvcDownFileManager::shared();
    // No result and an empty list are treated alike, and the return comes before either list is
    // written. Otherwise both lists change together, so that the new run starts with nothing
    // counted as finished.
    const auto missing = downloads.missingFiles();
    if (!missing || missing->isEmpty())
        return false;
    downloads.downStringArray = *missing;
    downloads.downSucessStringArray.clear();
    return true;
}

void ZVRtvcManager::downloadMissing(Progress progress, Completion completion) {
    ZVRtvcDownFileManager::shared().downloadMissing(std::move(progress), std::move(completion));
}

void ZVRtvcManager::downloadFiles(const QStringList& urls, Progress progress, Completion completion) {
    ZVRtvcDownFileManager::shared().downloadFiles(urls, std::move(progress), std::move(completion));
}

void ZVRtvcManager::setSpeaker(qint64 speakerId, int sampleRate, std::function<void(const QString&)> success,
                               Failed failure) {
    if (!ZVRtvcInfoManager::shared().isLogin)
        return failure(notLoggedIn);
    // The item is looked up before the request and captured by shared pointer. A catalogue reload
    // while the request is under way replaces the list, but this voice stays alive and the switch
    // uses the entry chosen here.
    ZVRtvcSpeakerItemRef item = speakerItem(speakerId);
    if (!item)
        return failure("No current voice");
    ZVRtvcRequestAPIManager::setSpeaker(
        speakerId,
        [item, sampleRate, success, failure](const ZVRtvcNetResult&) {
            ZVRtvcEngineManager::shared().switchSpeaker(item, sampleRate, success, failure);
        },
        failure);
}

int ZVRtvcManager::speakerResourceState(qint64 speakerId) const {
    const ZVRtvcSpeakerItemRef item = speakerItem(speakerId);
    if (!item || !item->speakerInfo)
        return 0;
    const DownloadCache& cache = ZVRtvcDownFileManager::shared().cache();
    // A model file the engine refused has left the cache: the voice is downloaded again first.
    const auto models = item->binFileIds ? ZVRtvcEngineManager::modelFiles(*item->binFileIds)
                                         : std::vector<ZVRtvcBinFileItemRef>{};
    const bool modelsCached =
        std::all_of(models.begin(), models.end(), [&](const auto& file) { return !file->file || cache.isCached(*file->file); });
    // The && binds tighter than the ?:, so both conditions must hold for 1. A cached speaker-info
    // file with one uncached model file out of three gives 2.
    return cache.isCached(*item->speakerInfo) && modelsCached ? 1 : 2;
}

ZVRtvcSpeakerItemRef ZVRtvcManager::speakerItem(qint64 speakerId) const {
    // Linear search through the stored catalogue; null before a catalogue is stored or when it
    // came without a speakers list.
    const auto& catalogue = ZVRtvcInfoManager::shared().speakerListModel;
    if (!catalogue || !catalogue->speakers)
        return nullptr;
    for (const auto& item : *catalogue->speakers) {
        // The id is optional, and an empty optional never equals a number, so entries without an
        // id are passed over. With duplicate ids the first entry wins.
        if (item->id == speakerId)
            return item;
    }
    return nullptr;
}

ZorvaneEngine::BlockResult ZVRtvcManager::realTimeTranscribeData(std::span<const int16_t> block, int mode,
                                                                 float pitchFluctuation, float pitchOffset) noexcept {
    // Uses current(), which may be null, instead of get(), so that the capture thread does not set
    // up an engine here.
    ZorvaneEngine* engine = ZVRtvcSharedEngine::current();
    if (!engine)
        return {ZorvaneEngine::BlockStatus::NotLoaded, {}};
    return engine->getRealTimeSoundTransferData(block, mode, pitchFluctuation, pitchOffset);
}

QByteArray ZVRtvcManager::realTimeTranscribeData(const QByteArray& block, int mode, float pitchFluctuation,
                                                 float pitchOffset) {
    // Reads the bytes as 16-bit samples in the machine's byte order. The division drops an odd
    // last byte: 5 bytes give 2 samples.
    const std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(block.constData()),
                                           size_t(block.size()) / sizeof(int16_t));
    const auto result = realTimeTranscribeData(samples, mode, pitchFluctuation, pitchOffset);
    // Every status but Audio ends up as an empty array here; callers that must tell them apart
    // need the span version. QByteArray("") is empty but not null.
    if (result.status != ZorvaneEngine::BlockStatus::Audio)
        return QByteArray("");
    // Copies the samples, because result.audio is a view that the next call makes invalid.
    return QByteArray(reinterpret_cast<const char*>(result.audio.data()), qsizetype(result.audio.size_bytes()));
}

// Checks the file here first, so that a missing or empty one fails at once, inside this call,
// without queuing engine work. Later outcomes arrive through the engine's callback.
void ZVRtvcManager::getSoundDataCheck(const QString& path, std::function<void(float, float)> success,
                                      Failed failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure("File data acquisition failed");
    // Some special files report size 0 although they hold data, so a one-byte read settles whether
    // the file is really empty.
    if (file.size() == 0 && file.read(1).isEmpty())
        return failure("The file data is empty");
    // The engine is given the path, not this handle, and opens the recording itself, so the handle
    // is released first.
    file.close();
    using Outcome = ZorvaneEngine::CheckOutcome;
    ZVRtvcSharedEngine::get().getSoundDataCheck(
        path.toStdString(), [success, failure](Outcome outcome, float pitchFluctuation, float pitchOffset) {
            // There is no default case: an outcome added to the enum without a case here would
            // call neither callback and leave the caller waiting.
            switch (outcome) {
            case Outcome::Calibrated: return success(pitchFluctuation, pitchOffset);
            case Outcome::Unreadable: return failure("File data acquisition failed");
            case Outcome::Unsupported: return failure("The recording's format is not supported");
            case Outcome::Empty: return failure("The file data is empty");
            case Outcome::NotLoaded: return failure("No voice is loaded");
            case Outcome::NoVoice: return failure("No voice was found in the recording");
            case Outcome::NoSpread: return failure("The recording's pitch does not vary enough to calibrate");
            }
        });
}

void ZVRtvcManager::engineReset(Done completion) { ZVRtvcSharedEngine::get().engineReset(std::move(completion)); }

void ZVRtvcManager::stopEngine() {
    ZVRtvcEngineManager::shared().stopEngine([] {});
}

void ZVRtvcManager::setEnvironment(bool isProduction) { ZVRtvcEnvironment::setProduction(isProduction); }
