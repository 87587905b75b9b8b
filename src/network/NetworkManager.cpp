/*
 * Sends a target with Qt's network classes and turns the finished reply into a callback. request()
 * first checks reachability and the URL and reports those failures directly on the calling thread.
 * Otherwise the finished handler logs the exchange, lets decode() judge the reply and passes the
 * outcome to the main thread, where a session may also be ended. One SentRequest serves the wire,
 * the log and the session check, so they share the same headers and token.
 */
#include "NetworkManager.h"

#include "ApplicationOwned.h"
#include "AuthManager.h"
#include "EnvelopeCode.h"
#include "MainQueue.h"
#include "NetworkErrorText.h"
#include "NetworkLoggerPlugin.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

namespace {
// One access manager per thread, owned by the application (main thread) or removed with its thread.
QNetworkAccessManager* accessManager() {
    // An access manager may be used only on its own thread. The QPointer turns null when the
    // manager is destroyed, so a later call creates a new one.
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        if (MainQueue::isMainThread()) {
            manager = new QNetworkAccessManager;
            ownForTheApplication(manager);
        } else {
            manager = new QNetworkAccessManager;
            // The signal is emitted in the ending thread, which still carries out deferred
            // deletions afterwards, so the manager is destroyed on the thread it belongs to.
            QObject::connect(QThread::currentThread(), &QThread::finished, manager.data(), &QObject::deleteLater,
                             Qt::DirectConnection);
        }
        // Redirects are followed only within the same scheme, host and port, so headers such as
        // x-token do not travel to another origin.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return manager;
}

std::function<void(const QUrl&)>& willSend() {
    static std::function<void(const QUrl&)> observer;
    return observer;
}

void onMain(std::function<void()> work) {
    if (MainQueue::isMainThread())
        work();
    else
        MainQueue::async(std::move(work));
}

QString tokenOf(const SentRequest& sent) {
    for (const auto& [name, value] : sent.headers)
        if (name.compare(QLatin1String("x-token"), Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

QString textOf(const QJsonObject& object, const char* key) {
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}
}  // namespace

RequestHandle::RequestHandle(QNetworkReply* reply) : reply_(reply) {}

void NetworkManager::setWillSend(std::function<void(const QUrl&)> observer) { willSend() = std::move(observer); }

void RequestHandle::cancel() {
    // The pointer is null once the finished reply has been deleted, which makes a late cancel a
    // no-op. Call this on the thread that sent the request; abort() emits finished, so the failure
    // callback can run before it returns.
    if (reply_ && reply_->isRunning())
        reply_->abort();
}

bool RequestHandle::isFinished() const { return !reply_ || reply_->isFinished(); }

std::shared_ptr<RequestHandle> NetworkManager::request(
    bool printLog, RequestType requestType, const std::optional<QString>& host,
    const std::optional<QString>& prefixPath, const std::optional<QString>& modulePath,
    const std::optional<QString>& detailpath, const std::optional<QJsonObject>& params,
    const std::optional<QMap<QString, QString>>& headerParams, const std::optional<QString>& des, Progress progress,
    Success success, Failure failure) {
    NetWorkService target;
    target.printLog = printLog;
    target.requestType = requestType;
    target.host = host;
    target.prefixPath = prefixPath;
    target.modulePath = modulePath;
    target.detailpath = detailpath;
    target.params = params;
    target.headerParams = headerParams;
    target.des = des;
    // The two overloads take the callbacks in different orders: progress comes last here.
    return request(target, std::move(success), std::move(failure), std::move(progress));
}

std::shared_ptr<RequestHandle> NetworkManager::request(const NetWorkService& target, Success success, Failure failure,
                                                       Progress progress) {
    const QUrl url = target.url();
    // Tested before the URL, so without network a target with no valid URL also reports the
    // unreachable message.
    if (!NetworkConfig::isReachable(url)) {
        if (failure)
            failure(NetError{std::nullopt, 0, networkUnreachableMessage, std::nullopt});
        return nullptr;
    }
    if (url.isEmpty()) {
        Console::print(Console::escaped("there is a error:" + QString("no valid URL for \"%1\" on \"%2\"")
                                                                  .arg(target.path(), target.baseURL())));
        if (failure)
            failure(NetError{std::nullopt, NetError::invalidUrlCode, networkAnomalyMessage, std::nullopt});
        return nullptr;
    }

    // A snapshot taken at sending time: the token in it is later compared with the one stored when
    // the reply is handled.
    SentRequest sent{url, target.headers(), target.method(), target.body()};
    QNetworkRequest request(url);
    for (const auto& [name, value] : sent.headers)
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    // Limits the time without any transferred bytes, not the whole request; a download that keeps
    // moving may take longer than 30 seconds.
    request.setTransferTimeout(timeoutMs);
    // Requests started on other threads are sent without telling the observer.
    if (willSend() && MainQueue::isMainThread())
        willSend()(url);
    // The reply's signals need a running event loop on the calling thread.
    QNetworkReply* reply = accessManager()->sendCustomRequest(request, sent.method.toLatin1(), sent.body);

    if (progress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [progress](qint64 received, qint64 total) {
            // The total is -1 when the size is unknown, and then no progress is reported. 512 of
            // 2048 bytes gives 0.25.
            if (total > 0)
                onMain([=] { progress(double(received) / double(total)); });
        });
    }
    // An abort can report the end twice; only the first counts.
    auto handled = std::make_shared<bool>(false);
    // Target and callbacks are captured by value because the caller's objects may be gone by then.
    // With the reply as context, the handler runs on the reply's thread.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, target, sent, success, failure, handled] {
        if (*handled)
            return;
        *handled = true;
        // Deferred, since the reply is still emitting this signal and is read below; once it is
        // deleted, the handle counts as finished.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // What the user reads of a failure: a sentence per kind (the transport's text names the address).
        const QString errorText = NetworkErrorText::of(reply->error());
        if (!status.isValid()) {
            // No reply: a transport failure.
            NetworkLoggerPlugin::didFail(sent, target, errorText);
            NetError error{std::nullopt, int(reply->error()), errorText, int(reply->error())};
            onMain([failure, error] {
                if (failure)
                    failure(error);
            });
            return;
        }
        // readAll() empties the reply's buffer, so the body is read once and shared by the log and
        // decode().
        const ReceivedReply received{status.toInt(), reply->rawHeader("Date"), reply->readAll()};
        NetworkLoggerPlugin::didReceive(sent, target, received);
        const Outcome outcome = decode(received.statusCode, received.body, int(reply->error()), errorText);
        onMain([success, failure, outcome, sentToken = tokenOf(sent)] {
            // decode() sets either a result or an error, so the error exists below. The success
            // callback must be set, as it is called without a test; failure may be empty.
            if (outcome.result) {
                success(*outcome.result);
                return;
            }
            if (failure)
                failure(*outcome.error);
            // A reply about a session that has already ended (its token is no longer stored)
            // must not end the current one again.
            const bool staleSession = !sentToken.isEmpty() && sentToken != AuthManager::storedToken();
            // Two requests sent with token A may both return 9998: after the first logout A is no
            // longer stored, and the second only reports its failure. A request sent without a
            // token is never stale.
            if (outcome.endsSession && !staleSession) {
                AuthManager::shared().logout();
                if (outcome.showsNotice)
                    AuthManager::shared().presentForcedLogout();
            }
        });
    });
    return std::make_shared<RequestHandle>(reply);
}

