// A download's request and the reply to it, as both downloaders judge them: the status, the offset
// asked from, then the "Content-Range", "Content-Length", "ETag", "Last-Modified" and "Date" lines.
// Properties, against the rules written out here: the validator kept for If-Range is a strong
// one only: a well-formed strong tag, or with no tag at all a well-formed date at least a second
// before the reply's Date; a request from an offset carries Range and If-Range together, only
// with a validator in a strong tag's or a date's form; a 206 continues the partial file only when
// a part was asked for and its Content-Range is a valid range from that offset (the unit "bytes"
// in any case, first <= last < size, numbers of 64 bits; an unknown size only for the voice
// downloads), expecting that size; a 200 (for the installer any other 2xx too) starts over,
// expecting the Content-Length as the transport reads it; anything else writes nothing.
#include "DownloadManager.h"
#include "FileDownload.h"
#include "FuzzSupport.h"

#include <QNetworkRequest>

namespace {
// A run of decimal digits of the 64-bit range (an optional sign where `signOk`); none otherwise.
std::optional<qint64> decimal(QByteArray text, bool signOk) {
    const bool negative = signOk && text.startsWith('-');
    if (signOk && (text.startsWith('+') || negative))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    __int128 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min<__int128>(value * 10 + (c - '0'), __int128(1) << 70);
    }
    value = negative ? -value : value;
    return value >= INT64_MIN && value <= INT64_MAX ? std::optional(qint64(value)) : std::nullopt;
}

// A quoted run of bytes from '!' on, neither a quote nor DEL.
bool isStrongTag(const QByteArray& tag) {
    if (tag.size() < 2 || !tag.startsWith('"') || !tag.endsWith('"'))
        return false;
    const QByteArray inner = tag.mid(1, tag.size() - 2);
    return std::none_of(inner.begin(), inner.end(), [](char c) { return uchar(c) <= ' ' || c == '"' || c == 0x7f; });
}

// Seconds since 1970 of a date written exactly as "Sun, 06 Nov 1994 08:49:37 GMT", of a real day
// (any day's name) of the years 1 to 9999 and a time before 24:00:00.
std::optional<qint64> dateSeconds(const QByteArray& text) {
    static const QByteArrayList days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const QByteArrayList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29 || !days.contains(text.left(3)) || text.mid(3, 2) != ", " || text[7] != ' ' ||
        text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.mid(25) != " GMT")
        return std::nullopt;
    const auto day = decimal(text.mid(5, 2), false), year = decimal(text.mid(12, 4), false);
    const auto hour = decimal(text.mid(17, 2), false), minute = decimal(text.mid(20, 2), false),
               second = decimal(text.mid(23, 2), false);
    const qint64 month = months.indexOf(text.mid(8, 3)) + 1;
    if (!day || !year || !hour || !minute || !second || month == 0 || *year == 0)
        return std::nullopt;
    const bool leap = *year % 4 == 0 && (*year % 100 != 0 || *year % 400 == 0);
    const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*day < 1 || *day > monthDays[month - 1] || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // Days from 1 March of year 0, counted in 400-year cycles of the Gregorian calendar.
    const qint64 y = *year - (month <= 2), dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
    const qint64 days1970 = (y / 400) * 146097 + (y % 400) * 365 + (y % 400) / 4 - (y % 400) / 100 + dayOfYear - 719468;
    return days1970 * 86400 + *hour * 3600 + *minute * 60 + *second;
}

QByteArray expectedValidator(const QByteArray& etag, const QByteArray& lastModified, const QByteArray& date) {
    if (!etag.trimmed().isEmpty())
        return isStrongTag(etag.trimmed()) ? etag.trimmed() : QByteArray();
    const auto modifiedAt = dateSeconds(lastModified.trimmed()), sentAt = dateSeconds(date.trimmed());
    return modifiedAt && sentAt && *sentAt >= *modifiedAt + 1 ? lastModified.trimmed() : QByteArray();
}

ReplyPlan expectedPlan(int status, qint64 offset, const QByteArray& contentRange, const QByteArray& contentLength,
                       bool installer) {
    if (status == 206 && offset > 0) {
        const QByteArray range = contentRange.trimmed();
        const qsizetype dash = range.indexOf('-'), slash = range.indexOf('/');
        if (range.left(6).toLower() != "bytes " || dash < 0 || slash < dash)
            return {};
        const auto first = decimal(range.mid(6, dash - 6), false);
        const auto last = decimal(range.mid(dash + 1, slash - dash - 1), false);
        const QByteArray size = range.mid(slash + 1);
        if (!first || !last || *first != offset || *last < *first)
            return {};
        if (size == "*")
            return installer ? ReplyPlan{} : ReplyPlan{true, true, -1};
        const auto total = decimal(size, false);
        return total && *total > *last ? ReplyPlan{true, true, *total} : ReplyPlan{};
    }
    if (status == 200 || (installer && status >= 200 && status < 300 && status != 206)) {
        // As the transport reads a header number: the text up to any NUL, a sign allowed.
        const auto length = decimal(contentLength.split('\0').first().trimmed(), true);
        return {true, false, length && *length >= 0 ? *length : -1};
    }
    return {};
}

bool operator==(const ReplyPlan& a, const ReplyPlan& b) {
    return a.write == b.write && a.append == b.append && (!a.write || a.total == b.total);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int status = input.take<uint16_t>() % 700;
    const auto offset = input.take<qint64>();
    const QList<QByteArray> lines = input.rest().split('\n');
    const QByteArray contentRange = lines.value(0), contentLength = lines.value(1), etag = lines.value(2);
    const QByteArray lastModified = lines.value(3), date = lines.value(4);
    require(validatorOf(etag, lastModified, date) == expectedValidator(etag, lastModified, date),
            "only a strong validator is kept for If-Range");

    const QByteArray validator = etag;  // as a validator kept from an earlier reply
    QNetworkRequest request;
    requestFrom(request, offset, validator);
    const bool ranged = offset > 0 && (isStrongTag(validator) || dateSeconds(validator));
    require(request.rawHeader("Range") == (ranged ? "bytes=" + QByteArray::number(offset) + "-" : QByteArray()) &&
                request.rawHeader("If-Range") == (ranged ? validator : QByteArray()) &&
                request.hasRawHeader("Range") == ranged && request.hasRawHeader("If-Range") == ranged,
            "a request from an offset asks for the rest of that file only");

    require(DownloadManager::planReply(status, offset, contentRange, contentLength) ==
                expectedPlan(status, offset, contentRange, contentLength, false),
            "a voice download resumes, starts over or refuses by the rules");
    require(FileDownload::planReply(status, offset, contentRange, contentLength) ==
                expectedPlan(status, offset, contentRange, contentLength, true),
            "the installer resumes, starts over or refuses by the rules");
    return 0;
}
