#pragma once
// HTTP client of the engine-SDK service: AES-CBC + base64 bodies and replies, the
// "Authorization" and SDK "User-Agent" headers, callbacks on the main queue.

#include "ZVRtvcNetResult.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The service environment: production until setProduction(false). Read from any thread.
namespace ZVRtvcEnvironment {
void setProduction(bool isProduction);
QString sdkServiceKey();
QString sdkBaseURL();
// Downloads may use plain http only when the service itself is reached over http (the test build).
bool allowsHttp();
inline constexpr const char* sdkVersion = "2.0.0";
}  // namespace ZVRtvcEnvironment

// Parameters keep the caller's order.
using ZVRtvcParams = QList<QPair<QString, QVariant>>;

namespace ZVRtvcCipher {
enum class Operation { Encrypt, Decrypt };
// AES-CBC/PKCS#7 with a 16/24/32-byte key; the IV is the first 16 bytes of `iv`, zero without one.
std::optional<QByteArray> cryptAES(Operation operation, const QString& key, const std::optional<QString>& iv,
                                   const QByteArray& data);
// UTF-8 → AES under the service key (IV: the key) → standard base64.
std::optional<QString> encryptBody(const QString& text);
// base64 (strict) → AES decrypt under the service key → bytes; none on any failure.
std::optional<QByteArray> decryptBody(const QByteArray& base64);
}  // namespace ZVRtvcCipher

class ZVRtvcRequestManager {
public:
    using Success = std::function<void(const ZVRtvcNetResult&)>;
    using Failure = std::function<void(const ZVRtvcNetError&)>;

    static void get(const QString& path, const std::optional<ZVRtvcParams>& params, Success success, Failure failure);
    // An empty parameter list sends no body at all.
    static void post(const QString& path, const ZVRtvcParams& params, Success success, Failure failure);
    static void send(const QNetworkRequest& request, const QByteArray& method, const std::optional<QByteArray>& body,
                     Success success, Failure failure);

    static std::optional<QString> queryString(const std::optional<ZVRtvcParams>& params);
    // Decodes a reply body (whatever its HTTP status) and calls exactly one of the callbacks, at once.
    static void decodeResponse(const std::optional<QByteArray>& body, const Success& success, const Failure& failure);

    static QString sdkUserAgent();
    // The quoted device identifier, or the empty text when the machine has none.
    static QString platformSerialNumber();
};
