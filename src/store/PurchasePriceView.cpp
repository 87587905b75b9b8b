/*
 * Builds and fills the store's three small cards. Each setupUI creates its widgets, adds them to
 * their parents and only then anchors them, because the anchors refer to neighbouring widgets.
 * Taps are not handled here but passed on to closures set by the owner, which may be empty. The
 * custom amount card also runs a timer: an edit restarts it, its ticks measure the pause, and then
 * the amount is rounded, written back and reported.
 */
#include "PurchasePriceView.h"

#include "Anchors.h"
#include "Formatters.h"
#include "StoreViews.h"
#include "TextHelpers.h"

#include <QRegularExpression>

namespace {
// Returned without a parent, so the caller has to add it to a view. Only the border's alpha
// differs between the cards.
View* cardFrame(double borderAlpha) {
    auto* view = new View;
    view->setCornerRadius(7);
    view->setBorderWidth(1);
    view->setBorderColor(hexColor("#4D58FE", borderAlpha));
    return view;
}
}  // namespace

void PurchasePriceView::setupUI() {
    contentView_ = cardFrame(0.1);
    mbTagImageView_ = storeImage("main_deal_icon");
    mbImageView_ = storeImage("main_mb4_icon");
    numTextField_ = storeLabel(QString(), Font::semibold(21), "#3D3F52");
    priceTextField_ = storeLabel(QString(), Font::regular(12), "#4D58FE");
    btn_ = new Button;
    btn_->setLayerBackgroundColor(hexColor("#4D58FE"));
    btn_->setCornerRadius(7);
    // The closure is looked up at the tap, not here, so the owner may set or replace it after
    // setupUI.
    btn_->onTap(disposeBag(), [this] {
        if (clickTouchClosure)
            clickTouchClosure();
    });

    addSubviews({contentView_, mbTagImageView_});
    contentView_->addSubviews({mbImageView_, numTextField_, priceTextField_, btn_});
    mbTagImageView_->hide();
    Anchors(contentView_).edges();
    Anchors(mbTagImageView_).leading().top().size(59, 16);
    Anchors(mbImageView_).centerX().top(nullptr, 30).size(127, 82);
    Anchors(numTextField_).centerX().top(bottomOf(mbImageView_), 10);
    Anchors(priceTextField_).centerX().top(bottomOf(numTextField_), 8);
    Anchors(btn_).centerX().top(bottomOf(priceTextField_), 10).size(78, 34);
}

// Nothing watches the model field: call this after each assignment, and after setupUI, which
// creates the labels. Without a model the old texts stay.
void PurchasePriceView::modelDidSet() {
    if (!model)
        return;
    numTextField_->setText(groupedNumberString(model->nerlMoney));
    priceTextField_->setText("+" + QString::number(model->giftNerlMoney.value_or(0)) + " Bonus Token");
    // An empty bestDeal is unequal to 1, so the tag stays hidden. Setting it both ways also clears
    // the tag when the card gets another model.
    mbTagImageView_->setVisible(model->bestDeal == 1);
    btn_->setStyledTitle(hexColor("#FFFFFF"), Font::medium(14), dollarPriceString(model->payMoney));
}

