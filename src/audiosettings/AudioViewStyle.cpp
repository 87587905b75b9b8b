/*
 * Small builders and helpers without state of their own, shared by the views of the audio settings
 * and the bottom bar.
 */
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

// The two axes scale separately, so the image takes the view's proportions and is distorted if
// they differ from its own. Callers that pass no name set the image later.
ImageView* filledImageView(const QString& name) {
    auto* view = new ImageView;
    view->setScaling(ImageView::Scaling::AxesIndependently);
    if (!name.isEmpty())
        view->setImageNamed(name);
    return view;
}

Slider* accentSlider(double minValue, double maxValue) {
    auto* slider = new Slider(minValue, maxValue);
    slider->setTrackFillColor(hexColor("#4D58FE"));
    return slider;
}

void showVoice(const VoiceModel& voice, ImageView* cover, Label* name) {
    cover->setImageURL(voice.coverImage().value_or(QString()), Image::named("speaker_placeholder_icon"));
    name->setText(voice.name().value_or(QString()));
}

// Only a QString is accepted, so a variant that holds an int yields none. The text must parse as a
// whole: "42" gives 42, while "4.5" and an empty text give none, which callers treat as "ignore
// this level".
std::optional<int> levelFrom(const QVariant& object) {
    if (object.typeId() != QMetaType::QString)
        return std::nullopt;
    bool ok = false;
    const int level = object.toString().toInt(&ok, 10);
    return ok ? std::optional(level) : std::nullopt;
}
