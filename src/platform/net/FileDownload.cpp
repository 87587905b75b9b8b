/*
 * Fetches one URL into a partial file and renames that over the target once the reply has ended
 * whole. start() sends the request; the first body data, or the end of an empty reply, leads to
 * decide(), which picks appending or truncating. The length of the part on disk and validator_
 * carry a paused transfer into the next start(). onReplyFinished() settles a run by the rename or
 * by fail(), while pause() and cancel() end it without calling onFinished.
 */
#include "FileDownload.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <filesystem>

FileDownload::FileDownload(const QUrl& url, const QString& target, QObject* parent)
    : QObject(parent), url_(url), target_(target), network_(new QNetworkAccessManager(this)) {}

FileDownload::~FileDownload() { stopReply(); }

QString FileDownload::partialPath() const {
    const QFileInfo info(target_);
    // For the target "/a/b.zip" this is "/a/.b.zip.part"; sharing the folder keeps the final
    // rename within one filesystem.
    return info.absolutePath() + "/." + info.fileName() + ".part";
}

void FileDownload::start() {
    if (state_ == State::Running)
        return;
    QDir().mkpath(QFileInfo(target_).absolutePath());
    file_ = std::make_unique<QFile>(partialPath());
    offset_ = file_->exists() ? file_->size() : 0;
    if (offset_ > 0 && validator_.isEmpty())
        offset_ = 0;  // a partial file of unknown origin is not continued
    decided_ = writing_ = false;
    total_ = -1;

    QNetworkRequest request(url_);
    request.setTransferTimeout(timeoutMs_);
    requestFrom(request, offset_, validator_);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &FileDownload::onData);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this] {
        // Until decide() has opened the file, its size is that of the old part, which a 200 may
        // discard.
        if (decided_ && onProgress)
            onProgress(file_->size(), total_);
    });
    connect(reply_, &QNetworkReply::finished, this, &FileDownload::onReplyFinished);
    state_ = State::Running;
}

// Chooses between continuing the partial file (206 for our range) and starting over (200).
bool FileDownload::decide() {
    decided_ = true;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    validator_ = validatorOf(*reply_);
    const ReplyPlan plan = planReply(status, offset_, reply_->rawHeader("Content-Range"), reply_->rawHeader("Content-Length"));
    if (plan.write) {
        if (!plan.append)
            offset_ = 0;
        total_ = plan.total;
        writing_ = file_->open(QIODevice::WriteOnly | (plan.append ? QIODevice::Append : QIODevice::Truncate));
    }
    return writing_;
}

ReplyPlan FileDownload::planReply(int status, qint64 offset, const QByteArray& contentRange,
                                  const QByteArray& contentLength) {
    // With offset 400, "bytes 400-999/1000" gives an append and the total 1000. A 206 to a request
    // from 0, or one with an unknown total, writes nothing.
    if (status == 206 && offset > 0) {
        const auto total = partTotal(contentRange, offset, false);
        return total ? ReplyPlan{true, true, *total} : ReplyPlan{};
    }
    if (status >= 200 && status < 300 && status != 206)
        return {true, false, contentLengthOf(contentLength)};
    return {};
}

void FileDownload::onData() {
    if (!reply_)
        return;
    if (!decided_)
        decide();
    const QByteArray data = reply_->readAll();
    if (writing_ && file_->write(data) != data.size())
        writing_ = false;
}

void FileDownload::onReplyFinished() {
    QNetworkReply* reply = reply_;
    if (!reply || state_ != State::Running)
        return;
    // An empty body brings no readyRead, so the choice is made here and an empty 200 can still
    // produce an empty file.
    if (!decided_ && reply->error() == QNetworkReply::NoError)
        decide();
    if (writing_) {
        const QByteArray rest = reply->readAll();
        if (file_->write(rest) != rest.size())
            writing_ = false;
    }
    // The flush comes first so that the size on disk counts every byte. After a 206 that size
    // covers the old part too, so it is compared with the whole file's total.
    const bool complete = reply->error() == QNetworkReply::NoError && writing_ &&
                          file_->flush() && (total_ < 0 || file_->size() == total_);
    file_->close();
    // Cleared before the callbacks run, so a handler can call start() without its new reply being
    // lost.
    reply_ = nullptr;
    reply->deleteLater();
    std::error_code error;
    if (complete)
        std::filesystem::rename(partialPath().toStdString(), target_.toStdString(), error);
    if (!complete || error)
        return fail();
    state_ = State::Finished;
    if (onFinished)
        onFinished(true);
}

void FileDownload::fail() {
    // The part goes together with its validator, so the next start() asks for the whole file.
    QFile::remove(partialPath());
    validator_.clear();
    state_ = State::Failed;
    if (onFinished)
        onFinished(false);
}

void FileDownload::pause() {
    if (state_ != State::Running)
        return;
    state_ = State::Paused;
    // Bytes that arrived but were not yet announced are kept too. If there are none, the earlier
    // part and its validator stay untouched.
    if (reply_ && !decided_ && reply_->bytesAvailable() > 0)
        decide();
    if (reply_ && writing_) {
        const QByteArray data = reply_->readAll();
        file_->write(data);
    }
    stopReply();
    if (file_)
        file_->close();
}

void FileDownload::cancel() {
    stopReply();
    if (file_)
        file_->close();
    QFile::remove(partialPath());
    validator_.clear();
    state_ = State::Idle;
}

void FileDownload::stopReply() {
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    // abort() emits finished at once, so without this disconnect onReplyFinished() would run
    // during a pause, a cancel or the destructor.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
