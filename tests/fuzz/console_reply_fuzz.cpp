// A console reply: the first byte picks the HTTP status, the rest is the body. It goes through
// the request layer's envelope rules and its log, and a successful reply's "data" is mapped
// onto every reply model the features read (and what they compute from them).
#include "ActivityModels.h"
#include "FuzzSupport.h"
#include "Models.h"
#include "NetworkLoggerPlugin.h"
#include "NetworkManager.h"
#include "PurchaseModels.h"

namespace {
template <class M>
void mapBoth(const QJsonValue& data) {
    if (auto model = JsonMapper::map<M>(data))
        (void)JsonMapper::toJson(*model);
    (void)JsonMapper::mapList<M>(data);
}

void mapEveryModel(const QJsonValue& data) {
    mapBoth<SpeakersModel>(data);
    mapBoth<UserModel>(data);
    mapBoth<UserInfoModel>(data);
    mapBoth<CountryCodeModel>(data);
    mapBoth<GuideSpeakersModel>(data);
    mapBoth<PurchaseListModel>(data);
    mapBoth<PurchaseOrderModel>(data);
    mapBoth<PurchaseReloadOrderModel>(data);
    mapBoth<BuyedSpeakersModel>(data);
    if (auto guide = JsonMapper::map<GuideSpeakersModel>(data))
        (void)guide->urls();
    if (auto speakers = JsonMapper::map<SpeakersModel>(data)) {
        SpeakersGroupListModel group;
        group.speakers = speakers->speakers;
        (void)group.filteredSpeakers(QStringLiteral("a"), 1);
    }
    if (auto activity = CustomActivityLoadModel::fromData(data)) {
        (void)activity->inviteSchedule();
        if (auto join = activity->inviteJoinRecord()) {
            (void)join->extendValues();
            (void)join->prop(61);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int status = 100 + input.take<uint8_t>() * 2;  // 100…610
    const QByteArray body = input.rest();
    const auto outcome = NetworkManager::decode(status, body, 0, QString());
    if (outcome.result && outcome.result->data)
        mapEveryModel(*outcome.result->data);
    (void)NetworkLoggerPlugin::isSuccessResponse(body);
    const SentRequest sent{QUrl("https://console.example/api/x?code=1"), {}, "POST", body};
    (void)NetworkLoggerPlugin::formatNetworkInfo(sent, body, NetWorkService{}, LoggerType::success, QString(), QString());
    return 0;
}
