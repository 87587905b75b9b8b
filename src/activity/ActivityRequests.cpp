/*
 * Sends the invite activity's requests and merges loads that overlap. Join and redeem go straight
 * out through a common helper, one request per call. A load first looks in a table of running
 * loads keyed by address: if it finds one it adds its callbacks there, otherwise it enters itself
 * and sends. When the reply or error comes, the callbacks are served first and the entry is
 * removed afterwards.
 */
#include "ActivityRequests.h"

#include "ReplyCallers.h"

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
        ReplyCallers<std::shared_ptr<CustomActivityLoadModel>> successes;
        ReplyCallers<const NetError&> failures;
        std::shared_ptr<RequestHandle> handle;
    };
    // Lives as long as the process and has no lock, so load must be called on the main thread,
    // where the replies arrive and the entries are removed.
    static QHash<QUrl, std::shared_ptr<Shared>> underWay;

    NetWorkService target;
    target.requestType = RequestType::Get;
    target.detailpath = "/api/activity/aiActivityLoad";
    target.params = loadParameters();
    const QUrl url = target.url();
    // A missing key yields a null pointer, which means that no load to this address is running.
    if (const auto shared = underWay.value(url)) {
        shared->successes.add(std::move(success));
        shared->failures.add(std::move(failure));
        // Joined callers get the same handle as the first one, so whatever one of them does to the
        // request affects the others.
        return shared->handle;
    }
    auto shared = std::make_shared<Shared>();
    shared->successes.add(std::move(success));
    shared->failures.add(std::move(failure));
    // Entered before the request goes out, so that a load started while it is being sent already
    // finds it.
    underWay.insert(url, shared);
    // Removes the entry only while it is still this load's own, so finishing can never drop one
    // that another load has put under the same address.
    auto finish = [url, shared] {
        if (underWay.value(url) == shared)
            underWay.remove(url);
    };
    shared->handle = NetworkManager::request(
        target,
        [shared, finish](const NetResult& result) {
            // Must stay ahead of finish(): a callback that loads again then still finds the entry,
            // instead of starting a second request.
            shared->successes.handOut(CustomActivityLoadModel::fromData(result.data));
            finish();
        },
        [shared, finish](const NetError& error) {
            // The same order applies to errors, so a retry made directly inside a failure callback
            // joins this failed load and sends nothing. Retry after the callback has returned.
            shared->failures.handOut(error);
            finish();
        });
    return shared->handle;
}

// The success callback is called without a check, so it must not be empty: calling an empty
// std::function throws. The same holds for redeem.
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
