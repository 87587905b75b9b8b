#include "PurchaseAlertView.h"

#include "Anchors.h"

void PurchaseAlertView::setupContent() {
    Anchors(contentView()).center(this).size(700, 400);
}
