#pragma once
// The one entry point for service requests: builds the request from a target, adds the
// common headers, decodes the reply envelope {"code", "msg", "data"} and delivers a
// NetResult or a NetError on the main thread. Codes 9997 and 9998 on a 2xx reply end
// the session after the failure callback (9997 also shows the forced-logout notice).

#include "NetResult.h"
#include "NetWorkService.h"

#include <QPointer>
#include <functional>
#include <memory>

class QNetworkReply;

// A sent request; cancelling it ends in the failure callback with the cancel error.
class RequestHandle {
public:
    explicit RequestHandle(QNetworkReply* reply);
    void cancel();
    bool isFinished() const;

private:
    QPointer<QNetworkReply> reply_;
};

class NetworkManager {
public:
    using Progress = std::function<void(double fraction)>;
    using Success = std::function<void(const NetResult&)>;
    using Failure = std::function<void(const NetError&)>;

    // Without network the failure runs before this returns and nothing is sent (null handle);
    // so it does when no URL can be formed. Otherwise exactly one callback runs later, once.
    static std::shared_ptr<RequestHandle> request(
        bool printLog, RequestType requestType, const std::optional<QString>& host,
        const std::optional<QString>& prefixPath, const std::optional<QString>& modulePath,
        const std::optional<QString>& detailpath, const std::optional<QJsonObject>& params,
        const std::optional<QMap<QString, QString>>& headerParams, const std::optional<QString>& des,
        Progress progress, Success success, Failure failure = {});

    // The same with a ready target.
    static std::shared_ptr<RequestHandle> request(const NetWorkService& target, Success success,
                                                  Failure failure = {}, Progress progress = {});

    static constexpr int timeoutMs = 30000;

    // Called with each request's URL as it is sent, in sending order (empty: none).
    static void setWillSend(std::function<void(const QUrl&)> observer);

    // The envelope rules, on a reply that came: status, body.
    struct Outcome {
        std::optional<NetResult> result;
        std::optional<NetError> error;
        bool endsSession = false;  // 9997 or 9998 on a 2xx reply
        bool showsNotice = false;  // 9997
    };
    static Outcome decode(int statusCode, const QByteArray& body, int transportError, const QString& errorText);
};
