// An engine-SDK reply body as it arrives (base64 of the AES ciphertext): decoded, exactly one
// callback answering, and a successful reply's "data" read as the voice catalogue.
#include "FuzzSupport.h"
#include "ZVRtvcRequestAPIManager.h"
#include "ZVRtvcRequestManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZVRtvcEnvironment::setProduction(false);
    int calls = 0;
    ZVRtvcRequestManager::decodeResponse(
        bytesOf(data, size),
        [&](const ZVRtvcNetResult& result) {
            ++calls;
            if (result.data)
                ZVRtvcRequestAPIManager::parseSpeakerList(*result.data);
        },
        [&](const ZVRtvcNetError&) { ++calls; });
    require(calls == 1, "exactly one callback");
    return 0;
}
