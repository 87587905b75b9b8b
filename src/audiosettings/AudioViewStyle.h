#pragma once
// The few control looks the audio views share.

#include "Label.h"
#include "Slider.h"
#include "TextField.h"

#include <QFont>

// A one-line plain label.
Label* styledLabel(const QString& text, const QFont& font, const QString& color);
// The small centred number field: grey fill, thin border, rounded corners.
TextField* numberField(const QString& text = QStringLiteral("0"));
// A mini linear slider with the accent track fill.
Slider* accentSlider(double minValue, double maxValue);
