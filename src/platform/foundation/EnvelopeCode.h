#pragma once
// The "code" of a service reply envelope {"code", "msg", "data"}, read alike by the request
// layer and the engine SDK from a document read with exactJsonDocument: any integral JSON number
// is a code, whatever its size (one beyond the 64-bit range is held at the nearest limit, so a
// non-zero code never reads as 0); anything else (missing, null, text, a fraction) is none.

#include "ExactJson.h"

#include <cmath>
#include <limits>
#include <optional>

inline std::optional<qint64> envelopeCode(const QJsonValue& value) {
    if (const auto exact = exactJsonInteger(value))
        return exact;
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    if (number >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (number < -0x1p63)
        return std::numeric_limits<qint64>::min();
    return qint64(number);
}
