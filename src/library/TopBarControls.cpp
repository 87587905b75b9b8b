/*
 * Two views that each lay one button over their whole area and react to the pointer. The first
 * forwards clicks and the pointer's coming and going to closures, while the second forwards clicks
 * and swaps its own image. Their child widgets are built on first request and then reused.
 */
#include "TopBarControls.h"

#include "Anchors.h"

// A caller may ask for the button before setupUI has run; setupUI then adds that same button
// instead of building another.
Button* BaseMouseBtn::btn() {
    if (!btn_) {
        btn_ = new Button;
        btn_->onTap(disposeBag(), [this] {
            // Looked up at click time, so the closure can be set or replaced after the button
            // exists.
            if (clickTouchClosure)
                clickTouchClosure();
        });
    }
    return btn_;
}

void BaseMouseBtn::setupUI() {
    addSubview(btn());
    Anchors(btn()).edges(this);
}

void BaseMouseBtn::enterEvent(QEnterEvent* event) {
    BaseView::enterEvent(event);
    if (clickReloadClosure)
        clickReloadClosure(true);
}

void BaseMouseBtn::leaveEvent(QEvent* event) {
    BaseView::leaveEvent(event);
    if (clickReloadClosure)
        clickReloadClosure(false);
}

Button* MbAddMouseView::addBtn() {
    if (!addBtn_) {
        addBtn_ = new Button;
        addBtn_->onTap(disposeBag(), [this] {
            if (clickTouchClosure)
                clickTouchClosure();
        });
    }
    return addBtn_;
}

ImageView* MbAddMouseView::addmbImageView() {
    if (!addmbImageView_) {
        addmbImageView_ = new ImageView;
        addmbImageView_->setScaling(ImageView::Scaling::AxesIndependently);
        addmbImageView_->setImageNamed("main_addmb_icon");
    }
    return addmbImageView_;
}

void MbAddMouseView::setupUI() {
    // The button comes after the image so that it lies on top and receives the clicks.
    addSubviews({addmbImageView(), addBtn()});
    Anchors(addmbImageView()).edges(this);
    Anchors(addBtn()).edges(this);
}

void MbAddMouseView::enterEvent(QEnterEvent* event) {
    BaseView::enterEvent(event);
    addmbImageView()->setImageNamed("main_addmb_iconSelect");
}

void MbAddMouseView::leaveEvent(QEvent* event) {
    BaseView::leaveEvent(event);
    addmbImageView()->setImageNamed("main_addmb_icon");
}
