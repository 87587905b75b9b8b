// The remote banner's config.json: mapped, and the image and identity the left panel reads.
#include "FuzzSupport.h"
#include "Models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto model = MainBannerModel::fromData(bytesOf(data, size));
    (void)updateTimeOf(model);
    if (const auto image = firstImage(model))
        (void)QUrl(image->url.value_or(QString()), QUrl::StrictMode).isValid();
    return 0;
}
