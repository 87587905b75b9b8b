// The voice purchase's numbers: a balance and a price (eight bytes each) as a reply gives them,
// then what the user types into a number field. Properties, against 128-bit arithmetic: the
// balance left after paying is the exact difference (none where that leaves the 64-bit range);
// the price and number texts spell the exact values; a number field accepts exactly the texts its
// rule names.
#include "FuzzSupport.h"
#include "PurchaseModels.h"
#include "TextFormats.h"

#include <string>

namespace {
using Int128 = __int128;

std::string digitsOf(Int128 value) {
    unsigned __int128 magnitude = value < 0 ? -static_cast<unsigned __int128>(value) : value;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    return digits;
}

QString grouped(Int128 value) {
    std::string digits = digitsOf(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return QString::fromStdString((value < 0 ? "-" : "") + digits);
}

QString dollars(Int128 cents) {
    const Int128 magnitude = cents < 0 ? -cents : cents;
    const std::string fraction = digitsOf(magnitude % 100);
    return QString::fromStdString((cents < 0 ? "-$" : "$") + digitsOf(magnitude / 100) + "." +
                                  (fraction.size() < 2 ? "0" : "") + fraction);
}

// The value of a text of ASCII digits only (held at 10^30, far past any limit); none otherwise.
std::optional<Int128> digitValue(const QString& text) {
    Int128 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min<Int128>(value * 10 + (c.unicode() - u'0'), Int128(1e30));
    }
    return value;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const auto balance = input.take<qint64>();
    const auto price = input.take<qint64>();

    const Int128 left = Int128(balance) - Int128(price);
    const bool fits = left >= INT64_MIN && left <= INT64_MAX;
    const auto finalBalance = PurchaseReloadOrderModel::finalBalance(balance, price);
    require(fits ? finalBalance == qint64(left) : !finalBalance, "the balance left is the exact difference");
    require(PurchaseReloadOrderModel::canPay(balance, price) == (left >= 0), "one can pay what the balance covers");

    require(groupedNumberString(balance) == grouped(balance), "a number text spells the number");
    require(!finalBalance || groupedNumberString(finalBalance) == grouped(left), "the balance left is spelled exactly");
    require(dollarPriceString(price) == dollars(price), "a price text spells the cents");

    const QString typed = QString::fromUtf8(input.rest());
    const auto value = digitValue(typed);
    const bool volume = typed.isEmpty() || (value && *value <= 100 && (typed.size() == 1 || typed[0] != u'0'));
    require(isVolumeText(typed) == volume, "a volume field takes 0 to 100 in digits, no leading zero");
    require(isTokenAmountText(typed) == (typed.isEmpty() || (value && *value <= 100000)),
            "the token amount takes digits up to 100000");
    return 0;
}
