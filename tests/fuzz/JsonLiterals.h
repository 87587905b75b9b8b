#pragma once
// JSON as its literals say, for the harnesses to compare the project's reading with: the text with
// every value turned into a string that tells what it was ("s" and a text's own characters, "n"
// and a number's literal; keys, true, false and null stay), so that Qt's parse of it keeps each
// number's literal; and the integer a literal names, from its digits in 128-bit arithmetic.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <optional>

// A number as Qt's reader scans it: sign, whole part, fraction, exponent, any part missing; it is
// a number where QByteArray::toDouble takes it (".5" and "1." are, "1e" is not).
inline const QRegularExpression& jsonNumber() {
    static const QRegularExpression number("-?(0|[0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]*))?");
    return number;
}

inline QByteArray taggedJson(const QByteArray& json) {
    const QString text = QString::fromLatin1(json);  // one character per byte: positions stay
    QByteArray tagged;
    for (qsizetype i = 0; i < json.size();) {
        if (json[i] == '"') {
            qsizetype end = i + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, json.size());
            qsizetype next = end;
            while (next < json.size() && QByteArray(" \t\r\n").contains(json[next]))
                ++next;
            const bool key = next < json.size() && json[next] == ':';
            tagged += key ? json.mid(i, end - i) : "\"s" + json.mid(i + 1, end - i - 1);
            i = end;
            continue;
        }
        const auto number = jsonNumber().match(text, i, QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
        bool isNumber = false;
        if (QByteArray("-.0123456789").contains(json[i]))
            (void)number.captured().toLatin1().toDouble(&isNumber);
        if (isNumber) {
            tagged += "\"n" + json.mid(i, number.capturedLength()) + "\"";
            i += number.capturedLength();
        } else {
            tagged += json[i++];
        }
    }
    return tagged;
}

// The whole number a literal names, held at ±2^70 beyond that; none for a fraction or what is no
// number.
inline std::optional<__int128> literalWhole(const QString& literal) {
    const auto parts = jsonNumber().match(literal, 0, QRegularExpression::NormalMatch,
                                          QRegularExpression::AnchorAtOffsetMatchOption);
    bool isNumber = false;
    (void)literal.toLatin1().toDouble(&isNumber);
    if (!isNumber || parts.capturedLength() != literal.size())
        return std::nullopt;
    QString digits = parts.captured(1) + parts.captured(2);
    __int128 scale = -parts.captured(2).size();
    const QString exponent = parts.captured(3);
    __int128 e = 0;
    for (QChar c : exponent)
        if (c.isDigit())
            e = std::min<__int128>(e * 10 + c.digitValue(), __int128(1) << 80);
    scale += exponent.startsWith(u'-') ? -e : e;
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    for (; scale < 0; ++scale) {
        if (digits == "0")
            break;
        if (!digits.endsWith(u'0'))
            return std::nullopt;  // a fraction
        digits.chop(1);
    }
    unsigned __int128 magnitude = 0;
    if (digits != "0" && digits.size() + scale > 20) {
        magnitude = (unsigned __int128)1 << 70;
    } else if (digits != "0") {
        for (QChar c : digits)
            magnitude = magnitude * 10 + unsigned(c.digitValue());
        for (__int128 i = 0; i < scale; ++i)
            magnitude *= 10;
    }
    return literal.startsWith(u'-') ? -__int128(magnitude) : __int128(magnitude);
}

inline std::optional<qint64> literalInteger(const QString& literal) {
    const auto whole = literalWhole(literal);
    return whole && *whole >= INT64_MIN && *whole <= INT64_MAX ? std::optional(qint64(*whole)) : std::nullopt;
}

// The number literal a tagged value stands for; none for any other value.
inline std::optional<QString> taggedLiteral(const QJsonValue& tagged) {
    const QString text = tagged.toString();
    return tagged.isString() && text.startsWith(u'n') ? std::optional(text.mid(1)) : std::nullopt;
}

// The text a tagged value stands for; none for any other value.
inline std::optional<QString> taggedText(const QJsonValue& tagged) {
    const QString text = tagged.toString();
    return tagged.isString() && text.startsWith(u's') ? std::optional(text.mid(1)) : std::nullopt;
}

inline std::optional<qint64> taggedInteger(const QJsonValue& tagged) {
    const auto literal = taggedLiteral(tagged);
    return literal ? literalInteger(*literal) : std::nullopt;
}

// The code a reply envelope's "code" means: the integer its literal names, one beyond the 64-bit
// range held at the limit of its sign; none for anything else, a fraction included.
inline std::optional<qint64> envelopeCodeOf(const QJsonValue& tagged) {
    const auto literal = taggedLiteral(tagged);
    const auto whole = literal ? literalWhole(*literal) : std::nullopt;
    return whole ? std::optional(qint64(std::clamp<__int128>(*whole, INT64_MIN, INT64_MAX))) : std::nullopt;
}
