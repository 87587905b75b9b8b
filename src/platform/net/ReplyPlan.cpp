/*
 * Reads and writes the HTTP headers that let a partial download continue. validatorOf() draws a
 * validator from one reply, requestFrom() sends it back with the next request, and partTotal()
 * checks that the part received starts where it was asked to. Malformed input gives an empty or
 * absent result, which leads callers to fetch the whole file or refuse the reply.
 */
#include "ReplyPlan.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace {
// A quoted run of the characters an entity-tag allows: no "W/" before it, no quote, space or
// control character in it.
bool isStrongTag(const QByteArray& tag) {
    // The size test comes first because front() and back() need a non-empty array; it also rejects
    // a lone quote, while an empty tag of two quotes passes.
    return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
           std::all_of(tag.begin() + 1, tag.end() - 1, [](char c) {
               // Unsigned, so bytes from 0x80 up count as allowed instead of comparing as
               // negative.
               const uchar u = uchar(c);
               return u == 0x21 || (u >= 0x23 && u != 0x7f);
           });
}

// Seconds since 1970 of an HTTP-date in the one form it is sent in, "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<qint64> fixdateSeconds(const QByteArray& text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        "(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9]{2} (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4}) "
        "([0-9]{2}:[0-9]{2}:[0-9]{2}) GMT"));
    const auto match = form.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(match.captured(1), "dd MMM yyyy");
    const QTime time = QTime::fromString(match.captured(2), "HH:mm:ss");
    // The pattern checks only the shape: "31 Feb" or "25:00:00" matches it and is stopped here.
    // The weekday is not compared with the date.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
}
}  // namespace

void requestFrom(QNetworkRequest& request, qint64 offset, const QByteArray& validator) {
    if (offset <= 0 || !(isStrongTag(validator) || fixdateSeconds(validator)))
        return;
    request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
    request.setRawHeader("If-Range", validator);
}

QByteArray validatorOf(const QByteArray& etag, const QByteArray& lastModified, const QByteArray& date) {
    const QByteArray tag = etag.trimmed(), modified = lastModified.trimmed();
    // A weak tag ends the search with no validator; Last-Modified is not tried in its place.
    if (!tag.isEmpty())
        return isStrongTag(tag) ? tag : QByteArray();
    const auto modifiedAt = fixdateSeconds(modified), sentAt = fixdateSeconds(date.trimmed());
    // A file modified at 08:49:37 qualifies when Date says 08:49:38, but not when it says
    // 08:49:37. A missing Date gives no validator.
    return modifiedAt && sentAt && *sentAt - *modifiedAt >= 1 ? modified : QByteArray();
}

QByteArray validatorOf(const QNetworkReply& reply) {
    return validatorOf(reply.rawHeader("ETag"), reply.rawHeader("Last-Modified"), reply.rawHeader("Date"));
}

std::optional<qint64> partTotal(const QByteArray& contentRange, qint64 offset, bool unknownTotalOk) {
    // The unit's name is case-insensitive.
    static const QRegularExpression range(R"(^bytes (\d+)-(\d+)/(\d+|\*)$)", QRegularExpression::CaseInsensitiveOption);
    const auto match = range.match(QString::fromLatin1(contentRange.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    bool firstOk = false, lastOk = false, totalOk = false;
    const qint64 first = match.captured(1).toLongLong(&firstOk), last = match.captured(2).toLongLong(&lastOk);
    // A size too big for 64 bits leaves totalOk false with the value 0, so it passes the
    // unknown-size test below and is refused at the end.
    const qint64 total = match.captured(3) == "*" ? -1 : match.captured(3).toLongLong(&totalOk);
    if (!firstOk || !lastOk || first != offset || last < first)
        return std::nullopt;
    if (total < 0)
        return unknownTotalOk ? std::optional<qint64>(-1) : std::nullopt;
    // For "bytes 400-999/1000" the last byte 999 lies below 1000, so 1000 is returned;
    // "400-999/999" is refused. A part that stops short of the end passes, so the caller has to
    // compare the finished file's size.
    return totalOk && total > last ? std::optional(total) : std::nullopt;
}
