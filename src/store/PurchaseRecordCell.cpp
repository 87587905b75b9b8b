/*
 * Builds one card of the purchase history and the card shown when there is none. The purchase card
 * has a fixed size, with the order box and the time on top and four columns below, parted by thin
 * lines. setupUI must run first, then the model is assigned and modelDidSet writes the parts that
 * vary. A tap on the order box copies the number from the model, and the empty card's button posts
 * a notification.
 */
#include "PurchaseRecordCell.h"

#include "Anchors.h"
#include "NotificationCenter.h"
#include "StoreViews.h"
#include "TextHelpers.h"
#include "Toast.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
// The text defaults to empty for the columns that modelDidSet fills.
Label* tag(const QString& text = QString()) { return storeLabel(text, Font::medium(14), "#000000", Qt::AlignHCenter); }
Label* caption(const QString& text) { return storeLabel(text, Font::regular(12), "#94919E", Qt::AlignHCenter); }
// Has only a colour; its 1 by 29 size comes from the anchors in setupUI.
View* separator() {
    auto* line = new View;
    line->setLayerBackgroundColor(hexColor("#E9E9EB"));
    return line;
}
}  // namespace

void PurchaseRecordCell::setupUI() {
    contentView_ = new BaseView;
    contentView_->setLayerBackgroundColor(hexColor("#FFFFFF"));
    contentView_->setCornerRadius(7);
    contentView_->setBorderWidth(1);
    contentView_->setBorderColor(hexColor("#94919E", 0.1));
    orderView_ = new BaseView;
    orderView_->setBorderWidth(1);
    orderView_->setBorderColor(hexColor("#94919E", 0.2));
    orderView_->setCornerRadius(7);
    orderTextField_ = storeLabel("Order number ", Font::regular(12), "#94919E");
    orderNoTextField_ = storeLabel(QString(), Font::regular(12), "#000000");
    codeOrderBtn_ = new Button;
    timeTextField_ = storeLabel(QString(), Font::regular(12), "#3D3F52");
    tagTextField1_ = tag();
    desTextField1_ = caption("Voice Purchased");
    line1_ = separator();
    tagTextField2_ = tag();
    desTextField2_ = caption("Payment Method");
    line2_ = separator();
    // The same for every purchase: modelDidSet does not touch this column.
    tagTextField3_ = tag("Permanent");
    desTextField3_ = caption("Available Until");
    line3_ = separator();
    mbImageView_ = storeImage("main_mb_icon");
    tagTextField4_ = storeLabel("3900", Font::medium(18), "#E94F4F", Qt::AlignHCenter);
    desTextField4_ = caption("Payment Amount");

    addSubview(contentView_);
    contentView_->addSubviews({orderView_, timeTextField_, tagTextField1_, desTextField1_, line1_, tagTextField2_,
                               desTextField2_, line2_, tagTextField3_, desTextField3_, line3_, mbImageView_,
                               tagTextField4_, desTextField4_});
    orderView_->addSubviews({orderTextField_, orderNoTextField_, codeOrderBtn_});

    Anchors(contentView_).size(693, 125).leading(nullptr, 10).centerY();
    // The right edge follows the number's label, so the box grows with a longer order number and
    // ends 7 past it.
    Anchors(orderView_).leading(nullptr, 10).top(nullptr, 10).height(25).trailing(trailingOf(orderNoTextField_), 7);
    Anchors(orderTextField_).leading(nullptr, 7).centerY();
    Anchors(orderNoTextField_).leading(trailingOf(orderTextField_)).centerY();
    // The button covers the whole order box, so a tap on the caption or the number copies as well.
    Anchors(codeOrderBtn_).edges();
    Anchors(timeTextField_).trailing(nullptr, -25).centerY(orderView_);

    // The columns form a chain, each label starting at the line before it: 0 to 172, line, 173 to
    // 345, line, 346 to 518, line. The fourth caption starts on the third line at 518 and ends at
    // 690, just inside the card's 693. Changing one width moves everything to its right.
    Anchors(tagTextField1_).top(bottomOf(orderView_), 25).leading().width(172);
    Anchors(desTextField1_).top(bottomOf(tagTextField1_), 5).leading().width(172);
    const std::pair<Label*, View*> columns[] = {{tagTextField1_, line1_}, {tagTextField2_, line2_}, {tagTextField3_, line3_}};
    // The order box ends at 10 + 25 = 35, so the lines run from 68 to 97, beside the tags, which
    // start at 60, and their captions.
    for (auto [label, line] : columns)
        Anchors(line).size(1, 29).top(bottomOf(orderView_), 33).leading(trailingOf(label));
    Anchors(tagTextField2_).top(bottomOf(orderView_), 25).leading(trailingOf(line1_)).width(172);
    Anchors(desTextField2_).top(bottomOf(tagTextField2_), 5).leading(trailingOf(line1_)).width(172);
    Anchors(tagTextField3_).top(bottomOf(orderView_), 25).leading(trailingOf(line2_)).width(172);
    Anchors(desTextField3_).top(bottomOf(tagTextField3_), 5).leading(leadingOf(line2_)).width(172);
    Anchors(mbImageView_).size(20, 20).leading(trailingOf(line3_), 50).centerY(tagTextField3_, 2);
    Anchors(tagTextField4_).leading(trailingOf(mbImageView_), 5).centerY(tagTextField3_);
    Anchors(desTextField4_).top(bottomOf(tagTextField1_), 5).leading(leadingOf(line3_)).width(172);

    // The QPointer turns null when the cell is destroyed, so a tap handler that outlives the cell
    // does nothing.
    codeOrderBtn_->onTap(sharedBag(), [cell = QPointer<PurchaseRecordCell>(this)] {
        if (cell)
            cell->copyOrderNumber();
    });
}

