#pragma once
// The voice-file cache: the "ZVRtvcFile" folder under the user's caches folder, filled from the
// catalogue's URLs by the download manager. A file is checked against the length its own HTTP
// reply gives; the catalogue's stated size is not read. Main thread only.

#include "DownloadManager.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ZVRtvcDownFileManager {
public:
    using ProgressCallback = std::function<void(double fraction)>;
    using CompletionCallback = std::function<void(bool ok)>;

    static ZVRtvcDownFileManager& shared();
    static QString cacheRoot();  // <user caches>/ZVRtvcFile

    QStringList downStringArray;        // the pending run, set by prepareMissingDownloads
    QStringList downSucessStringArray;  // emptied when a run is prepared

    const DownloadCache& cache() const { return sessionManager_->cache(); }
    DownloadManager& sessionManager() { return *sessionManager_; }

    // Restarts the unfinished downloads of the persisted task list (they report to no run).
    void resumeDownloads();
    // Catalogue files not cached, model files first, then speaker-info files; none without a catalogue.
    std::optional<QStringList> missingFiles() const;
    // Downloads downStringArray one at a time; model files (".bin") weigh 0.8 of the progress.
    void downloadMissing(ProgressCallback progress, CompletionCallback completion);
    // Downloads any URLs, six at a time; progress is the run's overall fraction.
    void downloadFiles(const QStringList& urls, ProgressCallback progress, CompletionCallback completion);

    // Tests: a fresh manager over the current caches folder.
    void resetForTesting();

private:
    ZVRtvcDownFileManager();
    void prepareSession();

    std::unique_ptr<DownloadManager> sessionManager_;
};
