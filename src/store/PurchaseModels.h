#pragma once
// The token store's reply models. Fields carry the service's JSON keys; a missing key or
// one of another type leaves its field empty.

#include "Models.h"

// Carries nothing; kept for the reply it once stood for.
struct PurchaseModel {
    template <class V>
    void fields(V&) {}
};

// One token package of the package list.
struct PurchaseListModel {
    std::optional<qint64> nerlMoney, originalMoney, payMoney;  // payMoney: cents
    std::optional<QString> productDesc;
    std::optional<qint64> rechargeId, bestDeal, giftNerlMoney;
    template <class V>
    void fields(V& v) {
        v("nerlMoney", nerlMoney), v("originalMoney", originalMoney), v("payMoney", payMoney);
        v("productDesc", productDesc), v("rechargeId", rechargeId), v("bestDeal", bestDeal);
        v("giftNerlMoney", giftNerlMoney);
    }
};

// The reply to an order: its number and the address of its payment page.
struct PurchaseOrderModel {
    std::optional<QString> orderNo, qrCode;
    template <class V>
    void fields(V& v) {
        v("orderNo", orderNo), v("qrCode", qrCode);
    }
};

// The status endpoint's reply: the balance (empty query) or an order's state (synced 1 = paid).
struct PurchaseReloadOrderModel {
    std::optional<qint64> nerlMoney, name;
    std::optional<QString> orderNo;
    std::optional<qint64> speakerId, addedNerlMoney, synced;
    bool isPaid() const { return synced == 1; }
    template <class V>
    void fields(V& v) {
        v("nerlMoney", nerlMoney), v("name", name), v("orderNo", orderNo), v("speakerId", speakerId);
        v("addedNerlMoney", addedNerlMoney), v("synced", synced);
    }
};

// One purchase of the history. moneyType: 0 tokens, 3 coupon, anything else direct payment.
struct BuyedSpeakersListModel {
    std::optional<qint64> payType, id, speakerId, moneyType, price, createdAt;
    std::optional<QString> orderNo, name;
    template <class V>
    void fields(V& v) {
        v("payType", payType), v("id", id), v("speakerId", speakerId), v("moneyType", moneyType);
        v("price", price), v("createdAt", createdAt), v("orderNo", orderNo), v("name", name);
    }
};

struct BuyedSpeakersModel {
    std::optional<qint64> pageSize, total, page;
    std::optional<ModelList<BuyedSpeakersListModel>> list;
    template <class V>
    void fields(V& v) {
        v("pageSize", pageSize), v("total", total), v("page", page), v("list", list);
    }
};
