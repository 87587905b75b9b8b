#pragma once
// The account popover opened from the top bar's avatar: the signed-in user's name. Closes on
// a click outside it.

#include "BaseContentAlertView.h"
#include "Label.h"

class UserAccuntAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;
    Label* nameLabel() const { return nameLabel_; }

protected:
    void setupContent() override;

private:
    Label* nameLabel_ = nullptr;
};
