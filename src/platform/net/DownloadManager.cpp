/*
 * Fetches files into the cache, a limited number at a time, and keeps a task list on disk so that
 * unfinished ones can resume. A call to download makes a Run, queues what is not cached and starts
 * transfers. Each transfer has an Active entry: decide chooses from the first data how to write,
 * onData writes, and onFinished checks sizes and moves the file into place. settle then updates
 * the task and the runs waiting for it, and starts the next. Runs live in memory only, so tasks
 * resumed from the list have no handlers.
 */
#include "DownloadManager.h"

#include "MainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <filesystem>

// State of one transfer, kept in active_ from start until onFinished takes it out.
struct DownloadManager::Active {
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    qint64 offset = 0;   // bytes already in the partial file when the request went out
    qint64 total = -1;   // the whole file's size when the server says it
    // Set once the reply's status and headers have been judged, which happens once for each reply.
    bool decided = false;
    // True while every byte so far has reached the partial file. A refused reply, a failed open or
    // a short write leaves it false, and the task then fails.
    bool writing = false;
};

// One call of download. Several runs can wait for the same URL, which is still fetched only once.
struct DownloadManager::Run {
    QStringList urls;
    QHash<QString, double> fractions;
    // URLs this run still waits for; report and settle find the runs concerned through this set.
    QSet<QString> pending;
    QStringList doneAtStart;
    bool failed = false;
    // Holds the completion back until the queued first report has run, even if every transfer has
    // ended by then.
    bool announced = false;
    bool done = false;
    ProgressHandler progress;
    Completion completion;

    // Averages over files, not bytes: one file done and one half done give 0.75, whatever their
    // sizes. A URL without a fraction, such as one that cannot be fetched, counts as 0.
    double fraction() const {
        if (urls.isEmpty())
            return 1.0;
        double sum = 0;
        for (const auto& url : urls)
            sum += fractions.value(url);
        return sum / double(urls.size());
    }
};

namespace {
const char* statusName(DownloadManager::Status status) {
    switch (status) {
    case DownloadManager::Status::Waiting: return "waiting";
    case DownloadManager::Status::Running: return "running";
    case DownloadManager::Status::Succeeded: return "succeeded";
    case DownloadManager::Status::Failed: return "failed";
    }
    return "failed";
}

DownloadManager::Status statusFromName(const QString& name) {
    if (name == "succeeded")
        return DownloadManager::Status::Succeeded;
    if (name == "failed")
        return DownloadManager::Status::Failed;
    return DownloadManager::Status::Waiting;  // waiting, or running in an earlier process
}

// A strong entity tag starts with a quote. A weak one starts with W/ and a date with a letter, so
// neither passes.
bool isTagValidator(const QString& validator) { return validator.startsWith('"'); }

// A task's validator as stored: a tag under "validator", a date under "strongDate", where a date
// goes only once found strong. A date under "validator" has had no such check: it is dropped and
// the file fetched whole.
QString storedValidator(const QJsonObject& entry) {
    const QString tag = entry.value("validator").toString();
    return isTagValidator(tag) ? tag : entry.value("strongDate").toString();
}
}  // namespace

DownloadManager::DownloadManager(const QString& identifier, const QString& root, QObject* parent)
    : QObject(parent), cache_(root), identifier_(identifier), network_(new QNetworkAccessManager(this)) {
    cache_.createFolders();
    loadTasks();
}

DownloadManager::~DownloadManager() {
    // Replies are dropped without settling: their tasks stay unfinished in the list and resume later.
    for (auto& [url, active] : active_) {
        if (active->reply) {
            // Disconnected first, because abort emits finished at once and onFinished would settle
            // the task as failed.
            active->reply->disconnect(this);
            active->reply->abort();
        }
    }
}

// The content is compact JSON, whatever the extension suggests.
QString DownloadManager::taskListPath() const { return cache_.root() + "/" + identifier_ + "_Tasks.plist"; }

void DownloadManager::setMaxConcurrent(int limit) {
    // With a limit below 1 the queue would never move. Lowering the limit stops no running
    // transfer; it only delays the next start.
    maxConcurrent_ = std::max(1, limit);
    startNext();
}

