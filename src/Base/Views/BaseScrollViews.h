#pragma once
// A collection view and a table view that come with their own scroll view: callers place
// `scrollView()` in their hierarchy, not the collection or table view. The collection
// view scrolls without visible scrollers; the table view has none at all.

#include "CollectionView.h"
#include "ScrollView.h"

class BaseCollectionView : public CollectionView {
    Q_OBJECT
public:
    BaseCollectionView();
    NoScrollerScrollView* scrollView() const { return scrollView_; }

private:
    NoScrollerScrollView* scrollView_;
};

class BaseTableView : public TableView {
    Q_OBJECT
public:
    BaseTableView();
    ScrollView* scrollView() const { return scrollView_; }

private:
    ScrollView* scrollView_;
};
