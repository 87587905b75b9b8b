/*
 * Turns a hex text into a QColor. hexColor() trims the ends and scanHex() reads the number; the
 * count of characters left, not of digits read, then decides how the number is split into
 * channels.
 */
#include "Colors.h"

namespace {
quint64 scanHex(const QString& text) {
    int i = 0;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        i = 2;
    quint64 n = 0;
    for (; i < text.size(); ++i) {
        const int digit = (text[i] >= u'0' && text[i] <= u'9') ? text[i].unicode() - '0'
                          : (text[i] >= u'a' && text[i] <= u'f') ? text[i].unicode() - 'a' + 10
                          : (text[i] >= u'A' && text[i] <= u'F') ? text[i].unicode() - 'A' + 10 : -1;
        // Reading stops at the first character that is not a hex digit and keeps the value so far.
        // It also stops once n exceeds 60 bits, since another digit would push its top bits out.
        if (digit < 0 || n > (~quint64(0) >> 4))
            break;
        n = n * 16 + quint64(digit);
    }
    return n;
}
}  // namespace

QColor hexColor(const QString& hex, std::optional<double> alpha) {
    qsizetype start = 0, end = hex.size();
    while (start < end && !hex[start].isLetterOrNumber()) ++start;
    while (end > start && !hex[end - 1].isLetterOrNumber()) --end;
    const QString trimmed = hex.mid(start, end - start);
    const quint64 n = scanHex(trimmed);
    quint64 r = 1, g = 1, b = 0;
    double a = 1.0 / 255;
    switch (trimmed.size()) {
    case 8: r = (n >> 16) & 255; g = (n >> 8) & 255; b = n & 255; a = double((n >> 24) & 255) / 255; break;
    case 6: r = (n >> 16) & 255; g = (n >> 8) & 255; b = n & 255; a = 1; break;
    // Multiplying by 17 doubles a digit: F (15) becomes FF (255), and 8 becomes 88 (136).
    case 3: r = ((n >> 8) & 15) * 17; g = ((n >> 4) & 15) * 17; b = (n & 15) * 17; a = 1; break;
    default: break;
    }
    QColor colour;
    colour.setRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0),
                   float(std::clamp(alpha.value_or(a), 0.0, 1.0)));
    return colour;
}
