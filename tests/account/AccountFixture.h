#pragma once
// The account views against the stand-in service: a signed-in user at the main window, the
// toasts and the account's notifications seen.

#include "app/SignedInWindowFixture.h"

class AccountFixture : public SignedInWindowFixture {
protected:
    AccountFixture()
        : SignedInWindowFixture({"UpdataUserInfo", "SelectMyAccount", "SelectPurchaseRecord"}, AuthManagerStatus::main) {}

    // Changes the stored user's profile in place.
    template <class Change>
    void editStoredUser(Change change) {
        auto model = AuthManager::shared().userModel();
        change(*model->user);
        AuthManager::shared().setUserModel(model);
    }
    std::shared_ptr<UserInfoModel> storedUser() const { return AuthManager::shared().userModel()->user; }

    // The requests the service received at `path`, oldest first.
    QList<QJsonObject> requestsTo(const QString& path) {
        QList<QJsonObject> out;
        for (const QJsonValue& entry : service->requestLog())
            if (entry.toObject().value("path").toString() == path)
                out << entry.toObject();
        return out;
    }
    bool waitForToast(const QString& text) {
        return processEventsUntil([&] { drainEvents(); return toastText() == text; });
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    static void hover(QWidget* widget, bool inside) {
        if (inside) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &leave);
        }
    }
};
