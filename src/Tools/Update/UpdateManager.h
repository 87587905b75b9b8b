#pragma once
// The version check: asks the service whether a newer build exists and offers it in a dialog.
// Main thread only.

#include "Models.h"

#include <QPointer>
#include <functional>
#include <memory>

class UpdateAlertView;

class UpdateManager {
public:
    static UpdateManager& shared();

    // POST "/api/client/checkVersion". An optional (1) or forced (2) update shows the update
    // dialog; anything else, an undecodable reply or a failure calls clickReloadClosure.
    // Only the latest check answers: a reply to an earlier one is dropped, so that the login
    // window's check cannot continue the main window's start before its own check decided.
    // While a forced update is on screen no outcome continues the start-up behind it.
    void checkVersion();
    // Runs when no update is offered and when the user declines or interrupts an optional
    // update.
    std::function<void()> clickReloadClosure;

private:
    UpdateManager() = default;
    quint64 checks_ = 0;
    QPointer<UpdateAlertView> forced_;
    void showUpdateIfNeeded(const std::shared_ptr<CheckVersionModel>& model);
    void continueWithoutUpdate();
};
