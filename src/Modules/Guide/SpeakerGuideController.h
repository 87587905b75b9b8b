#pragma once
// The content of the 198 × 198 first-run window: a title and a button that
// finishes the guide, which moves the session on.

#include "BaseViewController.h"
#include "Button.h"
#include "Label.h"

class SpeakerGuideController : public BaseViewController {
    Q_OBJECT
public:
    using BaseViewController::BaseViewController;

    Label* titleLabel() const { return titleLabel_; }
    Button* finishBtn() const { return finishBtn_; }

protected:
    void setupUI() override;

private:
    Label* titleLabel_ = nullptr;
    Button* finishBtn_ = nullptr;
};
