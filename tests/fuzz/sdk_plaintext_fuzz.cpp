// The plaintext of an engine-SDK reply: encrypted under the test service's key, so that the
// decryption succeeds and the envelope and the voice catalogue behind it are reached.
#include "FuzzSupport.h"
#include "ZVRtvcInfoManager.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZVRtvcEnvironment::setProduction(false);
    const QString key = ZVRtvcEnvironment::sdkServiceKey();
    const auto cipher = ZVRtvcCipher::cryptAES(ZVRtvcCipher::Operation::Encrypt, key, key, bytesOf(data, size));
    if (!cipher)
        return 0;
    ZVRtvcRequestManager::decodeResponse(
        cipher->toBase64(),
        [](const ZVRtvcNetResult& result) {
            if (!result.data)
                return;
            ZVRtvcRequestAPIManager::parseSpeakerList(*result.data);
            // What the downloads and the engine control read of the catalogue.
            if (const auto& catalogue = ZVRtvcInfoManager::shared().speakerListModel) {
                for (const auto& item : catalogue->speakers.value_or(QList<ZVRtvcSpeakerItemRef>{}))
                    (void)item->binFileIds.value_or(QList<qint64>{}).mid(0, 3);
            }
        },
        [](const ZVRtvcNetError&) {});
    return 0;
}
