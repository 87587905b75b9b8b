#pragma once
// The token store's small cards: a token package with its price button, a custom amount
// (rounded up to whole hundreds after a pause in typing, one yuan per 100 tokens), and a
// payment-method option.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "PurchaseModels.h"
#include "Scheduler.h"
#include "TextField.h"

#include <functional>
#include <memory>

class PurchasePriceView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    std::shared_ptr<PurchaseListModel> model;
    void modelDidSet();
    std::function<void()> clickTouchClosure;

    ImageView* mbTagImageView() const { return mbTagImageView_; }
    ImageView* mbImageView() const { return mbImageView_; }
    Label* numTextField() const { return numTextField_; }
    Label* priceTextField() const { return priceTextField_; }
    Button* btn() const { return btn_; }

private:
    View* contentView_ = nullptr;
    ImageView* mbTagImageView_ = nullptr;
    ImageView* mbImageView_ = nullptr;
    Label* numTextField_ = nullptr;
    Label* priceTextField_ = nullptr;
    Button* btn_ = nullptr;
};

class PurchaseCustomPriceView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    std::function<void()> clickTouchClosure;
    // Runs after a typed amount was applied (the amount and its price stand in the fields).
    std::function<void()> clickRequestClosure;

    // Restarts the typing pause: the amount is applied on the second 1 s tick after the last change.
    void textDidChange();
    void applyAmount();

    Scheduler::TimerId timer = 0;
    int countDownSeconds = 1;

    TextField* numTextField() const { return numTextField_; }
    Label* priceTextField() const { return priceTextField_; }
    Button* btn() const { return btn_; }

private:
    void tick();

    View* contentView_ = nullptr;
    ImageView* mbImageView_ = nullptr;
    TextField* numTextField_ = nullptr;
    View* bottomView_ = nullptr;
    Label* priceTextField_ = nullptr;
    ImageView* selectImageView_ = nullptr;
    Button* btn_ = nullptr;
};

class PurchasePayView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    void setupUI() override;

    std::function<void()> clickTouchClosure;

    ImageView* mbImageView() const { return mbImageView_; }
    Label* textField() const { return textField_; }
    ImageView* selectImageView() const { return selectImageView_; }
    Button* btn() const { return btn_; }

private:
    View* contentView_ = nullptr;
    ImageView* mbImageView_ = nullptr;
    Label* textField_ = nullptr;
    ImageView* selectImageView_ = nullptr;
    Button* btn_ = nullptr;
};
