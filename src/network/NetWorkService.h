#pragma once
// A request target: method, path parts, parameters and extra headers, and how they
// become a URL, a body and a header list.

#include "NetworkConfig.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

enum class RequestType { Get = 0, Post = 1, Put = 2 };

struct NetWorkService {
    bool printLog = true;
    RequestType requestType = RequestType::Get;
    std::optional<QString> prefixPath, modulePath, detailpath;
    std::optional<QJsonObject> params;
    std::optional<QMap<QString, QString>> headerParams;
    std::optional<QString> des;   // title of the console log entry
    std::optional<QString> host;  // replaces the base URL when it is an allowed absolute URL

    QString baseURL() const;
    QString path() const;
    QString method() const;
    // The full URL with the GET query; invalid when no absolute http(s) URL can be formed.
    QUrl url() const;
    // The JSON body of a POST or PUT with parameters; empty otherwise.
    QByteArray body() const;
    HeaderList headers() const;
};

namespace QueryEncoding {
// Keys in sorted order; everything outside the unreserved set is percent-escaped.
// Lists repeat the key with "[]", nested objects use "key[sub]", booleans are 1 and 0,
// null is the empty value.
QString encode(const QJsonObject& params);
}  // namespace QueryEncoding
