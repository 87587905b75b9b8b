// The rules dialog, the reward popup's timed sequence and the grid tile.
#include "ActivityRuleAlertView.h"
#include "ActivitySucessAlertView.h"
#include "MainActivityCollectionViewItem.h"
#include "library/MainFrameFixture.h"

// Checks three views by their geometry, texts and visibility, moving time by hand with
// Scheduler::shared().advance(). In the popup's sequence test the advances add up, so its checks
// belong to fixed moments: 0.26, 0.62, 0.88, 1.38 and 1.88 seconds after show(). Changing one
// advance there shifts the later checks too.
class ActivityViewsTest : public MainFrameFixture {};

TEST_F(ActivityViewsTest, RulesSectionsInOrder) {
    auto* rules = make<ActivityRuleAlertView>();
    rules->show();
    Scheduler::shared().advance(1);
    EXPECT_EQ(rules->titleTextField()->text(), "Event Rules");
    const char* titles[] = {"Eligibility", "How to Participate", "Event Limitations:", "Disclaimer"};
    // Holds the bottom of the previous section's text, so each title must start below it; -1 lets
    // the first title start at 0.
    int lastTop = -1;
    for (int n = 1; n <= ActivityRuleAlertView::sectionCount; ++n) {
        SCOPED_TRACE(n);
        // Sections count from 1 and the array from 0. A new section needs its title in the array,
        // or this read goes past the end.
        EXPECT_EQ(rules->sectionTitle(n)->text(), titles[n - 1]);
        const QRect title = rules->sectionTitle(n)->geometry(), tag = rules->tagView(n)->geometry();
        EXPECT_GT(title.top(), lastTop);
        EXPECT_NEAR(tag.center().y(), title.center().y(), 1);
        // QRect::bottom() is the last row inside, so a title at 100 with height 20 has bottom 119
        // and its text starts at 120.
        EXPECT_EQ(rules->sectionText(n)->geometry().top(), title.bottom() + 1);
        lastTop = rules->sectionText(n)->geometry().bottom();
    }
    EXPECT_TRUE(rules->sectionText(3)->text().startsWith("Each account & each device"));
    EXPECT_EQ(rules->scrollView()->documentView()->height(), 500);
    EXPECT_GT(rules->sectionText(4)->width(), 400);
    ASSERT_TRUE(window->grab().save(screenshotPath("activity-rules-alone")));
}

TEST_F(ActivityViewsTest, RewardPopupSequence) {
    auto* popup = make<ActivitySucessAlertView>();
    popup->show();
    EXPECT_EQ(popup->bgImageView()->parentWidget(), nullptr);  // nothing added before 0.25 s

    Scheduler::shared().advance(0.26);
    const int width = popup->contentView()->width();
    EXPECT_EQ(width, content()->width());
    EXPECT_EQ(popup->contentView()->height(), 400);
    EXPECT_EQ(popup->bgImageView()->x(), width);  // waiting outside the band on the right
    EXPECT_TRUE(popup->iconImageView()->isHidden());

    Scheduler::shared().advance(0.1 + 0.26);  // slid in; the coupon appears at 146
    EXPECT_EQ(popup->bgImageView()->x(), 0);
    EXPECT_EQ(popup->bgImageView()->size(), QSize(width, 269));
    // A height of 269 in a band of 400 leaves 131, so the top is 65 or 66 and the integer centre
    // 199 or 200.
    EXPECT_NEAR(popup->bgImageView()->geometry().center().y(), 200, 1);
    EXPECT_FALSE(popup->iconImageView()->isHidden());
    EXPECT_TRUE(popup->animationView()->isAnimationPlaying());
    EXPECT_EQ(popup->animationView()->animationName(), "main_activitySucess_title");
    EXPECT_TRUE(popup->nameTextField()->isHidden());

    Scheduler::shared().advance(0.26);  // settled at 122; the texts show and the hint blinks
    EXPECT_EQ(popup->iconImageView()->size(), QSize(122, 122));
    EXPECT_FALSE(popup->nameTextField()->isHidden());
    EXPECT_EQ(popup->nameTextField()->text(), "Coupon");
    EXPECT_EQ(popup->desTextField()->text(), "Click elsewhere to close");
    Scheduler::shared().advance(0.5);
    // Half a second takes the hint down to 0.3, and the next half brings it back to 1.0.
    EXPECT_NEAR(popup->desTextField()->alphaValue(), 0.3, 0.01);
    Scheduler::shared().advance(0.5);
    EXPECT_NEAR(popup->desTextField()->alphaValue(), 1.0, 0.01);
    ASSERT_TRUE(window->grab().save(screenshotPath("activity-reward-popup")));

    // Clicks on the band do nothing; the backdrop closes it.
    QTest::mouseClick(popup->contentBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(popup->isShown());
    QTest::mouseClick(popup->missBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup->isShown());
}

TEST_F(ActivityViewsTest, RewardPopupClosedBeforeItsSteps) {
    QPointer<ActivitySucessAlertView> popup = make<ActivitySucessAlertView>();
    popup->show();
    popup->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two seconds outlast the 1.88 followed in the sequence test, so a step that still used the
    // deleted popup would run here.
    Scheduler::shared().advance(2);  // the pending steps find no popup
    EXPECT_TRUE(popup.isNull());
}

TEST_F(ActivityViewsTest, GridTile) {
    auto* tile = make<MainActivityCollectionViewItem>();
    tile->setParent(content());
    tile->setGeometry(20, 20, 120, 160);
    tile->show();
    layoutIfNeeded(tile);
    EXPECT_EQ(tile->animationView()->animationName(), "main_activity");
    EXPECT_TRUE(tile->animationView()->isAnimationPlaying());
    EXPECT_EQ(tile->animationView()->size(), QSize(87, 87));
    EXPECT_EQ(tile->animationView()->y(), 25);
    // A width of 87 in 120 leaves 33, so the left edge is 16 or 17 and the integer centre 59 or
    // 60.
    EXPECT_NEAR(tile->animationView()->geometry().center().x(), 60, 1);
    EXPECT_EQ(tile->titleTextField()->text(), QStringLiteral("免费领取"));
    EXPECT_EQ(tile->titleTextField()->y(), 25 + 87 + 10);
    Scheduler::shared().advance(0.5);
    ASSERT_TRUE(tile->grab().save(screenshotPath("activity-grid-tile")));
}
