/*
 * Holds the widgets of a history card and of its empty state. The pointers are null until setupUI
 * has run, so the accessors and modelDidSet are of use only after that. The purchase card shows
 * what its model held at the last modelDidSet call, while copying reads the model at the tap.
 */
#pragma once
// The rows of the purchase history: one purchase, and the empty state.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "PurchaseModels.h"

#include <memory>

class PurchaseRecordCell : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    // Shared, so the purchase stays readable for copyOrderNumber even after the list it came from
    // was replaced.
    std::shared_ptr<BuyedSpeakersListModel> model;
    void modelDidSet();
    // Puts the order number on the clipboard and says so; nothing without a number.
    void copyOrderNumber();

    // Its text starts with a full-width colon; take the bare number from model.
    Label* orderNoTextField() const { return orderNoTextField_; }
    Button* codeOrderBtn() const { return codeOrderBtn_; }
    Label* timeTextField() const { return timeTextField_; }
    Label* tagTextField1() const { return tagTextField1_; }
    Label* tagTextField2() const { return tagTextField2_; }
    Label* tagTextField3() const { return tagTextField3_; }
    // Shows the coupon or the token picture, depending on moneyType.
    ImageView* mbImageView() const { return mbImageView_; }
    Label* tagTextField4() const { return tagTextField4_; }

private:
    BaseView* contentView_ = nullptr;
    BaseView* orderView_ = nullptr;
    Label* orderTextField_ = nullptr;
    Label* orderNoTextField_ = nullptr;
    Button* codeOrderBtn_ = nullptr;
    Label* timeTextField_ = nullptr;
    Label* tagTextField1_ = nullptr;
    Label* desTextField1_ = nullptr;
    View* line1_ = nullptr;
    Label* tagTextField2_ = nullptr;
    Label* desTextField2_ = nullptr;
    View* line2_ = nullptr;
    Label* tagTextField3_ = nullptr;
    Label* desTextField3_ = nullptr;
    View* line3_ = nullptr;
    ImageView* mbImageView_ = nullptr;
    Label* tagTextField4_ = nullptr;
    Label* desTextField4_ = nullptr;
};

// Takes no model: its content is fixed, so setupUI alone completes it.
class PurchaseRecordDatempCell : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    ImageView* mbImageView() const { return mbImageView_; }
    Label* tagTextField1() const { return tagTextField1_; }
    // "VOICEBOX.": posts "SelectSoundLibrary".
    Button* btn() const { return btn_; }

private:
    ImageView* mbImageView_ = nullptr;
    Label* tagTextField1_ = nullptr;
    Button* btn_ = nullptr;
};
