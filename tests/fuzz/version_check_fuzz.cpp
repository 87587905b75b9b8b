// The version check's reply: decoded, mapped, and what the update dialog takes from it.
#include "FuzzSupport.h"
#include "Models.h"
#include "NetworkManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto outcome = NetworkManager::decode(200, bytesOf(data, size), 0, QString());
    if (!outcome.result)
        return 0;
    if (const auto model = CheckVersionModel::fromData(outcome.result->data); model && model->offersUpdate())
        (void)model->installerUrl();
    return 0;
}
