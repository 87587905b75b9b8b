// The version check's reply: decoded, mapped, and what the update dialog takes from it.
// Property: the installer is fetched over https only, or over http where the console itself is
// (the test build), checked under both kinds of console.
#include "AppConfig.h"
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "Models.h"
#include "NetworkManager.h"

ZV_JSON_MUTATOR(0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto outcome = NetworkManager::decode(200, bytesOf(data, size), 0, QString());
    if (!outcome.result)
        return 0;
    const auto model = CheckVersionModel::fromData(outcome.result->data);
    if (!model || !model->offersUpdate())
        return 0;
    for (const char* origin : {"https://console.example", "http://127.0.0.1:8765"}) {
        AppConfig::setTestOrigin(origin);
        if (const auto url = model->installerUrl()) {
            const QString scheme = url->scheme().toLower();
            require(!url->host().isEmpty() &&
                        (scheme == "https" || (scheme == "http" && QString(origin).startsWith("http:"))),
                    "an installer URL is https, or http only where the console is");
        }
    }
    return 0;
}
