#pragma once
// The two outcomes of a service request.

#include <QJsonValue>
#include <QString>
#include <optional>

struct NetResult {
    int code = 0;
    QString message;
    std::optional<QJsonValue> data;  // the envelope's "data"; none when the reply has none
    bool isCache = false;
};

struct NetError {
    // Codes of the request layer's own failures (the service's codes are positive).
    static constexpr int invalidUrlCode = -1;   // no absolute http(s) URL could be formed
    static constexpr int jsonMappingCode = -2;  // a 2xx body that is not a JSON object

    std::optional<int> statusCode;  // the HTTP status, when a reply came
    qint64 code = 0;
    QString message;                // the text callers show
    std::optional<int> error;       // the transport's error code (QNetworkReply::NetworkError), if any
};

inline const QString networkUnreachableMessage = "Network connection failed, Please check the network";
inline const QString networkAnomalyMessage = "Network Anomaly";
