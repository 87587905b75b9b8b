#pragma once
// Dates, numbers, prices and URL queries from the outside turned into text and dictionaries, and
// the rules of the number fields.

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// "yyyy-MM-dd HH:mm:ss" in the local time zone; the empty text for a time that is not finite or
// lies beyond the 64-bit millisecond range (about ±292 million years).
QString dateTimeString(double secondsSince1970);
// "1,234,567"; the empty text for none. Grouping is always with ",".
QString groupedNumberString(std::optional<qint64> number);
// "$19.99" for 1999 cents, "-$1.05" for -105; the empty text for none.
QString dollarPriceString(std::optional<qint64> cents);

// The volume fields: the empty text or a whole number 0 to 100, digits only, no leading zero.
bool isVolumeText(const QString& text);
// The custom token amount: the empty text or digits only (leading zeros allowed) up to 100000.
bool isTokenAmountText(const QString& text);

// The query items of a URL: none when it has no query; an item without a value removes
// an earlier item of its name; a later value replaces an earlier one.
std::optional<QMap<QString, QString>> queryParameters(const QUrl& url);
