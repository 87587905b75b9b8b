#pragma once
// A voice-grid tile that advertises the invite activity: a looping animation over the caption
// "免费领取". It has no data and no click handling of its own.

#include "BaseView.h"
#include "Label.h"
#include "LottieView.h"

class MainActivityCollectionViewItem : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;

    static inline const QString identifier = "MainActivityCollectionViewItem";

    LottieView* animationView() const { return animationView_; }
    Label* titleTextField() const { return titleTextField_; }

    void setupUI() override;

private:
    LottieView* animationView_ = nullptr;
    Label* titleTextField_ = nullptr;
};
