#pragma once
// The audio-settings tab of the main window's centre.

#include "BaseView.h"
#include "Label.h"

class AudioSetupView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;
    Label* titleLabel() const { return titleLabel_; }

private:
    Label* titleLabel_ = nullptr;
};
