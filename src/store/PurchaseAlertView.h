#pragma once
// The "Get Tokens" dialog: one card per token package of the service; a card's price button
// orders its package, whose payment page opens in the browser and whose order is polled until
// paid. Then the success panel shows the tokens added and "ReloadMB" is posted.
// The cards stay clickable while an order is placed or polled: another click places another order.

#include "BaseContentAlertView.h"
#include "Label.h"
#include "OrderPoller.h"
#include "PurchaseModels.h"
#include "PurchasePriceView.h"

#include <optional>

class PurchaseAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    // The package whose price button was clicked last.
    std::optional<qint64> rechargeId;
    std::optional<qint64> nerlMoney;

    void handleRechargeList(const NetResult& result);
    void setupPackageCards(const ModelList<PurchaseListModel>& models);
    void buyNerlOrder();
    void openTermsOfService();

    OrderPoller* orderPoller() const { return orderPoller_; }
    QList<PurchasePriceView*> cards() const;

    Label* titleTextField() const { return titleTextField_; }
    Button* closeBtn() const { return closeBtn_; }
    View* scrollView() const { return scrollView_; }
    Button* bottomBtn() const { return bottomBtn_; }
    View* sucessView() const { return sucessView_; }
    Label* paySucessTagTextField() const { return paySucessTagTextField_; }
    Button* okBtn() const { return okBtn_; }

protected:
    void setupContent() override;

private:
    void buildViews();
    void layOutViews();
    static void paidStep(QPointer<PurchaseAlertView> dialog, const PurchaseReloadOrderModel& status);

    OrderPoller* orderPoller_ = nullptr;
    Label* titleTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
    View* scrollView_ = nullptr;  // the package row; it does not scroll
    Label* bottomTextField_ = nullptr;
    Label* bottomTextField1_ = nullptr;
    Button* bottomBtn_ = nullptr;
    View* sucessView_ = nullptr;
    ImageView* paysucessImageView_ = nullptr;
    Label* paySucessTagTextField_ = nullptr;
    Button* okBtn_ = nullptr;
};
