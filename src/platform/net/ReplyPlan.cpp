#include "ReplyPlan.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

void requestFrom(QNetworkRequest& request, qint64 offset, const QByteArray& validator) {
    if (offset <= 0 || validator.isEmpty())
        return;
    request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
    request.setRawHeader("If-Range", validator);
}

QByteArray validatorOf(const QNetworkReply& reply) {
    const QByteArray tag = reply.rawHeader("ETag").trimmed();
    return !tag.isEmpty() && !tag.startsWith("W/") ? tag : reply.rawHeader("Last-Modified").trimmed();
}

std::optional<qint64> partTotal(const QByteArray& contentRange, qint64 offset, bool unknownTotalOk) {
    // The unit's name is case-insensitive.
    static const QRegularExpression range(R"(^bytes (\d+)-(\d+)/(\d+|\*)$)", QRegularExpression::CaseInsensitiveOption);
    const auto match = range.match(QString::fromLatin1(contentRange.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    bool firstOk = false, lastOk = false, totalOk = false;
    const qint64 first = match.captured(1).toLongLong(&firstOk), last = match.captured(2).toLongLong(&lastOk);
    const qint64 total = match.captured(3) == "*" ? -1 : match.captured(3).toLongLong(&totalOk);
    if (!firstOk || !lastOk || first != offset || last < first)
        return std::nullopt;
    if (total < 0)
        return unknownTotalOk ? std::optional<qint64>(-1) : std::nullopt;
    return totalOk && total > last ? std::optional(total) : std::nullopt;
}
