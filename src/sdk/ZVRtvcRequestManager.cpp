/*
 * Builds, sends and decodes the service's requests. get() and post() put the URL together from the
 * environment's base address, post() also encrypts its parameters, and both hand over to send().
 * When the reply finishes, send() reports a transport failure itself or passes the bytes to
 * decodeResponse(), which decrypts them, reads the envelope and calls one callback. The
 * environment flag picks both host and key and sits behind a mutex, whereas the requests read the
 * main-thread sign-in state and so belong on the main thread.
 */
#include "ZVRtvcRequestManager.h"

#include "AppConfig.h"
#include "ApplicationOwned.h"
#include "Crypto.h"
#include "EnvelopeCode.h"
#include "MainQueue.h"
#include "NetworkErrorText.h"
#include "SystemInfo.h"
#include "ZVRtvcInfoManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <mutex>

namespace {
// Guards production. It is not recursive, so a function holding it must not call another one that
// locks it.
std::mutex environmentMutex;
bool production = true;

constexpr int timeoutMs = 60000;

QNetworkAccessManager& network() {
    // QPointer turns null when the manager is deleted, so a later call creates a new one instead
    // of using a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        ownForTheApplication(manager);
        // The requests carry Authorization: never to another origin.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *manager;
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// The whole URL text is escaped with the characters a URL query may hold left as they are.
std::optional<QUrl> requestUrl(const QString& text) {
    // The percent sign is not among the kept characters, so the text must arrive unescaped: a
    // space becomes %20, but an existing %20 would become %2520.
    const QByteArray encoded = QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/?");
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    // A text without a scheme, such as a bare path, can parse as a valid relative URL but cannot
    // be sent.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

QNetworkRequest baseRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // Limits the time without any transferred bytes, not the whole request: a slow reply that
    // keeps moving may take longer than 60 seconds.
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Authorization", ZVRtvcInfoManager::shared().Authorization.toUtf8());
    request.setRawHeader("User-Agent", ZVRtvcRequestManager::sdkUserAgent().toUtf8());
    return request;
}

// Queues the failure, so that a bad URL does not call back from inside get() or post(); callers
// see the same order as with a network failure.
void failLater(const ZVRtvcRequestManager::Failure& failure, const QString& message) {
    MainQueue::async([failure, message] { failure(ZVRtvcNetError{std::nullopt, 0, message, std::nullopt}); });
}
}  // namespace

namespace ZVRtvcEnvironment {
void setProduction(bool isProduction) {
    std::lock_guard lock(environmentMutex);
    production = isProduction;
}

QString sdkServiceKey() {
    std::lock_guard lock(environmentMutex);
    // The argument is inverted: hosts() gets true for the test environment and false for
    // production.
    return AppConfig::hosts(!production).sdkKey;
}

QString sdkBaseURL() {
    std::lock_guard lock(environmentMutex);
    QString base = AppConfig::hosts(!production).console;
    // Request paths begin with a slash, so trailing ones are removed here: host// becomes host,
    // and adding /api gives host/api.
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

// Takes no lock itself, because sdkBaseURL() does and locking the same mutex twice on one thread
// would hang or worse.
bool allowsHttp() { return sdkBaseURL().startsWith("http://"); }
}  // namespace ZVRtvcEnvironment

namespace ZVRtvcCipher {
std::optional<QByteArray> cryptAES(Operation operation, const QString& key, const std::optional<QString>& iv,
                                   const QByteArray& data) {
    std::optional<QByteArray> ivBytes;
    if (iv)
        ivBytes = iv->toUtf8().left(16);
    return Crypto::aesCbc(operation == Operation::Encrypt ? Crypto::Operation::Encrypt : Crypto::Operation::Decrypt,
                          key.toUtf8(), data, ivBytes);
}

std::optional<QString> encryptBody(const QString& text) {
    // Reads the key once and uses that copy as both key and IV, so a change of environment on
    // another thread cannot mix two keys in one body.
    const QString key = ZVRtvcEnvironment::sdkServiceKey();
    auto encrypted = cryptAES(Operation::Encrypt, key, key, text.toUtf8());
    if (!encrypted)
        return std::nullopt;
    return QString::fromLatin1(Crypto::base64Encode(*encrypted));
}

std::optional<QByteArray> decryptBody(const QByteArray& base64) {
    auto cipherText = Crypto::base64Decode(base64);
    if (!cipherText)
        return std::nullopt;
    const QString key = ZVRtvcEnvironment::sdkServiceKey();
    return cryptAES(Operation::Decrypt, key, key, *cipherText);
}
}  // namespace ZVRtvcCipher

// None, rather than an empty text, tells get() to leave out the question mark. Entries a=1 and b=2
// give a=1&b=2; escaping is left to requestUrl(), which sees the whole URL.
std::optional<QString> ZVRtvcRequestManager::queryString(const std::optional<ZVRtvcParams>& params) {
    if (!params || params->isEmpty())
        return std::nullopt;
    QStringList entries;
    for (const auto& [key, value] : *params)
        entries << key + "=" + value.toString();
    return entries.join('&');
}

void ZVRtvcRequestManager::get(const QString& path, const std::optional<ZVRtvcParams>& params, Success success,
                               Failure failure) {
    QString text = ZVRtvcEnvironment::sdkBaseURL() + path;
    if (auto query = queryString(params))
        text += "?" + *query;
    auto url = requestUrl(text);
    if (!url)
        return failLater(failure, "Invalid URL");
    send(baseRequest(*url), "GET", std::nullopt, std::move(success), std::move(failure));
}

void ZVRtvcRequestManager::post(const QString& path, const ZVRtvcParams& params, Success success, Failure failure) {
    auto url = requestUrl(ZVRtvcEnvironment::sdkBaseURL() + path);
    if (!url)
        return failLater(failure, "Invalid URL");
    std::optional<QByteArray> body;
    if (!params.isEmpty()) {
        QJsonObject object;
        // A key that occurs twice keeps its last value, since insert() replaces.
        for (const auto& [key, value] : params)
            object.insert(key, QJsonValue::fromVariant(value));
        const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
        if (auto encrypted = ZVRtvcCipher::encryptBody(QString::fromUtf8(json)))
            body = encrypted->toUtf8();
    }
    send(baseRequest(*url), "POST", body, std::move(success), std::move(failure));
}

void ZVRtvcRequestManager::send(const QNetworkRequest& request, const QByteArray& method,
                                const std::optional<QByteArray>& body, Success success, Failure failure) {
    // A custom verb keeps the transport from adding a Content-Type of its own.
    QNetworkReply* reply = body ? network().sendCustomRequest(request, method, *body)
                                : network().sendCustomRequest(request, method);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, success, failure] {
        // Deletion waits for the event loop, so the reply can still be read below, and placing it
        // first covers the early return too.
        reply->deleteLater();
        // An HTTP status is no failure of its own (the body decides); a transport failure, also
        // one after the headers or a redirect refused, is reported with its own text.
        const auto error = reply->error();
        // Qt numbers connection and proxy errors below ContentAccessDenied (201), so a timeout,
        // reported as a cancelled operation (5), fails here. A 404 (203) or a server error (401
        // and up) goes on to decoding. ProtocolFailure (399) lies above the limit and is therefore
        // named separately.
        if (error != QNetworkReply::NoError &&
            (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure))
            return failure(ZVRtvcNetError{std::nullopt, 0, NetworkErrorText::of(error), std::nullopt});
        decodeResponse(reply->readAll(), success, failure);
    });
}

