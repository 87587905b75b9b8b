#pragma once
// The update offer: the new version and what changed. An optional update can be closed,
// which continues without it; a forced update cannot.

#include "BaseContentAlertView.h"
#include "Label.h"
#include "Models.h"

#include <memory>

class UpdateAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    std::shared_ptr<CheckVersionModel> model;
    void modelDidSet();

    // Runs after the dialog closes an optional update.
    std::function<void()> clickLaterClosure;

    Label* titleLabel() { return titleLabel_; }
    Label* descriptionLabel() { return descriptionLabel_; }
    Button* laterBtn() { return laterBtn_; }

protected:
    void setupContent() override;

private:
    Label* titleLabel_ = nullptr;
    Label* descriptionLabel_ = nullptr;
    Button* laterBtn_ = nullptr;
};
