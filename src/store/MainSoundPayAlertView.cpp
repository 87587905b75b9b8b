/*
 * Runs the purchase of one voice from the dialog's first layout to the success popup. Setup builds
 * the views, picks a voucher, lays everything out and asks for the balance, whose reply decides
 * between the token button and the recharge hints. The three ways to buy share purchase(); tokens
 * and vouchers finish in purchaseStep() directly, while a payment order first goes through the
 * poller. Replies may arrive after the dialog is closed, so their callbacks hold a QPointer
 * instead of the bare dialog. needShowSucess carries the result over to the dismissal.
 */
#include "MainSoundPayAlertView.h"

#include "Anchors.h"
#include "AuthManager.h"
#include "MainBuySucessAlertView.h"
#include "NotificationCenter.h"
#include "PurchaseAlertView.h"
#include "StoreViews.h"
#include "TextHelpers.h"
#include "Toast.h"

// The order of steps matters: layOutViews() needs the views from buildViews() and reads the
// itemBagModel that pickVoucher() sets. The balance comes last because its reply writes into the
// finished views.
void MainSoundPayAlertView::setupContent() {
    orderPoller_ = new OrderPoller(this,
        [dialog = QPointer<MainSoundPayAlertView>(this)](const PurchaseReloadOrderModel&) { purchaseStep(dialog, true); });
    buildViews();
    pickVoucher();
    layOutViews();
    reloadBalance();
    clickTouchMissClosure = [dialog = QPointer<MainSoundPayAlertView>(this)] {
        if (dialog)
            dialog->showSucessAlert();
    };
}

void MainSoundPayAlertView::buildViews() {
    titleTextField_ = storeLabel(QString(), Font::medium(14), "#3D3F52");
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_close_icon"));
    bgImageView_ = storeImage("main_payBg_icon");
    iconImageView_ = storeImage(QString());
    // Half of the 122-point side set in layOutViews(), which makes the cover a circle; the two
    // numbers have to change together.
    iconImageView_->setCornerRadius(61);
    nameTextField_ = storeLabel(QString(), Font::medium(16), "#000000", Qt::AlignHCenter);

    statusView_ = new View;
    statusView_->setCornerRadius(7);
    mbImageView_ = storeImage("main_mb_icon");
    priceTextField_ = storeLabel("0", Font::medium(14), "#FFFFFF", Qt::AlignHCenter);
    btn_ = new Button;

    statusPropsView_ = new View;
    statusPropsView_->setBorderWidth(1);
    statusPropsView_->setBorderColor(hexColor("#4D58FE"));
    statusPropsView_->setCornerRadius(7);
    propsImageView_ = storeImage("main_props_icon");
    propsTextField_ = storeLabel("1", Font::medium(14), "#4D58FE", Qt::AlignHCenter);
    propsbtn_ = new Button;

    canPayTextField_ = storeLabel(QString(), Font::regular(12), "#94919E");
    noCanPayView_ = new View;
    noCanPayImageView_ = storeImage("main_noCanPayTip_icon");
    noCanPayTextField_ = storeLabel("Not Enough Tokens", Font::regular(12), "#E94F4F");
    goPayTextField_ = storeLabel("or", Font::semibold(13), "#94919E");
    goPurhasebtn_ = new Button;
    goPurhasebtn_->setStyledTitle(hexColor("#4D58FE"), Font::semibold(13), "Recharge");
    goPaybtn_ = new Button;
    goPaybtn_->setStyledTitle(hexColor("#4D58FE"), Font::semibold(13), "Buy Now");

    sucessView_ = new View;
    sucessView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    paysucessImageView_ = storeImage("main_paysucess_icon");
    paySucessTagTextField_ = storeLabel("Ouery successful", Font::medium(14), "#000000");

    QPointer<MainSoundPayAlertView> dialog(this);
    // Connects a button to a member function. The subscription goes into the dialog's dispose bag,
    // and the guarded pointer is checked again at the tap, so an action does not run on a
    // destroyed dialog.
    auto tap = [dialog](Button* button, void (MainSoundPayAlertView::*action)()) {
        button->onTap(dialog->disposeBag(), [dialog, action] {
            if (dialog)
                (dialog->*action)();
        });
    };
    tap(closeBtn_, &MainSoundPayAlertView::dismiss);
    tap(btn_, &MainSoundPayAlertView::buyWithBalance);
    tap(propsbtn_, &MainSoundPayAlertView::claimSpeaker);
    tap(goPurhasebtn_, &MainSoundPayAlertView::openRecharge);
    tap(goPaybtn_, &MainSoundPayAlertView::buySpeakerOrder);
}

