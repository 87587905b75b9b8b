// The plaintext of an engine-SDK reply: encrypted under the test service's key, so that the
// decryption succeeds and the envelope and the voice catalogue behind it are reached. The SDK's
// envelope decision is checked against the request layer's on the same JSON (a 2xx reply):
// both succeed or both fail, with the same code, message and data.
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "NetworkManager.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"

#include <QJsonDocument>
#include <QStringDecoder>

ZV_JSON_MUTATOR(0)

namespace {
void compareWithConsole(const QByteArray& plain, const std::optional<ZVRtvcNetResult>& result,
                        const std::optional<ZVRtvcNetError>& error) {
    const auto console = NetworkManager::decode(200, plain, 0, QString());
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(plain);
    if (utf8.hasError() || !QJsonDocument::fromJson(plain).isObject()) {
        require(error && error->code == 0 && error->message == "Invalid response", "not UTF-8 or not an object: an invalid response");
        return;
    }
    require(bool(result) == bool(console.result), "the SDK and the console agree on success");
    if (result) {
        require(result->message == console.result->message && result->data == console.result->data,
                "both read the same message and data");
    } else {
        require(error->code == console.error->code && error->message == console.error->message,
                "both fail with the same code and message");
    }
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
    compareWithConsole(plain, result, error);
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
