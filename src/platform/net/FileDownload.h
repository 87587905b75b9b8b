#pragma once
// One file downloaded to a fixed path, with pause and resume. The bytes go to a hidden
// partial file beside the target; the target is replaced (atomic rename) only after a
// complete 2xx reply whose size matches the length the reply announced. Pause ends the
// transfer and keeps the partial file; resume asks for the rest with Range and If-Range and
// starts over when the server sends the whole file instead. Main thread only.

#include "ReplyPlan.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class FileDownload : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Paused, Finished, Failed };

    FileDownload(const QUrl& url, const QString& target, QObject* parent = nullptr);
    ~FileDownload() override;

    // Bytes written so far and the whole size (-1 while unknown).
    std::function<void(qint64 written, qint64 total)> onProgress;
    // Runs once per run: true when the target now holds the whole file.
    std::function<void(bool ok)> onFinished;

    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    void start();   // from where the partial file ends (from zero after cancel or a failure)
    void pause();   // a running transfer stops; the partial file stays
    void resume() { start(); }
    void cancel();  // stops and discards the partial file; the target is left alone

    State state() const { return state_; }
    QString partialPath() const;

    // A reply to a request for the bytes from `offset` on (0: the whole file): a 206 whose
    // Content-Range starts there continues the partial file, any other 2xx starts it over, and
    // anything else writes nothing.
    static ReplyPlan planReply(int status, qint64 offset, const QByteArray& contentRange,
                               const QByteArray& contentLength);

private:
    bool decide();
    void onData();
    void onReplyFinished();
    void fail();
    void stopReply();

    QUrl url_;
    QString target_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QFile> file_;
    State state_ = State::Idle;
    int timeoutMs_ = 60000;
    bool decided_ = false;
    bool writing_ = false;
    qint64 offset_ = 0;  // bytes already in the partial file when the reply started
    qint64 total_ = -1;
    QByteArray validator_;  // the ETag or Last-Modified of the file being fetched
};
