#pragma once
// The main window's bottom bar, 58 points high across the window.

#include "BaseView.h"
#include "Label.h"

class MainBottomView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;
    Label* titleLabel() const { return titleLabel_; }

private:
    Label* titleLabel_ = nullptr;
};