NetworkManager::Outcome NetworkManager::decode(int statusCode, const QByteArray& body, int transportError,
                                               const QString& errorText) {
    Outcome outcome;
    const QJsonDocument doc = exactJsonDocument(body);
    const bool isObject = doc.isObject();
    const QJsonObject object = doc.object();
    const auto code = envelopeCode(object, body);
    const QString message = textOf(object, "msg");

    if (statusCode >= 200 && statusCode <= 299 && isObject) {
        // A 2xx object without a code counts as success. The session flags are set in this branch
        // alone: 9997 with status 200 ends the session, with status 401 it is an ordinary error.
        if (code && *code != 0) {
            outcome.error = NetError{statusCode, *code, message, std::nullopt};
            outcome.endsSession = *code == 9997 || *code == 9998;
            outcome.showsNotice = *code == 9997;
        } else {
            NetResult result{0, message, std::nullopt, false};
            // A key holding JSON null counts as present, which keeps it apart from a missing key.
            if (object.contains("data"))
                result.data = object.value("data");
            outcome.result = result;
        }
        return outcome;
    }
    if (isObject) {
        // Outside 2xx the service's own message wins over the transport text: status 500 with
        // {"msg":"busy"} gives "busy", and 0 stands in for an absent code.
        outcome.error = NetError{statusCode, code.value_or(0), message, std::nullopt};
        return outcome;
    }
    if (statusCode >= 200 && statusCode <= 299) {
        outcome.error = NetError{statusCode, NetError::jsonMappingCode, "Failed to map data to JSON.", std::nullopt};
        return outcome;
    }
    // Left here are replies outside 2xx whose body is no JSON object, such as a 502 with an HTML
    // page; they carry the transport's error code.
    const QString text = errorText.isEmpty() ? networkAnomalyMessage : errorText;
    outcome.error = NetError{statusCode, transportError, text, transportError};
    return outcome;
}
