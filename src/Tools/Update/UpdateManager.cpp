/*
 * Sends the version request and routes the reply to the latest check: a model that offers an
 * update becomes a dialog, anything else, failures included, ends in continueWithoutUpdate.
 */
#include "UpdateManager.h"

#include "NetworkManager.h"
#include "UpdateAlertView.h"

UpdateManager& UpdateManager::shared() {
    static UpdateManager manager;
    return manager;
}

void UpdateManager::checkVersion() {
    // Both callbacks keep this number; with checks 1 and 2 pending, reply 1 compares 1 with 2 and
    // returns.
    const quint64 check = ++checks_;
    NetworkManager::request(
        true, RequestType::Post, std::nullopt, std::nullopt, std::nullopt, QString("/api/client/checkVersion"),
        QJsonObject{{"", ""}}, std::nullopt, std::nullopt, {},
        [this, check](const NetResult& result) {
            if (check != checks_)
                return;
            showUpdateIfNeeded(CheckVersionModel::fromData(result.data));
        },
        [this, check](const NetError&) {
            if (check == checks_)
                continueWithoutUpdate();
        });
}

void UpdateManager::showUpdateIfNeeded(const std::shared_ptr<CheckVersionModel>& model) {
    if (!model || !model->offersUpdate())
        return continueWithoutUpdate();
    auto* alert = make<UpdateAlertView>();
    alert->model = model;
    alert->modelDidSet();
    alert->show();
    if (model->updateStatus == 2)
        forced_ = alert;
}

void UpdateManager::continueWithoutUpdate() {
    // forced_ turns null once its dialog is destroyed, so the pointer is tested before isShown.
    if (clickReloadClosure && !(forced_ && forced_->isShown()))
        clickReloadClosure();
}
