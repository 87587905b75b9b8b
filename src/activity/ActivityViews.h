#pragma once
// Small factories for the activity's labels, pictures and framed boxes.

#include "BaseView.h"
#include "Colors.h"
#include "Fonts.h"
#include "ImageView.h"
#include "Label.h"

namespace ActivityViews {
inline Label* label(const QString& text, const QFont& font, const QString& hex) {
    auto* view = new Label(text);
    view->setFont(font);
    view->setTextColor(hexColor(hex));
    return view;
}

inline ImageView* picture(const QString& name = QString()) {
    auto* view = new ImageView;
    view->setScaling(ImageView::Scaling::AxesIndependently);
    if (!name.isEmpty())
        view->setImageNamed(name);
    return view;
}

inline BaseView* box(const QString& hex, double alpha = 1, double radius = 0) {
    auto* view = new BaseView;
    view->setLayerBackgroundColor(hexColor(hex, alpha));
    view->setCornerRadius(radius);
    return view;
}

// A box with the activity's thin blue frame.
inline BaseView* framedBox() {
    BaseView* view = box("#FFFFFF", 0, 7);
    view->setBorderWidth(1);
    view->setBorderColor(hexColor("#4D58FE", 0.24));
    return view;
}
}  // namespace ActivityViews
