#pragma once
// Colours written as hex texts: "#4D58FE", "4D58FE", "#FFF", "#804D58FE" (alpha first).

#include <QColor>
#include <QString>
#include <optional>

// Characters other than letters and digits are trimmed from both ends; the hex number read
// from the start is taken as RRGGBB (6 characters), AARRGGBB (8) or RGB (3). Any other
// length gives red and green 1/255, blue 0, alpha 1/255. A given alpha replaces the text's.
QColor hexColor(const QString& hex, std::optional<double> alpha = std::nullopt);
