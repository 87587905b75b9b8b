// A console reply: the first byte picks the HTTP status, the rest is the body. It goes through
// the request layer's envelope rules and its log, and a successful reply's "data" is mapped
// onto every reply model the features read (and what they compute from them). Properties: a
// 2xx object whose "code" is a non-zero integer fails with a non-zero code (and ends the
// session exactly for 9997 and 9998); every model reads back what it writes; the avatar upload
// address is https (http only where the console is).
#include "ActivityModels.h"
#include "AppConfig.h"
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "Models.h"
#include "NetworkLoggerPlugin.h"
#include "NetworkManager.h"
#include "PurchaseModels.h"

#include <QJsonDocument>
#include <cmath>

ZV_JSON_MUTATOR(1)

namespace {
// Mapping what a model wrote gives the same model again.
template <class M>
void roundTrip(const QJsonValue& data) {
    QList<std::shared_ptr<M>> models = JsonMapper::mapList<M>(data);
    if (auto model = JsonMapper::map<M>(data))
        models.append(model);
    for (const auto& model : models) {
        const QJsonObject written = JsonMapper::toJson(*model);
        require(JsonMapper::toJson(*JsonMapper::map<M>(written)) == written, "a model reads back what it writes");
    }
}

bool remoteUrlAllowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const bool consoleIsHttp = AppConfig::current().console.startsWith("http://");
    return !url.host().isEmpty() && (scheme == "https" || (scheme == "http" && consoleIsHttp));
}

// The upload address under an http console (the test build) and under an https one.
void checkUploadAddress(const QJsonValue& data) {
    const auto slot = JsonMapper::map<AvatarUploadTokenModel>(data);
    if (!slot)
        return;
    for (const char* origin : {"https://console.example", "http://127.0.0.1:8765"}) {
        AppConfig::setTestOrigin(origin);
        if (const auto url = slot->uploadUrl())
            require(remoteUrlAllowed(*url), "an upload address is https, or http only where the console is");
    }
}

void mapEveryModel(const QJsonValue& data) {
    roundTrip<SpeakersModel>(data);
    roundTrip<UserModel>(data);
    roundTrip<UserInfoModel>(data);
    roundTrip<CountryCodeModel>(data);
    roundTrip<GuideSpeakersModel>(data);
    roundTrip<CheckVersionModel>(data);
    roundTrip<AvatarUploadTokenModel>(data);
    roundTrip<PurchaseListModel>(data);
    roundTrip<PurchaseOrderModel>(data);
    roundTrip<PurchaseReloadOrderModel>(data);
    roundTrip<BuyedSpeakersModel>(data);
    roundTrip<CustomActivityLoadModel>(data);
    checkUploadAddress(data);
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
            if (auto values = join->extendValues())
                roundTrip<ActivityLoadExvaluesModel>(JsonMapper::toJson(*values));
            (void)join->prop(61);
        }
    }
}

// What the service means by the reply, read without the request layer.
void checkEnvelope(int status, const QByteArray& body, const NetworkManager::Outcome& outcome) {
    require(bool(outcome.result) != bool(outcome.error), "exactly one outcome");
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue code = document.object().value("code");
    const bool failureCode = code.isDouble() && std::trunc(code.toDouble()) == code.toDouble() && code.toDouble() != 0;
    if (status < 200 || status > 299 || !document.isObject())
        return require(bool(outcome.error) && !outcome.endsSession, "only a 2xx object can succeed or end the session");
    require(bool(outcome.error) == failureCode, "a 2xx object fails exactly when its code is a non-zero integer");
    if (!failureCode)
        return;
    require(outcome.error->code != 0 && (outcome.error->code > 0) == (code.toDouble() > 0), "the code keeps its sign");
    const bool endsSession = code.toDouble() == 9997 || code.toDouble() == 9998;
    require(outcome.endsSession == endsSession && outcome.showsNotice == (code.toDouble() == 9997),
            "9997 and 9998 end the session, 9997 with the notice");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int status = 100 + input.take<uint8_t>() * 2;  // 100…610
    const QByteArray body = input.rest();
    const auto outcome = NetworkManager::decode(status, body, 0, QString());
    checkEnvelope(status, body, outcome);
    if (outcome.result && outcome.result->data)
        mapEveryModel(*outcome.result->data);
    (void)NetworkLoggerPlugin::isSuccessResponse(body);
    const SentRequest sent{QUrl("https://console.example/api/x?code=1"), {}, "POST", body};
    (void)NetworkLoggerPlugin::formatNetworkInfo(sent, body, NetWorkService{}, LoggerType::success, QString(), QString());
    return 0;
}
