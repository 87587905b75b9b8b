// A console reply: the first byte picks the HTTP status, the rest is the body. It goes through
// the request layer's envelope rules and its log, and a successful reply's "data" is mapped
// onto every reply model the features read (and what they compute from them). Properties,
// against the body's own literals: a 2xx object fails exactly when its "code" is a non-zero
// integer (held at the 64-bit limits beyond them; a fraction is none, however near an integer),
// with that code, and ends the session exactly for 9997 and 9998; every model holds exactly what
// "data" gives for the fields it lists; the log marks a success exactly for the code 0; the avatar
// upload address is https (http only where the console is).
#include "ActivityModels.h"
#include "AppConfig.h"
#include "FuzzSupport.h"
#include "JsonMutator.h"
#include "ModelReference.h"
#include "Models.h"
#include "NetworkLoggerPlugin.h"
#include "NetworkManager.h"
#include "PurchaseModels.h"

#include <QJsonDocument>
#include <cmath>

ZV_JSON_MUTATOR(1)

namespace {
// The models mapped from "data" (an object, or the objects of an array) hold what the body gives.
template <class M>
void readsTheBody(const QJsonValue& data, const QJsonValue& tagged) {
    if (const auto model = JsonMapper::map<M>(data))
        require(JsonMapper::toJson(*model) == expectedJson<M>(tagged.toObject()), "a model holds what the reply gives");
    const auto models = JsonMapper::mapList<M>(data);
    QJsonArray objects;
    for (const QJsonValue& item : tagged.toArray())
        if (item.isObject())
            objects.append(item);
    require(models.size() == objects.size(), "a list holds the objects of the array");
    for (qsizetype i = 0; i < models.size(); ++i)
        require(JsonMapper::toJson(*models[i]) == expectedJson<M>(objects[i].toObject()),
                "a list item holds what the reply gives");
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

void mapEveryModel(const QJsonValue& data, const QJsonValue& tagged) {
    readsTheBody<SpeakersModel>(data, tagged);
    readsTheBody<UserModel>(data, tagged);
    readsTheBody<UserInfoModel>(data, tagged);
    readsTheBody<CountryCodeModel>(data, tagged);
    readsTheBody<GuideSpeakersModel>(data, tagged);
    readsTheBody<CheckVersionModel>(data, tagged);
    readsTheBody<AvatarUploadTokenModel>(data, tagged);
    readsTheBody<PurchaseListModel>(data, tagged);
    readsTheBody<PurchaseOrderModel>(data, tagged);
    readsTheBody<PurchaseReloadOrderModel>(data, tagged);
    readsTheBody<BuyedSpeakersModel>(data, tagged);
    readsTheBody<CustomActivityLoadModel>(data, tagged);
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
            if (auto values = join->extendValues()) {
                const QJsonObject tagged = QJsonDocument::fromJson(taggedJson(join->extendData->toUtf8())).object();
                require(JsonMapper::toJson(*values) == expectedJson<ActivityLoadExvaluesModel>(tagged),
                        "the extend values hold what their text gives");
            }
            (void)join->prop(61);
        }
    }
}

// What the service means by the reply, read from the body's literals without the request layer.
void checkEnvelope(int status, const QByteArray& body, const NetworkManager::Outcome& outcome) {
    require(bool(outcome.result) != bool(outcome.error), "exactly one outcome");
    const bool isObject = QJsonDocument::fromJson(body).isObject();
    if (status < 200 || status > 299 || !isObject)
        return require(bool(outcome.error) && !outcome.endsSession, "only a 2xx object can succeed or end the session");
    const qint64 code = envelopeCodeOf(QJsonDocument::fromJson(taggedJson(body)).object().value("code")).value_or(0);
    require(bool(outcome.error) == (code != 0), "a 2xx object fails exactly when its code is a non-zero integer");
    if (code == 0)
        return;
    require(outcome.error->code == code, "the code is the reply's own");
    require(outcome.endsSession == (code == 9997 || code == 9998) && outcome.showsNotice == (code == 9997),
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
        mapEveryModel(*outcome.result->data, QJsonDocument::fromJson(taggedJson(body)).object().value("data"));
    const QJsonValue code = QJsonDocument::fromJson(taggedJson(body)).object().value("code");
    require(NetworkLoggerPlugin::isSuccessResponse(body) ==
                (QJsonDocument::fromJson(body).isObject() && taggedInteger(code) == 0),
            "the log marks a success exactly for the code 0");
    const SentRequest sent{QUrl("https://console.example/api/x?code=1"), {}, "POST", body};
    (void)NetworkLoggerPlugin::formatNetworkInfo(sent, body, NetWorkService{}, LoggerType::success, QString(), QString());
    return 0;
}
