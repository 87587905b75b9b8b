#pragma once
// The "code" of a service reply envelope {"code", "msg", "data"}, read alike by the request
// layer and the engine SDK from the reply's text and the object exactJsonDocument reads from it:
// a number whose literal names an integer is a code, whatever its size (one beyond the 64-bit
// range is held at the nearest limit, so a non-zero code never reads as 0); anything else
// (missing, null, text, a fraction, however near an integer) is none.

#include "ExactJson.h"

#include <QJsonObject>
#include <cmath>
#include <limits>
#include <optional>

inline std::optional<qint64> envelopeCode(const QJsonObject& envelope, const QByteArray& text) {
    const QJsonValue code = envelope.value("code");
    if (const auto exact = exactJsonInteger(code))
        return exact;
    // exactJsonDocument holds no other integral number inside the 64-bit range; beyond it only the
    // double is kept, and the literal tells an integer from a fraction.
    const double number = code.toDouble();
    if (!code.isDouble() || std::trunc(number) != number ||
        !namesWholeNumber(jsonLiteralsDocument(text).object().value("code").toString().toLatin1()))
        return std::nullopt;
    return number > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}
