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

// A number literal as ±digits × 10^scale, the digits without leading or trailing zeros (none
// for zero).
struct Decimal {
    bool negative = false;
    QByteArray digits;
    qint64 scale = 0;
};

Decimal decimalOf(const QByteArray& literal) {
    Decimal decimal;
    decimal.negative = literal.startsWith('-');
    const qsizetype e = std::max(literal.indexOf('e'), literal.indexOf('E'));
    const QByteArray mantissa = literal.mid(decimal.negative, e < 0 ? -1 : e - decimal.negative);
    const qsizetype dot = mantissa.indexOf('.');
    QByteArray digits = mantissa;
    digits.remove(dot < 0 ? digits.size() : dot, 1);
    // The exponent's magnitude is capped far beyond any that matters.
    qint64 exponent = 0;
    if (e >= 0) {
        const QByteArray text = literal.mid(e + 1);
        for (char c : text)
            if (isDigit(c))
                exponent = std::min<qint64>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (text.startsWith('-'))
            exponent = -exponent;
    }
    decimal.scale = exponent - (dot < 0 ? 0 : mantissa.size() - dot - 1);
    qsizetype first = 0, end = digits.size();
    while (first < end && digits[first] == '0')
        ++first;
    while (end > first && digits[end - 1] == '0')
        --end, ++decimal.scale;
    decimal.digits = digits.mid(first, end - first);
    return decimal;
}

// The integer a literal names when it names one of the 64-bit range.
std::optional<qint64> integerOf(const QByteArray& literal) {
    const Decimal decimal = decimalOf(literal);
    if (decimal.digits.isEmpty())
        return 0;
    // Nineteen digits stay below 2^64.
    if (decimal.scale < 0 || decimal.digits.size() + decimal.scale > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    for (char c : decimal.digits)
        magnitude = magnitude * 10 + quint64(c - '0');
    for (qint64 i = 0; i < decimal.scale; ++i)
        magnitude *= 10;
    if (magnitude > quint64(std::numeric_limits<qint64>::max()) + (decimal.negative ? 1 : 0))
        return std::nullopt;
    return decimal.negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// The double next to `number`, an integer of the 64-bit range, that Qt holds as no integer: one
// step toward zero up to 2^52, where doubles still have fractions, else the first double beyond
// the range on its side.
double apartFromIntegers(double number) {
    if (std::fabs(number) <= 0x1p52)
        return std::nextafter(number, 0.0);
    return number > 0 ? 0x1p63 : std::nextafter(-0x1p63, -std::numeric_limits<double>::infinity());
}

QByteArray heldExactly(const QByteArray& literal) {
    // Qt reads a number as QByteArray::toDouble does, and refuses what that refuses.
    bool ok = false;
    const double number = literal.toDouble(&ok);
    if (!ok)
        return literal;
    if (const auto integer = integerOf(literal))
        return QByteArray::number(*integer);
    // Qt holds every integral double of the range as that integer, whatever the literal said.
    const bool heldAsInteger = std::trunc(number) == number && number >= -0x1p63 && number < 0x1p63;
    return heldAsInteger ? QByteArray::number(apartFromIntegers(number), 'g', 17) : literal;
}

// The text with each number literal that stands alone as a value written anew by `write`. Only
// such a number: one run together with other text ("2.0.5") is an error Qt must still see.
QByteArray numbersWritten(const QByteArray& text, QByteArray (*write)(const QByteArray& literal)) {
    QByteArray written;
    written.reserve(text.size());
    bool inString = false;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text[i];
        const qsizetype length = !inString && (c == '-' || c == '.' || isDigit(c)) ? literalLength(text, i) : 0;
        if (length > 0) {
            const qsizetype end = i + length;
            const bool alone = (i == 0 || QByteArrayView(" \t\r\n[,:").contains(text[i - 1])) &&
                               (end == text.size() || QByteArrayView(" \t\r\n,]}").contains(text[end]));
            const QByteArray literal = text.mid(i, length);
            written += alone ? write(literal) : literal;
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
    return written;
}
}  // namespace

QJsonDocument exactJsonDocument(const QByteArray& text, QJsonParseError* error) {
    return QJsonDocument::fromJson(numbersWritten(text, heldExactly), error);
}

QJsonDocument jsonLiteralsDocument(const QByteArray& text) {
    return QJsonDocument::fromJson(numbersWritten(text, [](const QByteArray& literal) -> QByteArray { return '"' + literal + '"'; }));
}

bool namesWholeNumber(const QByteArray& literal) {
    const Decimal decimal = decimalOf(literal);
    return decimal.digits.isEmpty() || decimal.scale >= 0;
}

std::optional<qint64> exactJsonInteger(const QJsonValue& value) {
    const QCborValue number = QCborValue::fromJsonValue(value);
    return number.isInteger() ? std::optional(number.toInteger()) : std::nullopt;
}