void PurchaseCustomPriceView::setupUI() {
    contentView_ = cardFrame(0.2);
    mbImageView_ = storeImage("main_mb_icon");
    numTextField_ = new TextField;
    numTextField_->setFont(Font::regular(13));
    numTextField_->setTextColor(hexColor("#3D3F52"));
    numTextField_->setPlaceholder("其他金额", hexColor("#3D3F52"));
    numTextField_->setFormatter(std::make_shared<PurchaseFormatter>());
    bottomView_ = new View;
    bottomView_->setLayerBackgroundColor(hexColor("#4D58FE", 0.1));
    priceTextField_ = storeLabel("元", Font::regular(10), "#4D58FE");
    selectImageView_ = storeImage("main_mbSelect_icon");
    btn_ = new Button;

    addSubviews({contentView_, mbImageView_, numTextField_, bottomView_, selectImageView_, btn_});
    bottomView_->addSubview(priceTextField_);
    selectImageView_->hide();
    Anchors(contentView_).edges();
    Anchors(mbImageView_).trailing(leadingOf(numTextField_), -5).top(nullptr, 8).size(20, 21);
    // The shift of 15 makes room for the icon: the field spans -15 to 45 around the centre and the
    // icon -40 to -20, so the pair looks centred.
    Anchors(numTextField_).width(60).centerY(mbImageView_).centerX(nullptr, 15);
    Anchors(bottomView_).leading().trailing().bottom().height(21);
    Anchors(priceTextField_).center();
    Anchors(selectImageView_).edges(contentView_);
    Anchors(btn_).edges(contentView_);

    // textEdited reports the user's edits but not setText, so the rounded amount written by
    // applyAmount does not start another pause.
    connect(numTextField_, &QLineEdit::textEdited, this, [this] { textDidChange(); });
    btn_->onTap(disposeBag(), [this] {
        if (clickTouchClosure)
            clickTouchClosure();
    });
}

void PurchaseCustomPriceView::textDidChange() {
    countDownSeconds = 1;
    // Without this the earlier timers would go on, all counting down the same countDownSeconds.
    Scheduler::shared().cancel(timer);
    timer = Scheduler::shared().every(1.0, this, [this] { tick(); });
}

void PurchaseCustomPriceView::tick() {
    // After an edit at 0 s the tick at 1 s takes the count from 1 to 0, and the tick at 2 s
    // applies the amount and stops the timer.
    if (countDownSeconds >= 1) {
        --countDownSeconds;
        return;
    }
    applyAmount();
    countDownSeconds = 1;
    Scheduler::shared().cancel(timer);
    timer = 0;
}

void PurchaseCustomPriceView::applyAmount() {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = numTextField_->text();
    bool ok = false;
    // ok stays false if the pattern fails, since toLongLong is then not called, and also if the
    // number overflows 64 bits. In both cases the fields stay as they are and no request is made.
    const qint64 value = integer.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
    if (!ok)
        return;
    // Zero, negative numbers and 1 to 99 all become the minimum of 100 tokens for 1 yuan.
    if (value <= 99) {
        numTextField_->setText("100");
        priceTextField_->setText("1元");
    } else if (value % 100 == 0) {
        priceTextField_->setText(QString::number(value / 100) + "元");
    } else {
        // Whole hundreds were taken above, so adding 1 always rounds up: 250 gives 2 + 1 = 3, thus
        // 3 yuan and 300 tokens.
        const qint64 hundreds = value / 100 + 1;
        priceTextField_->setText(QString::number(hundreds) + "元");
        numTextField_->setText(QString::number(hundreds * 100));
    }
    if (clickRequestClosure)
        clickRequestClosure();
}

void PurchasePayView::setupUI() {
    contentView_ = cardFrame(0.2);
    mbImageView_ = new ImageView;
    // The picture fills its 21 by 21 frame even if its proportions differ.
    mbImageView_->setScaling(ImageView::Scaling::AxesIndependently);
    textField_ = storeLabel(QString(), Font::regular(10), "#94919E");
    selectImageView_ = storeImage("main_mbPaySelect_icon");
    btn_ = new Button;
    btn_->onTap(disposeBag(), [this] {
        if (clickTouchClosure)
            clickTouchClosure();
    });

    addSubviews({contentView_, mbImageView_, textField_, selectImageView_, btn_});
    // Nothing in this class shows the mark again; the owner does so through selectImageView().
    selectImageView_->hide();
    Anchors(contentView_).edges();
    Anchors(mbImageView_).trailing(leadingOf(textField_), -5).top(nullptr, 8).size(21, 21);
    Anchors(textField_).centerY(mbImageView_).centerX(nullptr, 15);
    Anchors(selectImageView_).edges(contentView_);
    Anchors(btn_).edges(contentView_);
}
