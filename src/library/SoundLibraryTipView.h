#pragma once
// A one-line warning banner of the sound library (no outside seller is authorised; do not
// trust voices traded between individuals) with a close button that records, under
// "isMainTip", that the user closed it. The owner hides the banner in `clickCloseClosure`.

#include "BaseView.h"
#include "Button.h"
#include "Label.h"

#include <functional>

class SoundLibraryTipView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;

    static inline const QString tipKey = QStringLiteral("isMainTip");
    std::function<void()> clickCloseClosure;

    Label* titleTextField() const { return titleTextField_; }
    Button* closeBtn() const { return closeBtn_; }

    void setupUI() override;

private:
    Label* titleTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
};
