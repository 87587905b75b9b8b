/*
 * Checks the toast and the loading overlay, two shared objects that place their views in the test
 * window's content. Because they outlive a single test, TearDown hides both and drains the events
 * before the base fixture takes its turn. Shows and hides made on another thread are awaited by
 * processing events, while the toast's lifetime is stepped through the Scheduler.
 */
#include "support/KitWindow.h"

#include "Button.h"
#include "Loading.h"
#include "Toast.h"

#include <thread>

class ToastLoadingTest : public KitWindowTest {
protected:
    void TearDown() override {
        Toast::shared().hide();
        Loading::shared().hide();
        drainEvents();
        KitWindowTest::TearDown();
    }
    // A toast counts as shown while its label is a child of the content, so going away means
    // leaving that parent, not just turning invisible.
    bool toastShown() const { return Toast::shared().msgLabel()->parentWidget() == content(); }
};

TEST_F(ToastLoadingTest, ToastFromAnotherThreadIsCentredAndGoneAfterTwoSeconds) {
    // The thread has ended before the wait begins, so the toast cannot depend on it living on.
    std::thread([] { Toast::show(QStringLiteral("Saved")); }).join();
    ASSERT_TRUE(processEventsUntil([&] { return toastShown(); }));
    Label* label = Toast::shared().msgLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Saved"));
    // QRectF keeps half pixels that QRect::center() would round away; the limit of 1.0 allows half
    // a pixel in each direction.
    EXPECT_LE((QRectF(label->geometry()).center() - QRectF(content()->rect()).center()).manhattanLength(), 1.0);
    EXPECT_EQ(Toast::shared().popWindow()->geometry(), label->geometry().adjusted(-14, -14, 14, 14));
    Scheduler::shared().advance(1.9);
    EXPECT_TRUE(toastShown());
    Scheduler::shared().advance(0.2);
    EXPECT_FALSE(toastShown());
}

TEST_F(ToastLoadingTest, NewerToastKeepsItsOwnTwoSeconds) {
    Toast::showNow(QStringLiteral("first"));
    Scheduler::shared().advance(1.0);
    Toast::showNow(QStringLiteral("second"));
    EXPECT_EQ(Toast::shared().msgLabel()->text(), QStringLiteral("second"));
    // The clock now stands at 2.5: the first toast's time ran out at 2.0, the second's lasts until
    // 3.0, and the next advance reaches 3.1.
    Scheduler::shared().advance(1.5);
    EXPECT_TRUE(toastShown()) << "the first toast's timer must not remove the second";
    Scheduler::shared().advance(0.6);
    EXPECT_FALSE(toastShown());
}

TEST_F(ToastLoadingTest, ToastLiesAboveEarlierViews) {
    auto* earlier = new View(content());
    earlier->setGeometry(content()->rect());
    earlier->show();
    Toast::showNow(QStringLiteral("on top"));
    // Qt keeps sibling widgets in stacking order, so a higher index lies nearer the top.
    const auto children = content()->children();
    EXPECT_GT(children.indexOf(Toast::shared().msgLabel()), children.indexOf(earlier));
    EXPECT_GT(children.indexOf(Toast::shared().msgLabel()), children.indexOf(Toast::shared().popWindow()));
}

TEST_F(ToastLoadingTest, TwoShowsAndOneHideLeaveNoOverlay) {
    Loading::show(true);
    Loading::show();
    // The hide comes before the events are drained, so a show still queued must not bring the
    // overlay back.
    Loading::shared().hide();
    drainEvents();
    EXPECT_FALSE(Loading::shared().isShown());

    std::thread([] { Loading::show(); }).join();
    ASSERT_TRUE(processEventsUntil([] { return Loading::shared().isShown(); }));
    EXPECT_TRUE(Loading::shared().animationView()->isAnimating());
    std::thread([] { Loading::shared().hide(); }).join();
    ASSERT_TRUE(processEventsUntil([] { return !Loading::shared().isShown(); }));
    EXPECT_FALSE(Loading::shared().animationView()->isAnimating());
}

TEST_F(ToastLoadingTest, OverlaySwallowsClicksAndCentresTheBox) {
    auto* below = new Button(QStringLiteral("below"), content());
    below->setGeometry(0, 0, 400, 300);
    below->show();
    int taps = 0;
    below->onTap(nullptr, [&] { ++taps; });
    Loading::showNow();
    EXPECT_EQ(Loading::shared().customView()->geometry(), content()->rect());
    EXPECT_EQ(Loading::shared().popWindow()->geometry(), QRect(150, 100, 100, 100));
    EXPECT_EQ(Loading::shared().animationView()->geometry(), QRect(35, 35, 30, 30));
    // One point lies outside the box and one on it. childAt() picks the widget a real click would
    // reach; clicking the button directly would bypass the overlay.
    for (QPoint at : {QPoint(5, 5), QPoint(200, 150)}) {
        QWidget* target = content()->childAt(at);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(content(), at));
    }
    EXPECT_EQ(taps, 0);
    Loading::shared().hide();
    drainEvents();
    // This tap counts, which shows that the zero above came from the overlay and not from a dead
    // button.
    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}