// Must be called after model is assigned. Missing fields get a default instead of keeping the
// previous text: an empty number or name, and 0 for the time and the price.
void PurchaseRecordCell::modelDidSet() {
    if (!model)
        return;
    orderNoTextField_->setText("： " + model->orderNo.value_or(QString()));
    timeTextField_->setText(dateTimeString(double(model->createdAt.value_or(0))));
    tagTextField1_->setText(model->name.value_or(QString()));
    // An empty moneyType equals neither 0 nor 3, so it gets the token icon and the direct payment
    // text, like any other value.
    const bool coupon = model->moneyType == 3;
    mbImageView_->setImageNamed(coupon ? "main_props_icon" : "main_mb_icon");
    tagTextField2_->setText(model->moneyType == 0 ? "Consuming Tokens" : coupon ? "Coupon" : "Stripe Payment");
    tagTextField4_->setText(QString::number(model->price.value_or(0)));
}

void PurchaseRecordCell::copyOrderNumber() {
    // A number that is present but empty passes this check and is copied as an empty text. The
    // model is read rather than the label, whose text starts with a colon.
    if (!model || !model->orderNo)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*model->orderNo);
    Toast::show("Copied to clipboard");
}

void PurchaseRecordDatempCell::setupUI() {
    mbImageView_ = storeImage("main_nodata_icon");
    tagTextField1_ = storeLabel("Oops, empty here. Check out our latest voices in the", Font::medium(14), "#94919E",
                                Qt::AlignHCenter);
    btn_ = new Button;
    btn_->setStyledTitle(hexColor("#4D58FE"), Font::medium(14), "VOICEBOX.");
    addSubviews({mbImageView_, tagTextField1_, btn_});
    Anchors(mbImageView_).size(238, 224).centerX().top(nullptr, 50);
    // The text starts 98 left of the picture, so that text and button together, being wider than
    // the 238 of the picture, extend past it on both sides.
    Anchors(tagTextField1_).leading(leadingOf(mbImageView_), -98).top(bottomOf(mbImageView_), 25);
    // Placed right at the end of the text, so the button's title reads as the last word of the
    // sentence.
    Anchors(btn_).size(75, 25).leading(trailingOf(tagTextField1_)).centerY(tagTextField1_);
    // Captures nothing of the cell, so unlike the copy button it needs no guard.
    btn_->onTap(sharedBag(), [] { NotificationCenter::defaultCenter().post("SelectSoundLibrary"); });
}
