#include "ActivityRequests.h"

#include <QJsonArray>

namespace {
std::shared_ptr<RequestHandle> send(RequestType type, const QString& path, const QJsonObject& params,
                                    NetworkManager::Success success, NetworkManager::Failure failure) {
    return NetworkManager::request(true, type, std::nullopt, std::nullopt, std::nullopt, path, params, std::nullopt,
                                   std::nullopt, {}, std::move(success), std::move(failure));
}
}  // namespace

namespace ActivityRequests {
QJsonObject loadParameters() {
    return {{"customActivityTypes", QJsonArray{inviteActivityType}}, {"reloadAll", true}};
}

std::shared_ptr<RequestHandle> load(std::function<void(std::shared_ptr<CustomActivityLoadModel>)> success,
                                    NetworkManager::Failure failure) {
    return send(
        RequestType::Get, "/api/activity/aiActivityLoad", loadParameters(),
        [success = std::move(success)](const NetResult& result) {
            success(CustomActivityLoadModel::fromData(result.data));
        },
        std::move(failure));
}

std::shared_ptr<RequestHandle> join(qint64 activityId, const QString& code, std::function<void()> success,
                                    NetworkManager::Failure failure) {
    return send(RequestType::Post, "/api/activity/aiActivityJoin", {{"activityId", activityId}, {"extendData", code}},
                [success = std::move(success)](const NetResult&) { success(); }, std::move(failure));
}

std::shared_ptr<RequestHandle> redeem(qint64 activityId, std::function<void()> success,
                                      NetworkManager::Failure failure) {
    return send(RequestType::Post, "/api/activity/aiActivityRedeem", {{"activityId", activityId}},
                [success = std::move(success)](const NetResult&) { success(); }, std::move(failure));
}
}  // namespace ActivityRequests
