#include "TextHelpers.h"

#include <QGuiApplication>
#include <QScreen>

QString groupedNumberString(std::optional<qint64> number) {
    if (!number)
        return QString();
    const bool negative = *number < 0;
    QString digits = QString::number(*number).remove(u'-');
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return negative ? QStringLiteral("-") + digits : digits;
}

QString dollarPriceString(std::optional<qint64> cents) {
    if (!cents)
        return QString();
    const qint64 magnitude = *cents < 0 ? -*cents : *cents;
    return QStringLiteral("%1$%2.%3")
        .arg(*cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

TextAttributes textAttributes(const QColor& color, const QFont& font, std::optional<Qt::Alignment> paragraphAlignment) {
    TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = font;
    attributes.alignment = paragraphAlignment;
    return attributes;
}

AttributedString highlightedAttributedString(const QString& text, const QStringList& parts,
                                             const QColor& baseColor, const QColor& highlightColor,
                                             const QFont& baseFont, const QFont& highlightFont) {
    AttributedString result(text, textAttributes(baseColor, baseFont));
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        const qsizetype at = text.indexOf(part, 0, Qt::CaseSensitive);
        if (at >= 0)
            result.addAttributes(textAttributes(highlightColor, highlightFont), int(at), int(part.size()));
    }
    return result;
}

QObject* sharedBag() {
    static QObject* bag = new QObject;
    return bag;
}

double screenWidth() {
    static const double width = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? double(screen->geometry().width()) : 0.0;
    }();
    return width;
}
