#pragma once
// Outcomes of an engine-SDK service request.

#include <QJsonValue>
#include <QString>
#include <optional>

struct ZVRtvcNetResult {
    int code = 0;
    QString message;
    std::optional<QJsonValue> data;  // absent when the reply had no "data" key
};

struct ZVRtvcNetError {
    std::optional<int> statusCode;  // never filled: the HTTP status is not read
    qint64 code = 0;
    QString message;
    std::optional<QString> error;   // never filled
};
