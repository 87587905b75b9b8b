/*
 * Creates labels and pictures with their look set in one call, returned without a parent for the
 * caller to add.
 */
#pragma once
// Small factories for the store's labels and pictures.

#include "Colors.h"
#include "Fonts.h"
#include "ImageView.h"
#include "Label.h"

inline Label* storeLabel(const QString& text, const QFont& font, const QString& hex,
                         Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new Label(text);
    label->setFont(font);
    label->setTextColor(hexColor(hex));
    label->setAlignment(alignment);
    return label;
}

// The default scales each axis on its own, so a picture fills its frame even if its proportions
// change.
inline ImageView* storeImage(const QString& name,
                             ImageView::Scaling scaling = ImageView::Scaling::AxesIndependently) {
    auto* view = new ImageView;
    view->setImageNamed(name);
    view->setScaling(scaling);
    return view;
}
