#pragma once
// Step 1 of the audio guide: the welcome text with "Continue" (left) and the yellow
// picture panel (right).

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"

#include <functional>

class AudioGuideStarView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    std::function<void()> clickComeClosure;
    Label* titleTextField = nullptr;
    Label* desTextField = nullptr;
    Button* comeBtn = nullptr;
};

class AudioGuideStarRightView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    ImageView* imageView = nullptr;
};
