#pragma once
// Attributed texts and the two process-wide values several views share; the number, price and
// date texts are in TextFormats.h.

#include "AttributedString.h"
#include "TextFormats.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>

TextAttributes textAttributes(const QColor& color, const QFont& font,
                              std::optional<Qt::Alignment> paragraphAlignment = std::nullopt);
// The whole text in the base colour and font; the first occurrence of each part
// (case-sensitive) in the highlight colour and font.
AttributedString highlightedAttributedString(const QString& text, const QStringList& parts,
                                             const QColor& baseColor, const QColor& highlightColor,
                                             const QFont& baseFont, const QFont& highlightFont);

// A context object that lives for the whole process: connections made with it never end.
QObject* sharedBag();
// The primary screen's width in logical pixels, taken once; 0 without a screen.
double screenWidth();
