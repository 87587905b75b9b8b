#pragma once
// AES-CBC with PKCS#7 padding, strict base64, MD5 and HMAC-SHA256 over OpenSSL.

#include <QByteArray>
#include <QString>
#include <optional>

namespace Crypto {
enum class Operation { Encrypt, Decrypt };

// AES-128/192/256 chosen by the key's length (16/24/32 bytes; any other length fails).
// The IV is the first 16 bytes of `iv` (zero-filled when shorter), all zero without one.
// Fails (nullopt) on a wrong key length, bad padding or a ragged cipher text.
std::optional<QByteArray> aesCbc(Operation operation, const QByteArray& key, const QByteArray& data,
                                 const std::optional<QByteArray>& iv = std::nullopt);

// Standard alphabet, "=" padding, no line breaks.
QByteArray base64Encode(const QByteArray& data);
// Rejects white space, line breaks, foreign characters and misplaced padding.
std::optional<QByteArray> base64Decode(const QByteArray& text);

QString md5Hex(const QByteArray& data);  // lower-case hex
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
}  // namespace Crypto
