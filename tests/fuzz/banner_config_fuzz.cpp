// The remote banner's config.json, as the left panel reads it. Properties, against the input's own
// literals: the model holds exactly what the file gives for each field it lists (a number only
// where its literal names an integer of the 64-bit range, list items only where they are objects);
// the banner's identity is the file's "updateTime" and its image the first object of "images"; an
// address the banner shows or opens is https (http only under an http console) and says so itself.
#include "AppConfig.h"
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "ModelReference.h"
#include "Models.h"

ZV_JSON_MUTATOR(0)

namespace {
// Allowed addresses name their scheme in their own text, before anything Qt might read into it.
void checkAddress(const std::optional<QString>& text) {
    if (!text)
        return;
    for (const char* console : {"https://console.example", "http://127.0.0.1:8765"}) {
        AppConfig::setTestOrigin(console);
        const bool allowed = AppConfig::isAllowedRemoteUrl(QUrl(*text, QUrl::StrictMode));
        const bool httpConsole = QByteArray(console).startsWith("http:");
        require(!allowed || text->startsWith("https://", Qt::CaseInsensitive) ||
                    (httpConsole && text->startsWith("http://", Qt::CaseInsensitive)),
                "a banner address is https, or http only under an http console");
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const auto model = MainBannerModel::fromData(bytes);
    require(bool(model) == QJsonDocument::fromJson(bytes).isObject(), "a file Qt reads as an object gives a banner");
    if (!model)
        return 0;
    const QJsonObject tagged = QJsonDocument::fromJson(taggedJson(bytes)).object();
    require(JsonMapper::toJson(*model) == expectedJson<MainBannerModel>(tagged),
            "the banner holds what the file gives");

    const QJsonObject broadcast = tagged.value("broadcast").toObject();
    require(updateTimeOf(model) == taggedInteger(broadcast.value("updateTime")),
            "the banner's identity is its updateTime");
    std::optional<QJsonObject> first;
    for (const QJsonValue& item : broadcast.value("images").toArray())
        if (item.isObject() && !first)
            first = item.toObject();
    const auto image = firstImage(model);
    require(bool(image) == bool(first) &&
                (!image || JsonMapper::toJson(*image) == expectedJson<MainBannerImagesModel>(*first)),
            "the banner's image is the first object of images");
    if (image) {
        checkAddress(image->url);
        checkAddress(image->link);
    }
    return 0;
}
