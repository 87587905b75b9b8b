#pragma once
// The labels and the two button styles the update dialogs share.

#include "Button.h"
#include "Colors.h"
#include "Fonts.h"
#include "Label.h"

inline Label* updateLabel(const QString& text, const QFont& font, const QString& hex) {
    auto* label = new Label(text);
    label->setFont(font);
    label->setTextColor(hexColor(hex));
    return label;
}

// White title on the accent colour.
inline Button* filledButton(const QString& title) {
    auto* button = new Button;
    button->setStyledTitle(hexColor("#FFFFFF"), Font::regular(13), title);
    button->setLayerBackgroundColor(hexColor("#4D58FE"));
    button->setCornerRadius(7);
    return button;
}

// Accent title and border on white.
inline Button* outlinedButton(const QString& title) {
    auto* button = new Button;
    button->setStyledTitle(hexColor("#4D58FE"), Font::regular(13), title);
    button->setLayerBackgroundColor(hexColor("#FFFFFF"));
    button->setBorderWidth(1);
    button->setBorderColor(hexColor("#4D58FE"));
    button->setCornerRadius(7);
    return button;
}
