// A download's request and the reply to it, as both downloaders judge them: the status, the offset
// asked from, then the "Content-Range", "Content-Length" and validator lines. Properties, against
// the rules written out here: a request from an offset carries Range and If-Range together, only
// with a validator; a 206 continues the partial file only when a part was asked for and its
// Content-Range is a valid range from that offset (the unit "bytes" in any case, first <= last <
// size, numbers of 64 bits; an unknown size only for the voice downloads), expecting that size;
// a 200 (for the installer any other 2xx too) starts over, expecting the Content-Length as the
// transport reads it; anything else writes nothing.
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
    const QByteArray contentRange = lines.value(0), contentLength = lines.value(1), validator = lines.value(2);

    QNetworkRequest request;
    requestFrom(request, offset, validator);
    const bool ranged = offset > 0 && !validator.isEmpty();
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
