/*
 * Sells token packages: it loads the list, shows a card for each package and orders the one
 * clicked. A card's click stores the package in rechargeId and nerlMoney, which buyNerlOrder()
 * reads to place the order; the poller then opens the payment page and calls paidStep() when the
 * order is paid. Callbacks reach the dialog through a QPointer, since replies can come after it is
 * closed.
 */
#include "PurchaseAlertView.h"

#include "AppConfig.h"
#include "Anchors.h"
#include "Workspace.h"
#include "NetworkManager.h"
#include "NotificationCenter.h"
#include "StoreViews.h"
#include "TextHelpers.h"
#include "Toast.h"

void PurchaseAlertView::setupContent() {
    QPointer<PurchaseAlertView> dialog(this);
    orderPoller_ = new OrderPoller(this,
        [dialog](const PurchaseReloadOrderModel& status) { paidStep(dialog, status); },
        [](const NetError& error) { Toast::show(error.message); });
    // The views come before the list request because its reply puts cards into scrollView_. The
    // poller is already there too, as buyNerlOrder() uses it without a null check.
    buildViews();
    layOutViews();
    NetworkManager::request(true, RequestType::Get, std::nullopt, std::nullopt, std::nullopt,
                            QString("/api/rvc/getRechargeList"), std::nullopt, std::nullopt, std::nullopt, {},
                            [dialog](const NetResult& result) {
                                if (dialog)
                                    dialog->handleRechargeList(result);
                            },
                            [](const NetError& error) { Toast::show(error.message); });
}

void PurchaseAlertView::buildViews() {
    titleTextField_ = storeLabel("Get Tokens", Font::medium(14), "#3D3F52");
    closeBtn_ = new Button;
    closeBtn_->setImage(Image::named("guide_close_icon"));
    scrollView_ = new View;
    bottomTextField_ = storeLabel("By selecting a token package, you agree to the", Font::regular(10), "#94919E");
    bottomTextField1_ = storeLabel("Terms of Service", Font::regular(10), "#4D58FE");
    // The label beside it only draws the words "Terms of Service"; this button, anchored to the
    // label's edges in layOutViews(), takes the click.
    bottomBtn_ = new Button;
    sucessView_ = new View;
    sucessView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    paysucessImageView_ = storeImage("main_paysucess_icon");
    paySucessTagTextField_ = storeLabel(QString(), Font::medium(14), "#000000", Qt::AlignHCenter);
    paySucessTagTextField_->setNumberOfLines(0);
    okBtn_ = new Button;
    okBtn_->setStyledTitle(hexColor("#FFFFFF"), Font::regular(13), "Confirm");
    okBtn_->setLayerBackgroundColor(hexColor("#4D58FE"));
    okBtn_->setCornerRadius(7);

    QPointer<PurchaseAlertView> dialog(this);
    for (Button* button : {closeBtn_, okBtn_})
        button->onTap(disposeBag(), [dialog] {
            if (dialog)
                dialog->dismiss();
        });
    bottomBtn_->onTap(disposeBag(), [dialog] {
        if (dialog)
            dialog->openTermsOfService();
    });
}

void PurchaseAlertView::layOutViews() {
    BaseView* content = contentView();
    content->addSubviews({titleTextField_, closeBtn_, scrollView_, bottomTextField_, bottomTextField1_, bottomBtn_,
                          sucessView_});
    sucessView_->addSubviews({paysucessImageView_, paySucessTagTextField_, okBtn_});
    sucessView_->hide();

    Anchors(content).center(this).size(700, 400);
    Anchors(titleTextField_).leading(nullptr, 30).top(nullptr, 30);
    Anchors(closeBtn_).top(nullptr, 20).trailing(nullptr, -20).size(30, 30);
    Anchors(scrollView_).leading(nullptr, 34).top(nullptr, 75).size(635, 250);
    Anchors(bottomTextField_).centerX(nullptr, -40).bottom(nullptr, -30);
    Anchors(bottomTextField1_).leading(trailingOf(bottomTextField_)).bottom(nullptr, -30);
    Anchors(bottomBtn_).leading(bottomTextField1_).top(bottomTextField1_).trailing(bottomTextField1_).bottom(nullptr, -30);
    // Starts at 75, the same height as the package row, so the panel covers the cards and the
    // terms line while the title and the close button stay visible.
    Anchors(sucessView_).leading().trailing().bottom().top(nullptr, 75);
    Anchors(paysucessImageView_).centerX().top(nullptr, 30).size(172, 156);
    Anchors(paySucessTagTextField_).centerX().top(bottomOf(paysucessImageView_), 5);
    Anchors(okBtn_).centerX().top(bottomOf(paySucessTagTextField_), 15).size(65, 34);
}

