// The plaintext of an engine-SDK reply: encrypted under the test service's key, so that the
// decryption succeeds and the envelope and the voice catalogue behind it are reached. Properties:
// the SDK fails exactly when "code" is a non-zero integer by the plaintext's own literals (held at
// the 64-bit limits beyond them), with that code and the message; and it reads the envelope as the
// request layer does (the same outcome, message and data).
#include "FuzzSupport.h"
#include "JsonLiterals.h"
#include "JsonMutator.h"
#include "NetworkManager.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"

#include <QJsonDocument>
#include <QStringDecoder>

ZV_JSON_MUTATOR(0)

namespace {
void checkEnvelope(const QByteArray& plain, const std::optional<ZVRtvcNetResult>& result,
                   const std::optional<ZVRtvcNetError>& error) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(plain);
    if (utf8.hasError() || !QJsonDocument::fromJson(plain).isObject()) {
        require(error && error->code == 0 && error->message == "Invalid response", "not UTF-8 or not an object: an invalid response");
        return;
    }
    const QJsonObject tagged = QJsonDocument::fromJson(taggedJson(plain)).object();
    const qint64 code = envelopeCodeOf(tagged.value("code")).value_or(0);
    const QString message = taggedText(tagged.value("msg")).value_or(QString());
    require(bool(error) == (code != 0), "a reply fails exactly when its code is a non-zero integer");
    require(error ? error->code == code && error->message == message : result->message == message,
            "the code and the message are the reply's own");

    const auto console = NetworkManager::decode(200, plain, 0, QString());
    require(bool(result) == bool(console.result), "the SDK and the console agree on success");
    require(result ? result->data == console.result->data : error->code == console.error->code,
            "both read the same data and code");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZVRtvcEnvironment::setProduction(false);
    const QString key = ZVRtvcEnvironment::sdkServiceKey();
    const QByteArray plain = bytesOf(data, size);
    const auto cipher = ZVRtvcCipher::cryptAES(ZVRtvcCipher::Operation::Encrypt, key, key, plain);
    if (!cipher)
        return 0;
    std::optional<ZVRtvcNetResult> result;
    std::optional<ZVRtvcNetError> error;
    int calls = 0;
    ZVRtvcRequestManager::decodeResponse(
        cipher->toBase64(), [&](const ZVRtvcNetResult& r) { result = r, ++calls; },
        [&](const ZVRtvcNetError& e) { error = e, ++calls; });
    require(calls == 1, "exactly one callback");
    checkEnvelope(plain, result, error);
    if (result && result->data) {
        ZVRtvcRequestAPIManager::parseSpeakerList(*result->data);
        // What the downloads and the engine control read of the catalogue.
        if (const auto& catalogue = ZVRtvcInfoManager::shared().speakerListModel) {
            for (const auto& item : catalogue->speakers.value_or(QList<ZVRtvcSpeakerItemRef>{}))
                (void)item->binFileIds.value_or(QList<qint64>{}).mid(0, 3);
        }
    }
    return 0;
}
