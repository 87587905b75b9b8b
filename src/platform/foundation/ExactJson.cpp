#include "ExactJson.h"

#include <QCborValue>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number that starts at `at`, scanned as Qt scans it: a sign, "0" or digits, a
// point and digits, an exponent (any part may be missing; QByteArray::toDouble then decides).
qsizetype literalLength(const QByteArray& text, qsizetype at) {
    qsizetype i = at;
    auto digits = [&] {
        while (i < text.size() && isDigit(text[i]))
            ++i;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else
        digits();
    if (i < text.size() && text[i] == '.')
        ++i, digits();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        digits();
    }
    return i - at;
}

// The integer a literal names when it names one of the 64-bit range, read from its digits.
std::optional<qint64> integerOf(const QByteArray& literal) {
    const bool negative = literal.startsWith('-');
    const qsizetype e = std::max(literal.indexOf('e'), literal.indexOf('E'));
    const QByteArray mantissa = literal.mid(negative, e < 0 ? -1 : e - negative);
    const qsizetype dot = mantissa.indexOf('.');
    QByteArray digits = mantissa;
    digits.remove(dot < 0 ? digits.size() : dot, 1);
    // The value is digits * 10^scale; the exponent's magnitude is capped far beyond any that matters.
    qint64 exponent = 0;
    if (e >= 0) {
        const QByteArray text = literal.mid(e + 1);
        for (char c : text)
            if (isDigit(c))
                exponent = std::min<qint64>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (text.startsWith('-'))
            exponent = -exponent;
    }
    qint64 scale = exponent - (dot < 0 ? 0 : mantissa.size() - dot - 1);
    qsizetype first = 0, end = digits.size();
    while (first < end && digits[first] == '0')
        ++first;
    if (first == end)
        return 0;
    while (digits[end - 1] == '0')
        --end, ++scale;
    // Nineteen digits stay below 2^64.
    if (scale < 0 || end - first + scale > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    for (qsizetype i = first; i < end; ++i)
        magnitude = magnitude * 10 + quint64(digits[i] - '0');
    for (qint64 i = 0; i < scale; ++i)
        magnitude *= 10;
    if (magnitude > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

QByteArray heldExactly(const QByteArray& literal) {
    // Qt reads a number as QByteArray::toDouble does, and refuses what that refuses.
    bool ok = false;
    const double number = literal.toDouble(&ok);
    if (!ok)
        return literal;
    if (const auto integer = integerOf(literal))
        return QByteArray::number(*integer);
    if (std::trunc(number) == number && std::fabs(number) <= 0x1p63)
        return literal.startsWith('-') ? "-1e19" : "1e19";
    return literal;
}
}  // namespace

QJsonDocument exactJsonDocument(const QByteArray& text, QJsonParseError* error) {
    QByteArray written;
    written.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text[i];
        const qsizetype length = !inString && (c == '-' || c == '.' || isDigit(c)) ? literalLength(text, i) : 0;
        if (length > 0) {
            // Only a number that stands alone as a value is rewritten: one run together with other
            // text ("2.0.5") is an error Qt must still see.
            const qsizetype end = i + length;
            const bool alone = (i == 0 || QByteArrayView(" \t\r\n[,:").contains(text[i - 1])) &&
                               (end == text.size() || QByteArrayView(" \t\r\n,]}").contains(text[end]));
            const QByteArray literal = text.mid(i, length);
            written += alone ? heldExactly(literal) : literal;
            i += length;
            continue;
        }
        written += c;
        ++i;
        if (inString && c == '\\' && i < text.size())
            written += text[i++];
        else if (c == '"')
            inString = !inString;
    }
    return QJsonDocument::fromJson(written, error);
}

std::optional<qint64> exactJsonInteger(const QJsonValue& value) {
    const QCborValue number = QCborValue::fromJsonValue(value);
    return number.isInteger() ? std::optional(number.toInteger()) : std::nullopt;
}
