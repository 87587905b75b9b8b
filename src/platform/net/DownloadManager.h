#pragma once
// Background downloads into a DownloadCache: a persisted task list (JSON) so unfinished
// downloads resume in a later process with an HTTP Range request guarded by If-Range (a file
// changed on the server starts over; one without a validator is never resumed), a concurrency
// limit, and
// runs (lists of URLs) that each complete exactly once. Lives on the main thread; every
// callback runs there.

#include "DownloadCache.h"
#include "ReplyPlan.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class DownloadManager : public QObject {
    Q_OBJECT
public:
    enum class Status { Waiting, Running, Succeeded, Failed };

    struct Progress {
        double fraction = 0;      // of the whole run: the mean of its files' fractions
        QString url;              // the file this report is about
        double fileFraction = 0;  // 0…1
        bool fileFinished = false;  // the file is now in the cache
    };
    using ProgressHandler = std::function<void(const Progress&)>;
    using Completion = std::function<void(bool allCached)>;

    struct Task {
        QString url;
        Status status = Status::Waiting;
        qint64 expectedSize = -1;  // checked when ≥ 0
        QString validator;         // the partial file's ETag or Last-Modified, sent as If-Range
    };

    // The task list is kept in `root`/`identifier` + "_Tasks.plist" (JSON content).
    DownloadManager(const QString& identifier, const QString& root, QObject* parent = nullptr);
    ~DownloadManager() override;

    const DownloadCache& cache() const { return cache_; }
    QString taskListPath() const;

    int maxConcurrent() const { return maxConcurrent_; }
    void setMaxConcurrent(int limit);
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    // http is accepted only when allowed (the test service); https always.
    void setAllowHttp(bool allow) { allowHttp_ = allow; }
    bool isFetchable(const QString& urlText) const;

    // Starts a run. Files already cached count as done; a URL given twice is fetched once; a
    // URL being downloaded already (by a resume or another run) is joined. `completion` runs
    // exactly once, true only when every file of the run is cached (an empty run: at once,
    // queued). `expectedSizes` (URL → bytes) rejects files of another size.
    void download(const QStringList& urls, ProgressHandler progress, Completion completion,
                  const QHash<QString, qint64>& expectedSizes = {});

    // Starts every unfinished task of the persisted list again, reporting to no run.
    void resumeAll();

    // Deletes a cached file that proved unusable; its task no longer counts as succeeded, so a
    // later run or resume fetches it again.
    void discard(const QString& url);

    QList<Task> tasks() const;
    int runningCount() const;

    // A reply to a request that asked for the bytes from `offset` on (0: the whole file): a 206
    // whose Content-Range starts there continues the partial file, a 200 starts it over, and
    // anything else writes nothing (the task fails).
    static ReplyPlan planReply(int status, qint64 offset, const QByteArray& contentRange,
                               const QByteArray& contentLength);

private:
    struct Active;
    struct Run;

    void loadTasks();
    void saveTasks() const;
    Task* findTask(const QString& url);
    void enqueue(const QString& url, qint64 expectedSize);
    void startNext();
    void start(Task& task);
    void decide(const QString& url, Active& active);
    void onData(const QString& url);
    void onProgress(const QString& url, qint64 received, qint64 total);
    void onFinished(const QString& url);
    void settle(const QString& url, bool ok);
    void report(const QString& url, double fileFraction, bool finished);
    void finishRunIfDone(const std::shared_ptr<Run>& run);

    DownloadCache cache_;
    QString identifier_;
    QNetworkAccessManager* network_;
    int maxConcurrent_ = 1;
    int timeoutMs_ = 60000;
    bool allowHttp_ = false;
    QList<Task> tasks_;
    QStringList queue_;  // waiting URLs in start order
    std::map<QString, std::unique_ptr<Active>> active_;
    std::map<quint64, std::shared_ptr<Run>> runs_;
    quint64 nextRunId_ = 1;
};
