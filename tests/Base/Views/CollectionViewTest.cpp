/*
 * Checks layout, widget reuse, selection and wheel scrolling of the collection and table views in
 * a window of known size. Small data sources with fixed counts and heights feed the views, so the
 * expected frames can be worked out by hand. A test sets the data source, places the scroll view
 * and reloads; a later change to the source shows only after another reload.
 */
#include "support/KitWindow.h"

#include "Anchors.h"
#include "BaseScrollViews.h"

#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace {
// Four groups like the voice grid: a 200-high header without items, a group of five,
// an empty group (no header), and a group of three, the last with an 80 bottom inset.
class Groups : public CollectionViewDataSource {
public:
    std::vector<int> counts{0, 5, 0, 3};
    std::vector<bool> folded{false, false, false, false};
    std::vector<IndexPath> selected;
    int numberOfSections(CollectionView*) override { return int(counts.size()); }
    int numberOfItems(CollectionView*, int s) override { return s == 0 || folded[size_t(s)] ? 0 : counts[size_t(s)]; }
    QWidget* makeItem(CollectionView*, IndexPath) override { return new View; }
    QWidget* makeHeader(CollectionView*, int) override { return new View; }
    // Goes by counts and not by folded, so a folded group loses its items but keeps its 40-high
    // header.
    double headerHeight(CollectionView*, int s) override { return s == 0 ? 200 : counts[size_t(s)] > 0 ? 40 : 0; }
    QMarginsF insetForSection(CollectionView*, int s) override {
        return s == int(counts.size()) - 1 ? QMarginsF(0, 0, 0, 80) : QMarginsF();
    }
    void didSelectItem(CollectionView*, IndexPath p) override { selected.push_back(p); }
};

// Groups whose headers and items are made for reuse.
class ReusingGroups : public Groups {
public:
    // The names must match those the test registers with registerClass, or makeView returns null.
    QWidget* makeItem(CollectionView* grid, IndexPath) override { return grid->makeView("item"); }
    QWidget* makeHeader(CollectionView* grid, int) override { return grid->makeView("header"); }
};

class Rows : public TableViewDataSource {
public:
    int numberOfRows(TableView*) override { return 3; }
    QWidget* makeRow(TableView*, int) override { return new View; }
    // Heights 30, 40 and 50, so the rows start at 0, 30 and 70.
    double heightOfRow(TableView*, int row) override { return 30 + row * 10; }
};

}  // namespace

class CollectionViewTest : public KitWindowTest {
protected:
    void place(QWidget* scroll) {
        scroll->setParent(content());
        scroll->show();
        Anchors(scroll).edges();
        // The expected frames are computed from this width of 400; the height of 300 is less than
        // the grid's content, so there is something to scroll.
        window->setContentSize(QSize(400, 300));
    }
    void wheel(ScrollView* scroll) {
        // An angle of -240 is two ordinary wheel notches downwards. sendEvent delivers it at once,
        // so the scroll position can be read right after the call.
        QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroll->viewport(), &event);
    }
};

TEST_F(CollectionViewTest, SectionsHeadersItemsAndInsets) {
    Groups groups;
    auto* grid = new BaseCollectionView;
    grid->setDataSource(&groups);
    place(grid->scrollView());
    grid->reloadData();
    grid->scrollView()->tile();
    // Stops here on a wrong width, since every frame below would then fail too.
    ASSERT_EQ(grid->width(), 400);

    EXPECT_EQ(grid->headerFrame(0), QRect(0, 0, 400, 200));
    EXPECT_EQ(grid->headerFrame(1), QRect(0, 200, 400, 40));
    EXPECT_EQ(grid->header(2), nullptr) << "a zero-high header is not made";
    // Three 120-wide items fit in 400 with at least 10 between: columns at 0, 140, 280.
    EXPECT_EQ(grid->itemFrame({1, 0}), QRect(0, 240, 120, 160));
    EXPECT_EQ(grid->itemFrame({1, 2}), QRect(280, 240, 120, 160));
    // The fourth item wraps to a second line: 240 + 160 + 10 of spacing = 410. That line ends at
    // 570, where group 3's header starts, as the empty group 2 takes no room.
    EXPECT_EQ(grid->itemFrame({1, 3}), QRect(0, 410, 120, 160));
    EXPECT_EQ(grid->headerFrame(3), QRect(0, 570, 400, 40));
    EXPECT_EQ(grid->itemFrame({3, 0}), QRect(0, 610, 120, 160));
    EXPECT_EQ(grid->height(), 610 + 160 + 80) << "the last section's bottom inset";
    EXPECT_EQ(grid->item({3, 0})->geometry(), grid->itemFrame({3, 0}));

    // Folding takes away the two lines of items between 240 and 570, so the header of group 3
    // moves up to 240 and its items to 280.
    groups.folded[1] = true;
    grid->reloadSection(1);
    EXPECT_EQ(grid->numberOfItems(1), 0);
    EXPECT_EQ(grid->headerFrame(1), QRect(0, 200, 400, 40));
    EXPECT_EQ(grid->headerFrame(3), QRect(0, 240, 400, 40));
    EXPECT_EQ(grid->itemFrame({3, 2}), QRect(280, 280, 120, 160));
}

