#pragma once
// Dates and URL queries from the outside turned into text and dictionaries.

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// "yyyy-MM-dd HH:mm:ss" in the local time zone; the empty text for a time that is not finite or
// lies beyond the 64-bit millisecond range (about ±292 million years).
QString dateTimeString(double secondsSince1970);
// The query items of a URL: none when it has no query; an item without a value removes
// an earlier item of its name; a later value replaces an earlier one.
std::optional<QMap<QString, QString>> queryParameters(const QUrl& url);
