#pragma once
// The "Get Tokens" dialog: the service's token packages, each sold through the payment page.

#include "BaseContentAlertView.h"

class PurchaseAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

protected:
    void setupContent() override;
};
