/*
 * Builds coloured text runs and hands out two values that are made on first request and then kept
 * in function statics for the rest of the process.
 */
#include "TextHelpers.h"

#include <QGuiApplication>
#include <QScreen>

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
        // In "5 of 5" the part "5" colours index 0 and leaves index 5 alone. A part that is not
        // found gives -1 and changes nothing.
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
    // The lambda runs on the first call alone, so a later change of screen is not seen, and a
    // first call without a screen keeps 0 for good.
    static const double width = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? double(screen->geometry().width()) : 0.0;
    }();
    return width;
}
