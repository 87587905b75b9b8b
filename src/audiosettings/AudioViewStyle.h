#pragma once
// What the audio views share: a few control looks, the current voice's cover and name, and
// the level notifications' payload.

#include "AudioControlServices.h"
#include "ImageView.h"
#include "Label.h"
#include "Slider.h"
#include "TextField.h"

#include <QFont>
#include <QVariant>
#include <optional>

// A one-line plain label.
Label* styledLabel(const QString& text, const QFont& font, const QString& color);
// The small centred number field: grey fill, thin border, rounded corners.
TextField* numberField(const QString& text = QStringLiteral("0"));
// An image view that fills both axes with the named image (none: empty).
ImageView* filledImageView(const QString& name = QString());
// A mini linear slider with the accent track fill.
Slider* accentSlider(double minValue, double maxValue);

// Shows the voice's cover (a placeholder while it loads or when it has none) and its name.
void showVoice(const VoiceModel& voice, ImageView* cover, Label* name);
// A level notification's payload: an integer text; none for anything else.
std::optional<int> levelFrom(const QVariant& object);