// Every URL passes this test before it is queued, so start can rely on its having a file name.
bool DownloadManager::isFetchable(const QString& urlText) const {
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !DownloadCache::fileName(urlText))
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "https" || (scheme == "http" && allowHttp_);
}

void DownloadManager::download(const QStringList& urls, ProgressHandler progress, Completion completion,
                               const QHash<QString, qint64>& expectedSizes) {
    auto run = std::make_shared<Run>();
    run->progress = std::move(progress);
    run->completion = std::move(completion);
    for (const auto& url : urls) {
        if (!run->urls.contains(url))
            run->urls.append(url);
    }
    for (const auto& url : run->urls) {
        // A URL already queued or under way is joined, not queued again. This is tested before the
        // cache and the address, so the run waits for that transfer's outcome.
        const bool inFlight = active_.count(url) || queue_.contains(url);
        if (!inFlight && cache_.isCached(url)) {
            run->fractions[url] = 1.0;
            run->doneAtStart.append(url);
        } else if (!inFlight && !isFetchable(url)) {
            // Marks the whole run as failed, yet its other URLs are still fetched and reported.
            run->failed = true;
        } else {
            run->pending.insert(url);
            if (!inFlight)
                enqueue(url, expectedSizes.value(url, -1));
        }
    }
    const quint64 id = nextRunId_++;
    runs_[id] = run;
    saveTasks();
    // The run reports only after the caller has returned, also when nothing is left to fetch.
    QPointer<DownloadManager> self(this);
    MainQueue::async([self, run] {
        if (!self)
            return;
        run->announced = true;
        for (const auto& url : run->doneAtStart) {
            if (run->progress)
                run->progress({run->fraction(), url, 1.0, true});
        }
        self->finishRunIfDone(run);
    });
    startNext();
}

// Queues again what did not succeed, failed tasks included. Tasks loaded from the list stay idle
// until this is called or their URL is requested again.
void DownloadManager::resumeAll() {
    for (auto& task : tasks_) {
        if (task.status == Status::Succeeded || task.status == Status::Running || queue_.contains(task.url))
            continue;
        if (cache_.isCached(task.url)) {
            task.status = Status::Succeeded;
        } else if (!isFetchable(task.url)) {
            task.status = Status::Failed;
        } else {
            task.status = Status::Waiting;
            queue_.append(task.url);
        }
    }
    saveTasks();
    startNext();
}

void DownloadManager::discard(const QString& url) {
    if (const auto path = cache_.filePath(url))
        QFile::remove(*path);
    Task* task = findTask(url);
    if (task && task->status == Status::Succeeded) {
        // Failed and not Succeeded, so that resumeAll fetches the file again.
        task->status = Status::Failed;
        saveTasks();
    }
}

QList<DownloadManager::Task> DownloadManager::tasks() const { return tasks_; }

int DownloadManager::runningCount() const { return int(active_.size()); }

// The pointer leads into tasks_ and may dangle once the list grows, so look it up again after an
// append.
DownloadManager::Task* DownloadManager::findTask(const QString& url) {
    for (auto& task : tasks_) {
        if (task.url == url)
            return &task;
    }
    return nullptr;
}

void DownloadManager::enqueue(const QString& url, qint64 expectedSize) {
    Task* task = findTask(url);
    if (!task) {
        tasks_.append(Task{.url = url, .validator = {}});
        task = &tasks_.last();
    }
    task->status = Status::Waiting;
    // The newest request decides the size, and -1 clears an older one. The validator is left
    // alone, since a partial file may still be resumed with it.
    task->expectedSize = expectedSize;
    if (!queue_.contains(url))
        queue_.append(url);
}

void DownloadManager::startNext() {
    while (runningCount() < maxConcurrent_ && !queue_.isEmpty()) {
        const QString url = queue_.takeFirst();
        Task* task = findTask(url);
        // A queue entry that no longer fits is simply dropped, as takeFirst has already removed
        // it.
        if (task && task->status == Status::Waiting && !active_.count(url))
            start(*task);
    }
}