void MainSoundPayAlertView::layOutViews() {
    BaseView* content = contentView();
    content->addSubviews({titleTextField_, closeBtn_, bgImageView_, iconImageView_, nameTextField_, statusView_,
                          statusPropsView_, canPayTextField_, noCanPayView_, sucessView_});
    statusView_->addSubviews({mbImageView_, priceTextField_, btn_});
    statusPropsView_->addSubviews({propsImageView_, propsTextField_, propsbtn_});
    noCanPayView_->addSubviews({noCanPayImageView_, noCanPayTextField_, goPayTextField_, goPurhasebtn_, goPaybtn_});
    sucessView_->addSubviews({paysucessImageView_, paySucessTagTextField_});
    // The token button and both balance hints wait for isCanPayDidSet(), the success panel for
    // purchaseStep(). The voucher button is left out of this list because claiming does not depend
    // on the balance, so it can show at once.
    for (QWidget* later : std::initializer_list<QWidget*>{statusView_, canPayTextField_,
                           noCanPayView_, sucessView_})
        later->hide();
    statusPropsView_->setVisible(itemBagModel != nullptr);

    Anchors(content).center(this).size(538, 451);
    Anchors(titleTextField_).leading(nullptr, 34).top(nullptr, 34);
    Anchors(closeBtn_).top(nullptr, 20).trailing(nullptr, -20).size(30, 30);
    Anchors(bgImageView_).top(nullptr, 140).centerX().size(380, 83);
    Anchors(iconImageView_).center(bgImageView_).size(122, 122);
    Anchors(nameTextField_).centerX().top(bottomOf(iconImageView_), 2);

    Anchors(statusView_).top(bottomOf(nameTextField_), 24).size(110, 34);
    // With a voucher the two buttons sit evenly around the centre. In the 538-point content the
    // centre is 269, so the token button spans 149 to 259 and the voucher button, 20 points after
    // it, 279 to 389. Without a voucher the token button is centred alone.
    if (itemBagModel)
        Anchors(statusView_).trailing(Anchor{nullptr, Attribute::CenterX}, -10);
    else
        Anchors(statusView_).centerX();
    Anchors(mbImageView_).leading(nullptr, 25).centerY(nullptr, 2).size(20, 21);
    Anchors(priceTextField_).centerY().leading(trailingOf(mbImageView_), 2);
    Anchors(btn_).edges();

    Anchors(statusPropsView_).top(bottomOf(nameTextField_), 24).leading(trailingOf(statusView_), 20).size(110, 34);
    Anchors(propsImageView_).centerX(nullptr, -5).centerY(nullptr, 2).size(26, 26);
    Anchors(propsTextField_).centerY().leading(trailingOf(propsImageView_), 2);
    Anchors(propsbtn_).edges();

    Anchors(canPayTextField_).centerX().top(bottomOf(statusView_), 8);
    Anchors(noCanPayView_).centerX().top(bottomOf(statusView_), 8).size(200, 150);
    Anchors(noCanPayImageView_).top(nullptr, 5).trailing(leadingOf(noCanPayTextField_), -2).size(13, 13);
    Anchors(noCanPayTextField_).centerY(noCanPayImageView_).centerX(nullptr, 5);
    Anchors(goPayTextField_).centerX().top(bottomOf(noCanPayImageView_), 25);
    Anchors(goPurhasebtn_).trailing(leadingOf(goPayTextField_)).centerY(goPayTextField_, 2).size(65, 25);
    Anchors(goPaybtn_).leading(trailingOf(goPayTextField_)).centerY(goPayTextField_, 2).size(65, 25);

    // The panel starts 90 points down, so it covers the cover, the buttons and the hints but
    // leaves the title and the close button (20 to 50) in reach. Closing is what leads on to the
    // success popup.
    Anchors(sucessView_).leading().trailing().bottom().top(nullptr, 90);
    Anchors(paysucessImageView_).top(nullptr, 40).centerX().size(172, 156);
    Anchors(paySucessTagTextField_).centerX().top(bottomOf(paysucessImageView_), 5);
}

// A missing count is taken as 0 and skipped. When no item qualifies, or no user is stored,
// itemBagModel stays null: the voucher button is then hidden and claimSpeaker() returns without a
// request.
void MainSoundPayAlertView::pickVoucher() {
    const auto user = AuthManager::shared().userModel();
    if (user && user->user && user->user->itemBag)
        for (const auto& item : *user->user->itemBag)
            if (item && item->count.value_or(0) > 0) {
                itemBagModel = item;
                break;
            }
}

// Writes into views made by buildViews(), so it must run after setupContent(). It does not decide
// again whether the balance is enough.
void MainSoundPayAlertView::modelDidSet() {
    if (!model)
        return;
    iconImageView_->setImageURL(model->coverImage.value_or(QString()), Image::named("speaker_placeholder_icon"));
    const QString name = model->name.value_or(QString());
    nameTextField_->setText(name);
    priceTextField_->setText(groupedNumberString(model->nerlMoney));
    titleTextField_->setText("Claim " + name + " Permanently");
}

// Compares the balance with the price held by `model` at this moment, so `model` should be set
// before the reply arrives; without it the price is passed on as unknown.
void MainSoundPayAlertView::orderModelDidSet() {
    if (!orderModel)
        return;
    const auto balance = orderModel->nerlMoney;
    const auto price = model ? model->nerlMoney : std::nullopt;
    isCanPay = PurchaseReloadOrderModel::canPay(balance, price);
    isCanPayDidSet();
}

