/*
 * Formats times, counts and prices for display, checks what is typed into number fields, and
 * splits URL queries. Each function stands alone and keeps no state; missing or unusable input
 * gives an empty result instead of an error.
 */
#include "TextFormats.h"

#include <QDateTime>
#include <cmath>

QString dateTimeString(double secondsSince1970) {
    // Rounds down, so a time never shows a second early: 1.9996 s becomes 1999 ms and still shows
    // second 1.
    const double ms = std::floor(secondsSince1970 * 1000.0);
    // 2^63 is the first double past the qint64 range; converting from there on is undefined.
    if (!std::isfinite(ms) || std::fabs(ms) >= 9223372036854775808.0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms)).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString groupedNumberString(std::optional<qint64> number) {
    if (!number)
        return QString();
    const bool negative = *number < 0;
    QString digits = QString::number(*number).remove(u'-');
    // Works from the right so that earlier positions stay valid: "1234567" gets a comma at 4, then
    // at 1.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return negative ? QStringLiteral("-") + digits : digits;
}

QString dollarPriceString(std::optional<qint64> cents) {
    if (!cents)
        return QString();
    // Unsigned: the magnitude of the most negative value has no signed form.
    const quint64 magnitude = *cents < 0 ? 0 - quint64(*cents) : quint64(*cents);
    return QStringLiteral("%1$%2.%3")
        .arg(*cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

namespace {
// Compares with ASCII digits only, as QChar::isDigit would let digits of other scripts through.
// Empty text passes, so callers deal with it first.
bool allDigits(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The value of a run of ASCII digits, or -1 when it has more than `maxDigits` significant ones.
qint64 valueOf(const QString& digits, int maxDigits) {
    // Stops before the last digit, so "000" still leaves "0".
    qsizetype i = 0;
    while (i < digits.size() - 1 && digits[i] == u'0') ++i;
    const QString significant = digits.mid(i);
    if (significant.size() > maxDigits)
        return -1;
    return significant.toLongLong();
}
}  // namespace

bool isVolumeText(const QString& text) {
    if (text.isEmpty())
        return true;
    if (!allDigits(text) || (text.size() > 1 && text[0] == u'0'))
        return false;
    // Three digits are enough for 100; "1000" yields -1 and fails the range test.
    const qint64 value = valueOf(text, 3);
    return value >= 0 && value <= 100;
}

bool isTokenAmountText(const QString& text) {
    if (text.isEmpty())
        return true;
    if (!allDigits(text))
        return false;
    const qint64 value = valueOf(text, 6);
    return value >= 0 && value <= 100000;
}

std::optional<QMap<QString, QString>> queryParameters(const QUrl& url) {
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    QMap<QString, QString> result;
    // Split while still encoded: a "%26" inside a value must not act as a separator.
    const QString query = url.query(QUrl::FullyEncoded);
    // A URL ending in a bare "?" has a query without items, which gives an empty map and not none.
    if (query.isEmpty())
        return result;
    for (const QString& item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding(item.left(eq < 0 ? item.size() : eq).toUtf8());
        if (eq < 0)
            result.remove(name);
        else
            result.insert(name, QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
    }
    return result;
}
