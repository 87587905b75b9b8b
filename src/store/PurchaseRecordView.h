#pragma once
// The purchase-history tab: the voices bought, reloaded after every purchase.

#include "BaseView.h"
#include "Label.h"

class PurchaseRecordView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;
    Label* titleLabel() const { return titleLabel_; }

    // GET "/api/rvc/getBuyedSpeakers" (page 1, 1000 per page); shows the count on success.
    void getBuyedSpeakers();
    int total() const { return total_; }

private:
    int total_ = 0;
    Label* titleLabel_ = nullptr;
};
