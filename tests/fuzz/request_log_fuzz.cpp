// The request log never shows a secret. Byte 0 picks where a secret goes (a reply body, GET or
// POST parameters, a header) and how a reply body is spoilt (not at all, trailing bytes, wrapped
// in an array, a control byte outside the secret), byte 1 the key and the object that holds it;
// the rest is the JSON around it. No line of the exchange's log block may hold the secret, nor a
// control character but the block's own line ends.
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "NetworkLoggerPlugin.h"

#include <QJsonArray>
#include <QJsonDocument>

ZV_JSON_MUTATOR(2)

namespace {
const QString secret = "Zq7Secret3Xv";

void collectObjects(const QJsonValue& value, int& count) {
    if (value.isObject()) {
        ++count;
        for (const QJsonValue& item : value.toObject())
            collectObjects(item, count);
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            collectObjects(item, count);
    }
}

// `value` with `key: secretValue` added to its `holder`-th object (in depth-first order).
QJsonValue insertSecret(const QJsonValue& value, int& holder, const QString& key, const QJsonValue& secretValue) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        if (holder-- == 0) {
            object.insert(key, secretValue);
            return object;
        }
        for (auto it = object.begin(); it != object.end() && holder >= 0; ++it)
            it.value() = insertSecret(it.value(), holder, key, secretValue);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end() && holder >= 0; ++it)
            *it = insertSecret(*it, holder, key, secretValue);
        return array;
    }
    return value;
}

QByteArray compact(const QJsonValue& value) {
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A body that no longer parses, or no longer as an object, with the secret left whole.
QByteArray spoil(QByteArray body, int how, uint8_t where, const QString& key) {
    switch (how) {
    case 1: return body + " x";
    case 2: return "[" + body + "]";
    case 3: {
        const qsizetype end = body.indexOf(secret.toUtf8()) + secret.size();
        const qsizetype start = body.lastIndexOf("\"" + key.toUtf8() + "\"", end);
        qsizetype at = qsizetype(where) * body.size() / 255;
        if (at >= start && at < end)
            at = end;
        return body.insert(at, '\x01');
    }
    default: return body;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const auto how = input.take<uint8_t>();
    const auto which = input.take<uint8_t>();
    const QJsonDocument document = QJsonDocument::fromJson(input.rest());
    QJsonValue around = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (compact(around).contains(secret.toUtf8()))
        return 0;  // the secret must come only from where the harness puts it

    enum Place { reply, getParams, postParams, header };
    const auto place = Place(how % 4);
    static const QStringList replyKeys{"token", "sdkraToken", "password", "newPassword", "Authorization", "x-token"};
    static const QStringList requestKeys = replyKeys + QStringList{"code", "smsCode", "verifyCode"};
    const QStringList& keys = place == getParams || place == postParams ? requestKeys : replyKeys;
    const QString key = keys[which % keys.size()];
    const QJsonValue secretValue = (how >> 4) % 3 == 0 ? QJsonValue(secret)
                                   : (how >> 4) % 3 == 1 ? QJsonValue(QJsonArray{secret})
                                                         : QJsonValue(QJsonObject{{"v", secret}});
    if (place != reply && !around.isObject())
        around = QJsonObject{{"list", around}};
    int objects = 0;
    collectObjects(around, objects);
    if (objects == 0)
        around = QJsonObject{{"list", around}}, objects = 1;
    int holder = (which >> 4) % objects;
    const QJsonValue withSecret = insertSecret(around, holder, key, secretValue);

    NetWorkService target;
    target.detailpath = "/api/x";
    QByteArray replyBody = "{}";
    switch (place) {
    case reply: replyBody = spoil(compact(withSecret), (how >> 2) % 4, which, key); break;
    case getParams: target.params = withSecret.toObject(); break;
    case postParams:
        target.requestType = RequestType::Post;
        target.params = withSecret.toObject();
        break;
    case header: target.headerParams = QMap<QString, QString>{{key, secret}}; break;
    }
    const QUrl url = target.url();
    if (url.isEmpty())
        return 0;  // nothing is sent, nothing logged
    const SentRequest sent{url, target.headers(), target.method(), target.body()};
    for (const QString& line :
         NetworkLoggerPlugin::formatNetworkInfo(sent, replyBody, target, LoggerType::success, "message", "title")) {
        require(!line.contains(secret), "no secret in any log line");
        require(std::none_of(line.begin(), line.end(),
                             [](QChar c) { return c != u'\n' && c.category() == QChar::Other_Control; }),
                "no control character in any log line");
    }
    return 0;
}
