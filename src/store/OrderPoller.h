#pragma once
// The order protocol of both purchase dialogs: the order reply's payment page is opened in the
// browser and the order's status is queried at once and then 4 s after every unpaid reply
// (a 1 s timer counting 3, 2, 1, 0) until it is paid, a query fails or its reply does not map.
// The poller is a child of its dialog, so closing the dialog ends the polling; a reply that is
// under way still reaches `paid`, which decides what happens without the dialog. A dialog keeps
// one poller, so one order timer: after a second order, only the order placed last is polled,
// and a status reply for an earlier order is ignored.

#include "NetResult.h"
#include "PurchaseModels.h"
#include "Scheduler.h"

#include <QObject>
#include <QPointer>
#include <functional>

class OrderPoller : public QObject {
    Q_OBJECT
public:
    using Paid = std::function<void(const PurchaseReloadOrderModel&)>;
    using Failed = std::function<void(const NetError&)>;
    // `paid` runs for a paid status reply, even after the poller is gone; `queryFailed` runs
    // (while the poller lives) when a status query fails, which ends the polling.
    OrderPoller(QObject* owner, Paid paid, Failed queryFailed = {});
    ~OrderPoller() override;

    // Steps after a successful order request: open the payment page, then query its status.
    void handleOrder(const NetResult& result);
    void reloadOrder(const QString& orderNo);
    void startOrderTimer(const QString& orderNo);

    int countOrderSeconds = 3;
    Scheduler::TimerId timerOrder = 0;
    bool isPolling() const { return Scheduler::shared().isScheduled(timerOrder); }

    // The balance query: `done` gets the reply (its nerlMoney is the balance); failures are dropped.
    static void reloadBalance(QObject* context, std::function<void(const PurchaseReloadOrderModel&)> done);
    // POST with logging, the service's conventions for every store request.
    static void post(const QString& path, const QJsonObject& body, std::function<void(const NetResult&)> success,
                     std::function<void(const NetError&)> failure);

private:
    static void handleOrderStatus(QPointer<OrderPoller> poller, const QString& orderNo, const NetResult& result,
                                  const Paid& paid);
    void orderTimerTick(const QString& orderNo);
    void stopTimer();

    Paid paid_;
    Failed queryFailed_;
    QString orderNo_;  // the order placed last
};
