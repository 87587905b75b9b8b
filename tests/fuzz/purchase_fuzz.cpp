// The voice purchase's arithmetic on a balance and a price (eight bytes each).
#include "FuzzSupport.h"
#include "PurchaseModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const auto balance = input.take<qint64>();
    const auto price = input.take<qint64>();
    if (PurchaseReloadOrderModel::canPay(balance, price)) {
        const auto left = PurchaseReloadOrderModel::finalBalance(balance, price);
        if (left && *left < 0)
            __builtin_trap();  // paying what the balance covers never leaves it below zero
    }
    return 0;
}