void DownloadManager::start(Task& task) {
    const QString url = task.url;
    auto active = std::make_unique<Active>();
    const QString tmp = *cache_.tmpPath(url);
    cache_.createFolders();
    active->file = std::make_unique<QFile>(tmp);
    active->offset = QFileInfo(tmp).isFile() ? QFileInfo(tmp).size() : 0;
    // Without a validator a changed file could not be told apart: such a part is not resumed.
    if (active->offset > 0 && task.validator.isEmpty()) {
        QFile::remove(tmp);
        active->offset = 0;
    }

    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    // Counts time without any data, so a slow but steady transfer is not cut off.
    request.setTransferTimeout(timeoutMs_);
    requestFrom(request, active->offset, task.validator.toLatin1());
    QNetworkReply* reply = network_->get(request);
    active->reply = reply;
    // The slots carry the URL and look it up in active_, so a signal arriving after the transfer
    // was taken out does nothing.
    connect(reply, &QNetworkReply::readyRead, this, [this, url] { onData(url); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, url](qint64 received, qint64 total) { onProgress(url, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, url] { onFinished(url); });
    active_[url] = std::move(active);
    task.status = Status::Running;
    saveTasks();
}

// Picks append, truncate or no writing at all from the status and headers, before the first byte
// goes into the file.
void DownloadManager::decide(const QString& url, Active& active) {
    active.decided = true;
    const int status = active.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const ReplyPlan plan = planReply(status, active.offset, active.reply->rawHeader("Content-Range"),
                                     active.reply->rawHeader("Content-Length"));
    if (plan.write) {
        // The server sends the whole file, so the old part is overwritten. Keeping the offset
        // would count those bytes twice in the progress.
        if (!plan.append)
            active.offset = 0;
        active.total = plan.total;
        active.writing =
            active.file->open(QIODevice::WriteOnly | (plan.append ? QIODevice::Append : QIODevice::Truncate));
    }
    // Saved at once, once the partial file holds this version only: a process that ends from here
    // on resumes this part.
    Task* task = findTask(url);
    const QString validator = QString::fromLatin1(validatorOf(*active.reply));
    if (active.writing && task && task->validator != validator) {
        task->validator = validator;
        saveTasks();
    }
}

// A 206 counts only if a part was asked for and its range fits: with 400 bytes on disk, the reply
// is appended to them. A 200 starts from the beginning even if a part was requested. Other
// statuses, a 206 without an offset among them, get the default plan.
ReplyPlan DownloadManager::planReply(int status, qint64 offset, const QByteArray& contentRange,
                                     const QByteArray& contentLength) {
    if (status == 206 && offset > 0) {
        const auto total = partTotal(contentRange, offset, true);
        return total ? ReplyPlan{true, true, *total} : ReplyPlan{};  // or not the part we asked for
    }
    if (status == 200)
        return {true, false, contentLengthOf(contentLength)};
    return {};
}

void DownloadManager::onData(const QString& url) {
    auto it = active_.find(url);
    if (it == active_.end())
        return;
    Active& active = *it->second;
    if (!active.decided)
        decide(url, active);
    // Read even when nothing is written, so the body of a refused reply does not pile up in
    // memory.
    const QByteArray data = active.reply->readAll();
    if (active.writing && active.file->write(data) != data.size())
        active.writing = false;  // disk full or the like: the task fails
}

void DownloadManager::onProgress(const QString& url, qint64 received, qint64 total) {
    // Only bytes that go into the file count: an error reply's body is no progress.
    auto it = active_.find(url);
    // Qt gives a total of -1 when the length is unknown. Both numbers cover this reply's body
    // only, which is why the offset goes along for a resumed file.
    if (it == active_.end() || total <= 0 || !it->second->writing)
        return;
    report(url, fileFraction(it->second->offset, received, total), false);
}

void DownloadManager::onFinished(const QString& url) {
    auto it = active_.find(url);
    if (it == active_.end())
        return;
    // Taken out first: the place is free when settle starts the next transfer, and a handler that
    // asks for this URL again does not find it still under way.
    std::unique_ptr<Active> active = std::move(it->second);
    active_.erase(it);
    // An empty body never triggers onData, so a valid empty file is judged and created here.
    if (!active->decided && active->reply->error() == QNetworkReply::NoError)
        decide(url, *active);
    if (active->writing) {
        const QByteArray rest = active->reply->readAll();
        if (active->file->write(rest) != rest.size())
            active->writing = false;
    }
    const bool transportOk = active->reply->error() == QNetworkReply::NoError;
    const bool wrote = active->writing;
    // Closing flushes the buffer; the size read below would otherwise be too small.
    active->file->close();
    // Deleted later, because this code runs inside the reply's own signal.
    active->reply->deleteLater();

    const QString tmp = active->file->fileName();
    const qint64 size = QFileInfo(tmp).isFile() ? QFileInfo(tmp).size() : 0;
    const Task* task = findTask(url);
    const qint64 expected = task ? task->expectedSize : -1;
    // Both the server's size and the caller's must match, and a negative one is unknown and
    // passes. With 1000 bytes on disk and a total of 1000, an expected size of 990 still fails the
    // task.
    const bool complete = transportOk && wrote && (active->total < 0 || size == active->total) &&
                          (expected < 0 || size == expected);
    bool ok = false;
    if (complete) {
        std::error_code error;
        // Replaces a file already there, which QFile::rename would refuse to do.
        std::filesystem::rename(tmp.toStdString(), cache_.filePath(url)->toStdString(), error);
        ok = !error;
    }
    // A cut transfer keeps its partial file for a Range request later; anything else starts over.
    const bool resumable = wrote && !transportOk && (active->total < 0 || size < active->total);
    if (!ok && !resumable)
        QFile::remove(tmp);
    settle(url, ok);
}

void DownloadManager::settle(const QString& url, bool ok) {
    if (Task* task = findTask(url))
        task->status = ok ? Status::Succeeded : Status::Failed;
    saveTasks();
    // Must come before the URL leaves the pending sets, through which report finds its runs.
    if (ok)
        report(url, 1.0, true);
    // Collected first, because finishRunIfDone erases from runs_ and a handler may add to it by
    // calling download.
    std::vector<std::shared_ptr<Run>> affected;
    for (auto& [id, run] : runs_) {
        if (run->pending.contains(url))
            affected.push_back(run);
    }
    for (auto& run : affected) {
        run->pending.remove(url);
        if (!ok)
            run->failed = true;
        finishRunIfDone(run);
    }
    // Comes last, so a URL queued by a completion handler is considered too.
    startNext();
}

void DownloadManager::report(const QString& url, double fileFraction, bool finished) {
    std::vector<std::shared_ptr<Run>> affected;
    for (auto& [id, run] : runs_) {
        if (run->pending.contains(url))
            affected.push_back(run);
    }
    for (auto& run : affected) {
        run->fractions[url] = fileFraction;
        if (run->progress)
            run->progress({run->fraction(), url, fileFraction, finished});
    }
}

void DownloadManager::finishRunIfDone(const std::shared_ptr<Run>& run) {
    if (!run->announced || !run->pending.isEmpty() || run->done)
        return;
    // Marked and erased before the completion runs, so a handler that calls back into the manager
    // cannot finish this run twice.
    run->done = true;
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        if (it->second == run) {
            runs_.erase(it);
            break;
        }
    }
    if (run->completion)
        run->completion(!run->failed);
}