// Without a decision the views stay as they are, which at first means hidden. Otherwise exactly
// one of the two hints is shown, and the token button appears in either case, blue when affordable
// and grey when not.
void MainSoundPayAlertView::isCanPayDidSet() {
    if (!isCanPay)
        return;
    if (*isCanPay) {
        // Both amounts are dereferenced unchecked, so a true isCanPay has to mean that orderModel
        // and model are set and that each has its nerlMoney. Code that sets isCanPay directly must
        // keep to this.
        const QString left = groupedNumberString(PurchaseReloadOrderModel::finalBalance(*orderModel->nerlMoney, *model->nerlMoney));
        canPayTextField_->setAttributedText(highlightedAttributedString(
            "Final Balance :  " + left + " Tokens", {left}, hexColor("#94919E"), hexColor("#4D58FE"),
            Font::regular(12), Font::regular(12)));
        statusView_->setLayerBackgroundColor(hexColor("#4D58FE"));
    } else {
        statusView_->setLayerBackgroundColor(hexColor("#94919E", 0.6));
    }
    canPayTextField_->setVisible(*isCanPay);
    noCanPayView_->setVisible(!*isCanPay);
    statusView_->show();
}

// Capturing plain `this` works here because OrderPoller::reloadBalance() watches the context
// object passed along with it and drops the reply once that object is gone.
void MainSoundPayAlertView::reloadBalance() {
    OrderPoller::reloadBalance(this, [this](const PurchaseReloadOrderModel& balance) {
        orderModel = std::make_shared<PurchaseReloadOrderModel>(balance);
        orderModelDidSet();
    });
}

// The grey token button still takes taps, so the decision is checked here. The comparison with
// true fails both for false and for a balance that is not known yet.
void MainSoundPayAlertView::buyWithBalance() {
    if (isCanPay == true)
        buySpeaker();
}

// Sends nothing unless both ids are present. The reply itself completes the purchase, with no
// polling, and `true` asks for ReloadMB because tokens were spent.
void MainSoundPayAlertView::buySpeaker() {
    if (!model || !model->shopId || !model->id)
        return;
    purchase("/api/rvc/buySpeaker", {{"shopId", *model->shopId}, {"speakerId", *model->id}},
             [dialog = QPointer<MainSoundPayAlertView>(this)](const NetResult&) { purchaseStep(dialog, true); });
}

// Uses the same endpoint as buySpeaker(); the added itemId names the voucher to use. The balance
// is not touched, so `false` leaves ReloadMB out.
void MainSoundPayAlertView::claimSpeaker() {
    if (!model || !model->shopId || !model->id || !itemBagModel || !itemBagModel->itemId)
        return;
    purchase("/api/rvc/buySpeaker",
             {{"shopId", *model->shopId}, {"speakerId", *model->id}, {"itemId", *itemBagModel->itemId}},
             [dialog = QPointer<MainSoundPayAlertView>(this)](const NetResult&) { purchaseStep(dialog, false); });
}

// A successful reply here means only that an order exists. The poller opens its payment page and
// calls purchaseStep() through the callback given in setupContent() once the order is paid. If the
// dialog, and with it the poller, is gone before the reply, the page is not opened.
void MainSoundPayAlertView::buySpeakerOrder() {
    if (!model || !model->shopId || !model->id)
        return;
    purchase("/api/rvc/buySpeakerOrder", {{"thirdPayType", 87}, {"speakerId", *model->id}, {"shopId", *model->shopId}},
             [poller = QPointer<OrderPoller>(orderPoller_)](const NetResult& result) {
                 if (poller)
                     poller->handleOrder(result);
             });
}

void MainSoundPayAlertView::purchase(const QString& path, const QJsonObject& body,
                                     std::function<void(const NetResult&)> success) {
    OrderPoller::post(path, body, std::move(success), [](const NetError& error) { Toast::show(error.message); });
}

// Static with a guarded pointer, because a purchase can complete after the dialog was closed. The
// panel and the flag are then skipped, but the notifications still go out, so their observers
// learn of the purchase either way.
void MainSoundPayAlertView::purchaseStep(QPointer<MainSoundPayAlertView> dialog, bool reloadMb) {
    if (dialog) {
        dialog->sucessView_->show();
        // Read by showSucessAlert() at dismissal; a dialog closed without a purchase leaves it
        // false and opens no popup.
        dialog->needShowSucess = true;
    }
    auto& center = NotificationCenter::defaultCenter();
    if (reloadMb)
        center.post("ReloadMB");
    center.post("BuySpeakerSucess");
}

// No member is used after dismiss(); keep it so when adding steps here.
void MainSoundPayAlertView::openRecharge() {
    dismiss();
    make<PurchaseAlertView>()->show();
}

// The popup shares ownership of the voice, so it does not depend on this dialog staying alive.
// `model` must be set before modelDidSet(), which does nothing without it.
void MainSoundPayAlertView::showSucessAlert() {
    if (!needShowSucess)
        return;
    auto* popup = make<MainBuySucessAlertView>();
    popup->model = model;
    popup->modelDidSet();
    popup->show();
}
