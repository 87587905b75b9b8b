/*
 * Sends the store's POST requests and follows a payment order until it is paid. handleOrder()
 * opens the page and records the order number, reloadOrder() asks for the status, and an unpaid
 * reply starts a timer whose ticks lead back to reloadOrder(). `orderNo_` decides which replies
 * still count.
 */
#include "OrderPoller.h"

#include "AppConfig.h"
#include "NetworkManager.h"
#include "Workspace.h"

namespace {
template <class M>
std::shared_ptr<M> mapData(const NetResult& result) {
    return result.data ? JsonMapper::map<M>(*result.data) : nullptr;
}
}  // namespace

OrderPoller::OrderPoller(QObject* owner, Paid paid, Failed queryFailed)
    : QObject(owner), paid_(std::move(paid)), queryFailed_(std::move(queryFailed)) {}

// The timer's callback captures `this`, so the timer must not outlive the poller.
OrderPoller::~OrderPoller() {
    countOrderSeconds = 3;
    stopTimer();
}

void OrderPoller::post(const QString& path, const QJsonObject& body, std::function<void(const NetResult&)> success,
                       std::function<void(const NetError&)> failure) {
    NetworkManager::request(true, RequestType::Post, std::nullopt, std::nullopt, std::nullopt, path, body,
                            std::nullopt, std::nullopt, {}, std::move(success), std::move(failure));
}

// The status endpoint, asked without an orderNo, serves as the balance query.
void OrderPoller::reloadBalance(QObject* context, std::function<void(const PurchaseReloadOrderModel&)> done) {
    post("/api/rvc/reloadOrder", QJsonObject{}, [alive = QPointer<QObject>(context), done](const NetResult& result) {
        if (auto balance = mapData<PurchaseReloadOrderModel>(result); balance && alive)
            done(*balance);
    }, {});
}

void OrderPoller::handleOrder(const NetResult& result) {
    const auto order = mapData<PurchaseOrderModel>(result);
    if (!order || !order->qrCode)
        return;
    // The page comes from the service: only over https (http only against a local http service).
    const QUrl page(*order->qrCode, QUrl::StrictMode);
    if (!AppConfig::isAllowedRemoteUrl(page))
        return;
    Workspace::openURL(page.toString());
    // Without an order number the page is still opened, but there is nothing to poll.
    if (!order->orderNo)
        return;
    // The order placed last is the one polled: the previous order's timer stops here and its
    // replies still under way are ignored.
    orderNo_ = *order->orderNo;
    countOrderSeconds = 3;
    stopTimer();
    reloadOrder(orderNo_);
}

// `paid` is copied into the callback so that it can run after the poller is destroyed. A failed
// query starts no timer, which ends the polling.
void OrderPoller::reloadOrder(const QString& orderNo) {
    QPointer<OrderPoller> alive(this);
    post("/api/rvc/reloadOrder", QJsonObject{{"orderNo", orderNo}},
         [alive, orderNo, paid = paid_](const NetResult& result) { handleOrderStatus(alive, orderNo, result, paid); },
         [alive](const NetError& error) {
             if (alive && alive->queryFailed_)
                 alive->queryFailed_(error);
         });
}

void OrderPoller::handleOrderStatus(QPointer<OrderPoller> poller, const QString& orderNo, const NetResult& result,
                                    const Paid& paid) {
    const auto status = mapData<PurchaseReloadOrderModel>(result);
    if (!status || (poller && orderNo != poller->orderNo_))
        return;
    // Stopping first means that a paid order leaves no timer running. Without a poller, a paid
    // reply is still passed on, while an unpaid one ends here.
    if (poller) {
        poller->countOrderSeconds = 3;
        poller->stopTimer();
    }
    if (status->isPaid())
        paid(*status);
    else if (poller)
        poller->startOrderTimer(orderNo);
}

void OrderPoller::startOrderTimer(const QString& orderNo) {
    // Cancels an earlier timer so that two never run side by side.
    stopTimer();
    timerOrder = Scheduler::shared().every(1.0, this, [this, orderNo] { orderTimerTick(orderNo); });
}

void OrderPoller::orderTimerTick(const QString& orderNo) {
    // Three ticks take the counter from 3 to 0; the fourth sends the query.
    if (countOrderSeconds >= 1) {
        --countOrderSeconds;
        return;
    }
    countOrderSeconds = 3;
    stopTimer();
    reloadOrder(orderNo);
}

void OrderPoller::stopTimer() {
    Scheduler::shared().cancel(timerOrder);
    timerOrder = 0;
}