void DownloadManager::loadTasks() {
    QFile file(taskListPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).object().value("tasks").toArray();
    for (const auto& value : list) {
        const QJsonObject entry = value.toObject();
        const QString url = entry.value("url").toString();
        // The first entry for a URL wins, since findTask would never reach a second one.
        if (url.isEmpty() || findTask(url))
            continue;
        const qint64 expectedSize = std::max<qint64>(-1, entry.value("expectedSize").toInteger(-1));  // -1: unknown
        tasks_.append(Task{url, statusFromName(entry.value("status").toString()), expectedSize, storedValidator(entry)});
    }
}

void DownloadManager::saveTasks() const {
    QJsonArray list;
    for (const auto& task : tasks_) {
        QJsonObject entry{{"url", task.url}, {"status", statusName(task.status)}};
        if (task.expectedSize >= 0)
            entry["expectedSize"] = task.expectedSize;
        // The counterpart of storedValidator: the key records which kind it is, so a date read
        // back is known to have been checked.
        if (!task.validator.isEmpty())
            entry[isTagValidator(task.validator) ? "validator" : "strongDate"] = task.validator;
        list.append(entry);
    }
    QDir().mkpath(cache_.root());
    // QSaveFile replaces the list only on commit, so a write that breaks off leaves the previous
    // list intact.
    QSaveFile file(taskListPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject{{"tasks", list}}).toJson(QJsonDocument::Compact));
        file.commit();
    }
}
