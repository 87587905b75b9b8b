#include "UpdateManager.h"

#include "JsonMapper.h"
#include "NetworkManager.h"
#include "UpdateAlertView.h"

UpdateManager& UpdateManager::shared() {
    static UpdateManager manager;
    return manager;
}

void UpdateManager::checkVersion() {
    const quint64 check = ++checks_;
    NetworkManager::request(
        true, RequestType::Post, std::nullopt, std::nullopt, std::nullopt, QString("/api/client/checkVersion"),
        QJsonObject{{"", ""}}, std::nullopt, std::nullopt, {},
        [this, check](const NetResult& result) {
            if (check != checks_)
                return;
            showUpdateIfNeeded(result.data ? JsonMapper::map<CheckVersionModel>(*result.data) : nullptr);
        },
        [this, check](const NetError&) {
            if (check == checks_)
                continueWithoutUpdate();
        });
}

void UpdateManager::showUpdateIfNeeded(const std::shared_ptr<CheckVersionModel>& model) {
    const qint64 status = model ? model->updateStatus.value_or(0) : 0;
    if (status != 1 && status != 2)
        return continueWithoutUpdate();
    auto* alert = make<UpdateAlertView>();
    alert->model = model;
    alert->modelDidSet();
    alert->show();
    if (status == 2)
        forced_ = alert;
}

void UpdateManager::continueWithoutUpdate() {
    if (clickReloadClosure && !(forced_ && forced_->isShown()))
        clickReloadClosure();
}