// The packages are expected as an array under "lists" in an object. A reply of another shape adds
// no cards and shows no message.
void PurchaseAlertView::handleRechargeList(const NetResult& result) {
    if (!result.data || !result.data->isObject())
        return;
    const QJsonValue lists = result.data->toObject().value("lists");
    if (!lists.isArray())
        return;
    setupPackageCards(JsonMapper::mapList<PurchaseListModel>(lists));
}

// Only adds cards and removes none, so the row should be empty when this runs.
void PurchaseAlertView::setupPackageCards(const ModelList<PurchaseListModel>& models) {
    QPointer<PurchaseAlertView> dialog(this);
    for (int i = 0; i < models.size(); ++i) {
        auto* card = make<PurchasePriceView>();
        // Cards are 146 wide and start every 163 points, which leaves gaps of 17. Four fill the
        // 635-point row exactly: the last one runs from 3 * 163 = 489 to 635.
        card->setGeometry(163 * i, 0, 146, 247);
        card->model = models[i];
        card->modelDidSet();
        // Icons are numbered from 1, so card 0 gets main_mb1_icon and card 3 main_mb4_icon; later
        // cards keep the image they already have.
        if (i < 4)
            card->mbImageView()->setImageNamed(QString("main_mb%1_icon").arg(i + 1));
        // Each closure holds its own package, so a click does not depend on the list or the loop
        // index. Both values are stored before buyNerlOrder() because it takes the package from
        // them.
        card->clickTouchClosure = [dialog, model = models[i]] {
            if (!dialog)
                return;
            dialog->rechargeId = model->rechargeId;
            dialog->nerlMoney = model->nerlMoney;
            dialog->buyNerlOrder();
        };
        // Qt hides a widget when its parent changes, so show() has to follow setParent().
        card->setParent(scrollView_);
        card->show();
    }
}

// Looks at direct children only, which is where setupPackageCards() puts the cards.
QList<PurchasePriceView*> PurchaseAlertView::cards() const {
    return scrollView_->findChildren<PurchasePriceView*>(Qt::FindDirectChildrenOnly);
}

// Needs both values, so it does nothing before a card was clicked or when the package lacks one of
// them. Checking the dialog also covers the poller, which is its child.
void PurchaseAlertView::buyNerlOrder() {
    if (!rechargeId || !nerlMoney)
        return;
    QPointer<PurchaseAlertView> dialog(this);
    OrderPoller::post("/api/rvc/buyNerlOrder", {{"thirdPayType", 87}, {"nerlMoney", *nerlMoney}, {"rechargeId", *rechargeId}},
        [dialog](const NetResult& result) {
            if (dialog)
                dialog->orderPoller_->handleOrder(result);
        },
        [](const NetError& error) { Toast::show(error.message); });
}

// Runs for a paid order even when the dialog is gone: the panel is then skipped, but ReloadMB is
// still posted so that observers can update the balance. A reply without addedNerlMoney is shown
// as 0.
void PurchaseAlertView::paidStep(QPointer<PurchaseAlertView> dialog, const PurchaseReloadOrderModel& status) {
    const QString added = QString::number(status.addedNerlMoney.value_or(0));
    const QString package = QString::number(dialog ? dialog->nerlMoney.value_or(0) : 0);
    const QString text = "Payment Successful!\nZorvane Al " + added + " Token";
    if (dialog) {
        dialog->paySucessTagTextField_->setAttributedText(highlightedAttributedString(
            text, {package}, hexColor("#3D3F52"), hexColor("#4D58FE"), Font::medium(14), Font::medium(14)));
        dialog->sucessView_->show();
    }
    NotificationCenter::defaultCenter().post("ReloadMB");
}

// The address is the configured asset base plus a fixed path, read from AppConfig at the click.
void PurchaseAlertView::openTermsOfService() {
    Workspace::openURL(AppConfig::current().asset + "/assets/rules/vc-service-protocol.pdf");
}
