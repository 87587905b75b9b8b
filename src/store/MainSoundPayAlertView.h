#pragma once
// The dialog that buys one voice: with tokens from the balance, with a voucher from the item
// bag, or through the payment page in the browser (then the order is polled until it is paid).
// A purchase shows the success panel and posts "ReloadMB" (tokens, payment) and
// "BuySpeakerSucess"; closing the dialog after it opens the purchase success popup.
// Its buttons stay usable while a request runs or an order is polled: each tap sends a request
// of its own.

#include "BaseContentAlertView.h"
#include "ImageView.h"
#include "Label.h"
#include "Models.h"
#include "OrderPoller.h"
#include "PurchaseModels.h"

#include <memory>
#include <optional>

class MainSoundPayAlertView : public BaseContentAlertView {
    Q_OBJECT
public:
    using BaseContentAlertView::BaseContentAlertView;

    bool needShowSucess = false;
    // The voice offered; run modelDidSet() after setting it.
    std::shared_ptr<SpeakersListModel> model;
    void modelDidSet();
    // The balance reply; orderModelDidSet() decides isCanPay (none while the balance is unknown).
    std::shared_ptr<PurchaseReloadOrderModel> orderModel;
    void orderModelDidSet();
    std::optional<bool> isCanPay;
    void isCanPayDidSet();
    // The voucher: the first item of the stored user's bag with a positive count.
    std::shared_ptr<ItemBagModel> itemBagModel;

    // Requests.
    void reloadBalance();
    void buyWithBalance();
    void buySpeaker();
    void claimSpeaker();
    void buySpeakerOrder();
    void openRecharge();
    // The dismiss callback: opens the success popup after a purchase.
    void showSucessAlert();

    OrderPoller* orderPoller() const { return orderPoller_; }

    Label* titleTextField() const { return titleTextField_; }
    Button* closeBtn() const { return closeBtn_; }
    ImageView* iconImageView() const { return iconImageView_; }
    Label* nameTextField() const { return nameTextField_; }
    View* statusView() const { return statusView_; }
    Label* priceTextField() const { return priceTextField_; }
    Button* btn() const { return btn_; }
    View* statusPropsView() const { return statusPropsView_; }
    Label* propsTextField() const { return propsTextField_; }
    Button* propsbtn() const { return propsbtn_; }
    Label* canPayTextField() const { return canPayTextField_; }
    View* noCanPayView() const { return noCanPayView_; }
    Button* goPurhasebtn() const { return goPurhasebtn_; }
    Button* goPaybtn() const { return goPaybtn_; }
    View* sucessView() const { return sucessView_; }
    Label* paySucessTagTextField() const { return paySucessTagTextField_; }

protected:
    void setupContent() override;

private:
    void buildViews();
    void layOutViews();
    void pickVoucher();
    // Sends one purchase request; a failure is told as a toast.
    static void purchase(const QString& path, const QJsonObject& body, std::function<void(const NetResult&)> success);
    static void purchaseStep(QPointer<MainSoundPayAlertView> dialog, bool reloadMb);

    OrderPoller* orderPoller_ = nullptr;
    Label* titleTextField_ = nullptr;
    Button* closeBtn_ = nullptr;
    ImageView* bgImageView_ = nullptr;
    ImageView* iconImageView_ = nullptr;
    Label* nameTextField_ = nullptr;
    View* statusView_ = nullptr;
    ImageView* mbImageView_ = nullptr;
    Label* priceTextField_ = nullptr;
    Button* btn_ = nullptr;
    View* statusPropsView_ = nullptr;
    ImageView* propsImageView_ = nullptr;
    Label* propsTextField_ = nullptr;
    Button* propsbtn_ = nullptr;
    Label* canPayTextField_ = nullptr;
    View* noCanPayView_ = nullptr;
    ImageView* noCanPayImageView_ = nullptr;
    Label* noCanPayTextField_ = nullptr;
    Label* goPayTextField_ = nullptr;
    Button* goPurhasebtn_ = nullptr;
    Button* goPaybtn_ = nullptr;
    View* sucessView_ = nullptr;
    ImageView* paysucessImageView_ = nullptr;
    Label* paySucessTagTextField_ = nullptr;
};
