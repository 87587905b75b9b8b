#include "ActivityRequests.h"

#include <QHash>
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
    // The callers of one load. A load asked for while one to the same address is under way,
    // or while its reply is being handed out (the dialog's reload after a join posts
    // "UpdataActivity", on which the top bar loads), takes that reply.
    struct Shared {
        QList<std::function<void(std::shared_ptr<CustomActivityLoadModel>)>> successes;
        QList<NetworkManager::Failure> failures;
        std::shared_ptr<RequestHandle> handle;
    };
    static QHash<QUrl, std::shared_ptr<Shared>> underWay;

    NetWorkService target;
    target.requestType = RequestType::Get;
    target.detailpath = "/api/activity/aiActivityLoad";
    target.params = loadParameters();
    const QUrl url = target.url();
    if (const auto shared = underWay.value(url)) {
        shared->successes.append(std::move(success));
        shared->failures.append(std::move(failure));
        return shared->handle;
    }
    auto shared = std::make_shared<Shared>();
    shared->successes.append(std::move(success));
    shared->failures.append(std::move(failure));
    underWay.insert(url, shared);
    auto finish = [url, shared] {
        if (underWay.value(url) == shared)
            underWay.remove(url);
    };
    // Callers may join while the reply is handed out: each round takes the list as it stands, so
    // no running closure lives in a list that grows.
    shared->handle = NetworkManager::request(
        target,
        [shared, finish](const NetResult& result) {
            const auto model = CustomActivityLoadModel::fromData(result.data);
            while (!shared->successes.isEmpty())
                for (const auto& success : std::exchange(shared->successes, {}))
                    success(model);
            finish();
        },
        [shared, finish](const NetError& error) {
            while (!shared->failures.isEmpty())
                for (const auto& failure : std::exchange(shared->failures, {}))
                    if (failure)
                        failure(error);
            finish();
        });
    return shared->handle;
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
