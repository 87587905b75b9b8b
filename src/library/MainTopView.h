#pragma once
// The main window's top bar, 55 points high.

#include "BaseView.h"
#include "Label.h"

class MainTopView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;
    Label* titleLabel() const { return titleLabel_; }

private:
    Label* titleLabel_ = nullptr;
};
