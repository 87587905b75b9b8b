#pragma once
// Asks whether a running installer download should be interrupted. Reports the answer
// through clickReloadClosure (true: go on, false: interrupt), then dismisses itself.

#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"

class CancleUpdateAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    std::function<void(bool goOn)> clickReloadClosure;
    void answer(bool goOn);

    Label* titleTextField() const { return titleTextField_; }
    Label* desTextField() const { return desTextField_; }
    ImageView* errorImageView() const { return errorImageView_; }
    Button* closeBtn() const { return closeBtn_; }
    Button* cancleBtn() const { return cancleBtn_; }
    Button* updateBtn() const { return updateBtn_; }

protected:
    void setupContent() override;

private:
    Label* titleTextField_ = nullptr;
    ImageView* errorImageView_ = nullptr;
    Button* closeBtn_ = nullptr;
    Label* desTextField_ = nullptr;
    Button* cancleBtn_ = nullptr;
    Button* updateBtn_ = nullptr;
};
