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
    // A voice's price is payable from the balance when both are known and the balance covers it.
    static bool canPay(std::optional<qint64> balance, std::optional<qint64> price) {
        return balance && price && *balance >= *price;
    }
    // The balance left after paying; none when the difference leaves the 64-bit range (a price
    // far below zero), so the dialog shows no number instead of a wrapped one.
    static std::optional<qint64> finalBalance(qint64 balance, qint64 price) {
        qint64 left = 0;
        if (__builtin_sub_overflow(balance, price, &left))
            return std::nullopt;
        return left;
    }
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
