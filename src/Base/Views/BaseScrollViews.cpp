/*
 * Each constructor creates the scroll view and installs the new object as its document view.
 */
#include "BaseScrollViews.h"

BaseCollectionView::BaseCollectionView() : scrollView_(new NoScrollerScrollView) {
    scrollView_->setDocumentView(this);
}

BaseTableView::BaseTableView() : scrollView_(new ScrollView) {
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setDocumentView(this);
}
