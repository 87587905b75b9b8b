#include "Formatters.h"

namespace {
bool allDigits(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The value of a run of ASCII digits, or -1 when it has more than `maxDigits` significant ones.
qint64 valueOf(const QString& digits, int maxDigits) {
    qsizetype i = 0;
    while (i < digits.size() - 1 && digits[i] == u'0') ++i;
    const QString significant = digits.mid(i);
    if (significant.size() > maxDigits)
        return -1;
    return significant.toLongLong();
}
}  // namespace

bool OnlyIntegerValueFormatter::isPartialStringValid(const QString& text) const {
    if (text.isEmpty())
        return true;
    if (!allDigits(text) || (text.size() > 1 && text[0] == u'0'))
        return false;
    const qint64 value = valueOf(text, 3);
    return value >= 0 && value <= 100;
}

bool PurchaseFormatter::isPartialStringValid(const QString& text) const {
    if (text.isEmpty())
        return true;
    if (!allDigits(text))
        return false;
    const qint64 value = valueOf(text, 6);
    return value >= 0 && value <= 100000;
}
