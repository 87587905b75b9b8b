#include "AudioViewStyle.h"

#include "Colors.h"
#include "Fonts.h"

Label* styledLabel(const QString& text, const QFont& font, const QString& color) {
    auto* label = new Label(text);
    label->setFont(font);
    label->setTextColor(hexColor(color));
    return label;
}

TextField* numberField(const QString& text) {
    auto* field = new TextField;
    field->setText(text);
    field->setFont(Font::regular(12));
    field->setTextColor(hexColor("#3D3F52"));
    field->setAlignment(Qt::AlignCenter);
    field->setLayerBackgroundColor(hexColor("#F2F4F7"));
    field->setBorderWidth(1);
    field->setBorderColor(hexColor("#E9E9EB"));
    field->setCornerRadius(5);
    return field;
}

Slider* accentSlider(double minValue, double maxValue) {
    auto* slider = new Slider(minValue, maxValue);
    slider->setTrackFillColor(hexColor("#4D58FE"));
    return slider;
}
