/*
 * Creates the connection context on first request, as the view's child.
 */
#include "BaseView.h"

QObject* BaseView::disposeBag() {
    if (!disposeBag_)
        disposeBag_ = new QObject(this);
    return disposeBag_;
}
