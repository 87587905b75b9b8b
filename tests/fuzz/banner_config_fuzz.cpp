// The remote banner's config.json: mapped, read back from what the model writes, and the
// image and identity the left panel reads.
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "Models.h"

ZV_JSON_MUTATOR(0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto model = MainBannerModel::fromData(bytesOf(data, size));
    if (model) {
        const QJsonObject written = JsonMapper::toJson(*model);
        require(JsonMapper::toJson(*JsonMapper::map<MainBannerModel>(written)) == written,
                "the banner reads back what it writes");
    }
    (void)updateTimeOf(model);
    if (const auto image = firstImage(model))
        (void)QUrl(image->url.value_or(QString()), QUrl::StrictMode).isValid();
    return 0;
}