TEST_F(CollectionViewTest, ReloadsHandBackTheWidgetsTheyShowedInPlace) {
    ReusingGroups groups;
    auto* grid = new BaseCollectionView;
    int made = 0;
    grid->registerClass("item", [&] { return ++made, new View; });
    grid->registerClass("header", [&] { return ++made, new View; });
    grid->setDataSource(&groups);
    place(grid->scrollView());
    grid->reloadData();
    // Three headers, as group 2 has none, then the five items of group 1 and the three of group 3.
    ASSERT_EQ(made, 3 + 5 + 3);
    // QPointers turn null on deletion, so the checks below can tell a kept widget from a deleted
    // one.
    const QPointer<QWidget> header = grid->header(1), second = grid->item({1, 1}), last = grid->item({3, 2});

    grid->reloadData();
    EXPECT_EQ(made, 11) << "nothing is made again";
    EXPECT_EQ(grid->header(1), header.data());
    EXPECT_EQ(grid->item({1, 1}), second.data());
    EXPECT_EQ(grid->item({3, 2}), last.data());

    groups.folded[1] = true;  // five items fewer: the spare widgets wait, hidden
    grid->reloadData();
    EXPECT_EQ(made, 11);
    // This widget is spare although group 3 still shows three items: a widget is not tied to its
    // index path across reloads.
    EXPECT_TRUE(last && last->isHidden());
    groups.folded[1] = false;
    grid->reloadSection(1);
    EXPECT_EQ(made, 11) << "the spare widgets come back";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(grid->item({1, i})->isVisible());

    EXPECT_EQ(grid->makeView("unregistered"), nullptr);
}

TEST_F(CollectionViewTest, ClickSelectsAndTheWheelScrollsWithoutScrollers) {
    Groups groups;
    auto* grid = new BaseCollectionView;
    grid->setDataSource(&groups);
    place(grid->scrollView());
    grid->reloadData();
    // Lets pending events run, so that the click meets an item already shown and in place.
    drainEvents();
    QTest::mouseClick(grid->item({1, 1}), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(groups.selected.size(), 1u);
    EXPECT_EQ(groups.selected[0], (IndexPath{1, 1}));

    // The scroll bar is hidden, yet its value still holds the scroll position, which the wheel
    // must change.
    EXPECT_FALSE(grid->scrollView()->verticalScrollBar()->isVisible());
    wheel(grid->scrollView());
    EXPECT_GT(grid->scrollView()->verticalScrollBar()->value(), 0);
}

TEST_F(CollectionViewTest, TableStacksRowsAndAScrollViewCanRefuseTheWheel) {
    Rows rows;
    auto* table = new BaseTableView;
    table->setDataSource(&rows);
    place(table->scrollView());
    table->reloadData();
    EXPECT_EQ(table->row(0)->geometry(), QRect(0, 0, 400, 30));
    // Starts below the rows of 30 and 40, at 70.
    EXPECT_EQ(table->row(2)->geometry(), QRect(0, 70, 400, 50));

    auto* scroll = new ScrollView(content());
    auto* tall = new View;
    tall->setFixedHeight(2000);
    scroll->setDocumentView(tall);
    scroll->setGeometry(0, 0, 200, 100);
    scroll->show();
    // The same wheel event is sent before and after the switch, so only this flag can explain the
    // different results.
    scroll->isScrollingEnabled = false;
    wheel(scroll);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    scroll->isScrollingEnabled = true;
    wheel(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}
