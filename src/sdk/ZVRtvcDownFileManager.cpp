/*
 * Finds the catalogue files that are not cached and downloads them through one shared
 * DownloadManager. downloadMissing works from downStringArray, which must be filled beforehand,
 * and turns per-file progress into a weighted total; downloadFiles takes its own list and passes
 * the manager's overall fraction on. Each way of starting downloads calls prepareSession first, so
 * the manager follows the environment's present HTTP setting.
 */
#include "ZVRtvcDownFileManager.h"

#include "Paths.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestManager.h"

#include <QDebug>

namespace {
constexpr const char* sessionIdentifier = "ZVDownloadSession";
}

ZVRtvcDownFileManager& ZVRtvcDownFileManager::shared() {
    static ZVRtvcDownFileManager instance;
    return instance;
}

QString ZVRtvcDownFileManager::cacheRoot() { return Paths::userCaches() + "/ZVRtvcFile"; }

ZVRtvcDownFileManager::ZVRtvcDownFileManager()
    : sessionManager_(std::make_unique<DownloadManager>(sessionIdentifier, cacheRoot())) {}

void ZVRtvcDownFileManager::resetForTesting() {
    // cacheRoot() is evaluated again here, so the new manager follows a caches folder that has
    // changed since.
    sessionManager_ = std::make_unique<DownloadManager>(sessionIdentifier, cacheRoot());
    downStringArray.clear();
    downSucessStringArray.clear();
}

void ZVRtvcDownFileManager::prepareSession() { sessionManager_->setAllowHttp(ZVRtvcEnvironment::allowsHttp()); }

void ZVRtvcDownFileManager::resumeDownloads() {
    prepareSession();
    sessionManager_->resumeAll();
    qInfo().noquote() << cacheRoot();
}

std::optional<QStringList> ZVRtvcDownFileManager::missingFiles() const {
    const auto& catalogue = ZVRtvcInfoManager::shared().speakerListModel;
    // No value means there is no catalogue to compare with, while an empty list means that nothing
    // is missing.
    if (!catalogue)
        return std::nullopt;
    QStringList missing;
    auto consider = [&](const std::optional<QString>& url) {
        if (url && !cache().isCached(*url))
            missing.append(*url);
    };
    for (const auto& file : catalogue->binFiles.value_or(QList<ZVRtvcBinFileItemRef>{}))
        consider(file->file);
    for (const auto& speaker : catalogue->speakers.value_or(QList<ZVRtvcSpeakerItemRef>{}))
        consider(speaker->speakerInfo);
    return missing;
}

void ZVRtvcDownFileManager::downloadMissing(ProgressCallback progress, CompletionCallback completion) {
    const QStringList list = downStringArray;
    const auto binCount = std::count_if(list.begin(), list.end(), [](const QString& u) { return u.contains(".bin"); });
    const auto otherCount = list.size() - binCount;
    // With both kinds present, model files share 0.8 and the others 0.2. With only one kind, that
    // kind carries the whole progress.
    const double binWeight = otherCount == 0 ? 1.0 : binCount == 0 ? 0.0 : 0.8;
    const double otherWeight = 1.0 - binWeight;
    // A URL listed twice is fetched once and carries both shares.
    auto weights = std::make_shared<QHash<QString, double>>();
    // With three model files and two others, each model file weighs 0.8 / 3, about 0.267, and each
    // other file 0.2 / 2 = 0.1. Neither division meets a zero count, because the URL at hand is
    // itself counted in its kind.
    for (const auto& url : list)
        (*weights)[url] += url.contains(".bin") ? binWeight / double(binCount) : otherWeight / double(otherCount);

    struct State {
        double done = 0;
        // Below zero, so that a first report of 0 still gets through.
        double last = -1;
        qsizetype finished = 0;
    };
    auto state = std::make_shared<State>();
    // Rounding of the summed shares must not make the reported fraction step back or pass 1.
    auto report = [progress, state](double value) {
        value = std::min(value, 1.0);
        if (value <= state->last)
            return;
        state->last = value;
        if (progress)
            progress(value);
    };
    prepareSession();
    // The limit belongs to the shared manager, so each kind of run sets its own before it starts.
    sessionManager_->setMaxConcurrent(1);
    sessionManager_->download(
        list,
        [weights, state, report](const DownloadManager::Progress& p) {
            const double weight = weights->value(p.url);
            // A file in progress adds its part on top of the finished ones without changing done,
            // which grows only when a file finishes.
            if (!p.fileFinished)
                return report(state->done + weight * p.fileFraction);
            state->done += weight;
            // The count is compared with the number of distinct URLs, and the last one reports
            // exactly 1, whatever the rounded sum came to.
            report(++state->finished == weights->size() ? 1.0 : state->done);
        },
        [completion](bool ok) {
            if (completion)
                completion(ok);
        });
}

void ZVRtvcDownFileManager::downloadFiles(const QStringList& urls, ProgressCallback progress,
                                          CompletionCallback completion) {
    prepareSession();
    sessionManager_->setMaxConcurrent(6);
    sessionManager_->download(
        urls,
        [progress](const DownloadManager::Progress& p) {
            if (progress)
                progress(p.fraction);
        },
        [completion](bool ok) {
            if (completion)
                completion(ok);
        });
}
