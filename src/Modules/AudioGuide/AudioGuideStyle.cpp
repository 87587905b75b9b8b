/*
 * Small factories that give the guide's pages one set of colours and type; they return objects
 * without a parent, which the caller adds to a page.
 */
#include "AudioGuideStyle.h"

#include "Colors.h"
#include "Fonts.h"
#include "TextHelpers.h"

Button* guideButton(const QString& title) {
    auto* button = new Button;
    button->setStyledTitle(hexColor("#FFFFFF"), Font::medium(16), title);
    button->setLayerBackgroundColor(hexColor("#4D58FE"));
    button->setCornerRadius(7);
    return button;
}

Label* guideText(const QString& text, int size) {
    auto* label = new Label(text);
    label->setFont(Font::medium(size));
    label->setTextColor(hexColor("#3D3F52"));
    // Decided once, from the text given here: a caller that sets multi-line text later has to set
    // the line limit and alignment itself.
    if (text.contains('\n')) {
        label->setNumberOfLines(0);
        label->setAlignment(Qt::AlignHCenter);
    }
    return label;
}

AttributedString guideHighlight(const QString& text, const QString& part, const QString& color, const QFont& partFont,
                                int size) {
    return highlightedAttributedString(text, {part}, hexColor("#3D3F52"), hexColor(color), Font::medium(size), partFont);
}
