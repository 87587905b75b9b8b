#pragma once
// The top bar's two hover controls: an image button that reports the pointer entering and
// leaving, and the "+" beside the balance, whose image lights up under the pointer.

#include "BaseView.h"
#include "Button.h"
#include "ImageView.h"

#include <functional>

class BaseMouseBtn : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    std::function<void()> clickTouchClosure;
    std::function<void(bool inside)> clickReloadClosure;
    Button* btn();
    void setupUI() override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Button* btn_ = nullptr;
};

class MbAddMouseView : public BaseView {
    Q_OBJECT
public:
    using BaseView::BaseView;
    std::function<void()> clickTouchClosure;
    Button* addBtn();
    ImageView* addmbImageView();
    void setupUI() override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Button* addBtn_ = nullptr;
    ImageView* addmbImageView_ = nullptr;
};
