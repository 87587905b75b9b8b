// A purchase time as the history shows it: eight bytes as the seconds (a double), and the same
// eight bytes as the reply's integer `createdAt`. Property (in UTC): a time of the years 1 to
// 9999 shows as the second it falls in; a time that is not finite shows as nothing.
#include "FuzzSupport.h"
#include "TextFormats.h"

#include <QDateTime>
#include <cmath>

namespace {
void check(double seconds) {
    const QString text = dateTimeString(seconds);
    if (!std::isfinite(seconds))
        return require(text.isEmpty(), "a time that is not finite shows as nothing");
    if (seconds < -62135596800.0 || seconds >= 253402300800.0)
        return;
    const QDateTime shown = QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss");
    const double second = double(shown.toSecsSinceEpoch());
    // Within a millisecond of the next second, rounding to milliseconds may reach it.
    const bool nearNext = std::ceil(seconds) - seconds < 0.001;
    require(shown.isValid() && (second == std::floor(seconds) || (nearNext && second == std::ceil(seconds))),
            "a time shows as its second");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool utc = qputenv("TZ", "UTC");
    (void)utc;
    FuzzInput input(data, size);
    const auto raw = input.take<qint64>();
    double seconds = 0;
    std::memcpy(&seconds, &raw, sizeof seconds);
    check(seconds);
    check(double(raw));
    return 0;
}