// Works through the layers from the outside in: base64, AES, JSON, then the envelope's code. A
// failure before the code is read gives the same "Invalid response", for example an unencrypted
// HTML error page, which is not base64.
void ZVRtvcRequestManager::decodeResponse(const std::optional<QByteArray>& body, const Success& success,
                                          const Failure& failure) {
    const ZVRtvcNetError invalid{std::nullopt, 0, "Invalid response", std::nullopt};
    if (!body || !isValidUtf8(*body))
        return failure(invalid);
    auto plain = ZVRtvcCipher::decryptBody(*body);
    if (!plain || !isValidUtf8(*plain))
        return failure(invalid);
    QJsonParseError error;
    const QJsonDocument document = exactJsonDocument(*plain, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failure(invalid);
    const QJsonObject object = document.object();
    // An envelope from which no code can be read counts as code 0 and so as success.
    const qint64 code = envelopeCode(object, *plain).value_or(0);
    const QString message = object.value("msg").isString() ? object.value("msg").toString() : QString();
    // Here the service itself refused the request: its code and message are passed on, and data is
    // not looked at.
    if (code != 0)
        return failure(ZVRtvcNetError{std::nullopt, code, message, std::nullopt});
    ZVRtvcNetResult result{0, message, std::nullopt};
    // contains() keeps a missing key apart from a null value: without the key data stays empty,
    // with null it holds a JSON null.
    if (object.contains("data"))
        result.data = object.value("data");
    success(result);
}

QString ZVRtvcRequestManager::sdkUserAgent() {
    // The three-argument arg() replaces all markers in one pass, so a percent sign in the product
    // name is not taken for a marker. Product P, version 7 gives
    // zorvane:sdkra/v2.0.0;os:P/7/64;shell:5.
    return QString("zorvane:sdkra/v%1;os:%2/%3/64;shell:5")
        .arg(QString::fromLatin1(ZVRtvcEnvironment::sdkVersion), SystemInfo::productName(), SystemInfo::productVersion());
}

QString ZVRtvcRequestManager::platformSerialNumber() {
    // Trimmed before the test, so an identifier of blanks alone counts as none and does not
    // produce a pair of quotes around nothing.
    const QString id = SystemInfo::deviceIdentifier().trimmed();
    return id.isEmpty() ? QString() : "\"" + id + "\"";
}
