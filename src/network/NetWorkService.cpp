/*
 * Turns a request description into the URL, method, body and headers to send. Parameters travel
 * one way only: url() puts them in the query of a GET, and body() writes them as JSON for the
 * other methods. The address is built from baseURL() and path(), and an empty QUrl means that no
 * usable one could be formed.
 */
#include "NetWorkService.h"

#include "AppConfig.h"
#include "JsonMapper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace {
QString escape(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString scalarText(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool() ? "1" : "0";
    if (value.isDouble()) {
        if (auto i = JsonMapper::integerValue(value))
            return QString::number(*i);
        // Seventeen significant digits are enough to read the same double back, so 0.1 is sent as
        // 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    }
    return value.toString();  // text; null and undefined give the empty text
}

// Flattens nested values into bracketed keys: {"a": {"b": [1, 2]}} gives a[b][]=1 and a[b][]=2,
// with the brackets percent-encoded. An empty object or array adds no pair.
void appendPairs(QStringList& out, const QString& key, const QJsonValue& value) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            appendPairs(out, key + "[" + it.key() + "]", it.value());
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            appendPairs(out, key + "[]", item);
    } else {
        out.append(escape(key) + "=" + escape(scalarText(value)));
    }
}
}  // namespace

namespace QueryEncoding {
QString encode(const QJsonObject& params) {
    QStringList pairs;
    for (auto it = params.begin(); it != params.end(); ++it)  // QJsonObject keeps keys sorted
        appendPairs(pairs, it.key(), it.value());
    return pairs.join('&');
}
}  // namespace QueryEncoding

QString NetWorkService::baseURL() const {
    // A host that remote addresses may not use is passed over in favour of the configured base.
    if (host && AppConfig::isAllowedRemoteUrl(QUrl(*host, QUrl::StrictMode)))
        return *host;
    return NetworkConfig::baseURL();
}

QString NetWorkService::path() const {
    QString out;
    for (const auto* part : {&prefixPath, &modulePath, &detailpath}) {
        if (!*part)
            continue;
        // Each part gets a leading slash only if it lacks one: "api" and "/user" give "/api/user".
        // A part that is present but empty still adds a slash.
        if (!(*part)->startsWith('/'))
            out += '/';
        out += **part;
    }
    return out;
}

QString NetWorkService::method() const {
    switch (requestType) {
    case RequestType::Get: return "GET";
    case RequestType::Post: return "POST";
    case RequestType::Put: return "PUT";
    }
    return "GET";
}

QUrl NetWorkService::url() const {
    QString base = baseURL();
    const QString p = path();
    // Drops one slash where base and path would otherwise meet with two.
    if (base.endsWith('/') && p.startsWith('/'))
        base.chop(1);
    QString text = base + p;
    if (requestType == RequestType::Get && params)
        text += "?" + QueryEncoding::encode(*params);
    // The query is already percent-encoded, so the text is parsed as encoded.
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return {};
    return url;
}

QByteArray NetWorkService::body() const {
    // Without parameters the body is empty bytes, not "{}".
    if (requestType == RequestType::Get || !params)
        return {};
    return QJsonDocument(*params).toJson(QJsonDocument::Compact);
}

HeaderList NetWorkService::headers() const {
    HeaderList list = NetWorkParamConfig::headers();
    if (!headerParams)
        return list;
    for (auto it = headerParams->begin(); it != headerParams->end(); ++it) {
        bool replaced = false;
        for (auto& header : list) {
            // Header names ignore case, so a request's own header replaces the common one instead
            // of being sent beside it.
            if (header.first.compare(it.key(), Qt::CaseInsensitive) == 0) {
                header = {it.key(), it.value()};
                replaced = true;
            }
        }
        if (!replaced)
            list.append({it.key(), it.value()});
    }
    return list;
}
