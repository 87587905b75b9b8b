#pragma once
// The dialog that buys one voice: with tokens, with a voucher from the item bag, or through
// the payment page in the browser.

#include "BaseContentAlertView.h"
#include "Models.h"

#include <memory>

class MainSoundPayAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;
    // The voice offered; run modelDidSet() after setting it.
    std::shared_ptr<SpeakersListModel> model;
    void modelDidSet();

protected:
    void setupContent() override;
};
