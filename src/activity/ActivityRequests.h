#pragma once
// The invite activity's three service requests. Replies arrive on the main thread.

#include "ActivityModels.h"
#include "NetworkManager.h"

namespace ActivityRequests {
inline const QString updataActivityNotification = "UpdataActivity";

// {"customActivityTypes": [2031], "reloadAll": true}
QJsonObject loadParameters();
// GET "/api/activity/aiActivityLoad"; `success` gets the mapped "data" (none when the reply
// carries no object). Loads asked for while one is under way share its reply.
std::shared_ptr<RequestHandle> load(std::function<void(std::shared_ptr<CustomActivityLoadModel>)> success,
                                    NetworkManager::Failure failure = {});
// POST "/api/activity/aiActivityJoin" with the friend's code exactly as typed.
std::shared_ptr<RequestHandle> join(qint64 activityId, const QString& code, std::function<void()> success,
                                    NetworkManager::Failure failure);
// POST "/api/activity/aiActivityRedeem" with the join record's id.
std::shared_ptr<RequestHandle> redeem(qint64 activityId, std::function<void()> success,
                                      NetworkManager::Failure failure);
}  // namespace ActivityRequests
