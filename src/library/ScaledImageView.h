#pragma once
// The library's icons: an image view showing a named drawing stretched to its frame.

#include "ImageView.h"

inline ImageView* scaledImageView(const QString& name) {
    auto* view = new ImageView;
    view->setScaling(ImageView::Scaling::AxesIndependently);
    view->setImageNamed(name);
    return view;
}
