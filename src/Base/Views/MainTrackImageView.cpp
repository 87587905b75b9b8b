/*
 * Fills itself with one image view and swaps that view's image when the pointer enters or leaves,
 * before running the matching callback.
 */
#include "MainTrackImageView.h"

#include "Anchors.h"

// Created on first use, so it can be asked for before setupUI() has given it a parent.
ImageView* MainTrackImageView::iconImageView() {
    if (!iconImageView_) {
        iconImageView_ = new ImageView;
        iconImageView_->setScaling(ImageView::Scaling::AxesIndependently);
        // Lets mouse events reach this view instead of the image covering it.
        iconImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return iconImageView_;
}

void MainTrackImageView::setupUI() {
    addSubview(iconImageView());
    Anchors(iconImageView()).edges(this);
}

void MainTrackImageView::enterEvent(QEnterEvent* event) {
    BaseView::enterEvent(event);
    iconImageView()->setImage(selectImage);
    if (clickSelectClosure)
        clickSelectClosure();
}

void MainTrackImageView::leaveEvent(QEvent* event) {
    BaseView::leaveEvent(event);
    iconImageView()->setImage(stateImage);
    if (clickMoveClosure)
        clickMoveClosure();
}
