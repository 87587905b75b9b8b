#include "ReplyPlan.h"

#include <QRegularExpression>

std::optional<qint64> partTotal(const QByteArray& contentRange, qint64 offset, bool unknownTotalOk) {
    static const QRegularExpression range(R"(^bytes (\d+)-(\d+)/(\d+|\*)$)");
    const auto match = range.match(QString::fromLatin1(contentRange).trimmed());
    if (!match.hasMatch() || match.captured(1).toLongLong() != offset)
        return std::nullopt;
    if (match.captured(3) == "*")
        return unknownTotalOk ? std::optional<qint64>(-1) : std::nullopt;
    return match.captured(3).toLongLong();
}
