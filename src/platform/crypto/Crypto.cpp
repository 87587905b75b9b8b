/*
 * Wraps OpenSSL ciphers and digests and Qt's Base64 in functions that take and return byte arrays
 * or text. They share no state, and each call sets up its own context or buffer. Where input can
 * be refused, the result is an empty optional rather than an empty array, because an empty array
 * can be a valid result.
 */
#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md5.h>
#include <memory>

namespace Crypto {
std::optional<QByteArray> aesCbc(Operation operation, const QByteArray& key, const QByteArray& data,
                                 const std::optional<QByteArray>& iv) {
    // The key length alone picks the AES variant; a key of another length is refused.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                             : key.size() == 32 ? EVP_aes_256_cbc()
                                                : nullptr;
    if (!cipher)
        return std::nullopt;
    // The iv always fills 16 bytes: a shorter one is followed by zeros, a longer one is cut, and
    // an absent one is all zeros.
    unsigned char ivBytes[16] = {};
    if (iv)
        std::copy_n(iv->constData(), std::min<qsizetype>(iv->size(), 16), ivBytes);

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const int encrypt = operation == Operation::Encrypt ? 1 : 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr,
                                  reinterpret_cast<const unsigned char*>(key.constData()), ivBytes, encrypt) != 1)
        return std::nullopt;

    // Padding adds 1 to 16 bytes when encrypting: 20 bytes become 32, and 16 also become 32. One
    // extra block is therefore enough.
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int written = 0, last = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(data.constData()),
                         int(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &last) != 1)
        return std::nullopt;
    // The final step adds the padding when encrypting and checks and strips it when decrypting, so
    // the true length is known only now.
    out.resize(written + last);
    return out;
}

QByteArray base64Encode(const QByteArray& data) { return data.toBase64(); }

std::optional<QByteArray> base64Decode(const QByteArray& text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    const qsizetype padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    // fromBase64() by default skips characters it does not know, so they are refused here first.
    // Only trailing padding is exempt: "TQ==" has "TQ" checked and passes, while "TQ=A" fails at
    // the inner sign.
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return std::nullopt;
    }
    return QByteArray::fromBase64(text);
}

QString md5Hex(const QByteArray& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_md5(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
         size_t(data.size()), digest, &length);
    // These are the 32 raw bytes of the code, not hex text as in md5Hex().
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}
}  // namespace Crypto
