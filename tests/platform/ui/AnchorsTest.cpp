/*
 * Lays views out with chained anchors inside a test window and compares the resulting geometry
 * with rectangles worked out from a 400 by 300 content area. A null anchor stands for the
 * superview, and other anchors name an edge or dimension of a sibling. The tests also change
 * things after the layout, such as the window size, a label's text or a constraint's constant, and
 * expect the frames to follow. Animations run on the shared scheduler's clock, which moves only as
 * far as a test advances it, so their values can be checked midway.
 */
#include "support/KitWindow.h"

#include "Anchors.h"
#include "Label.h"

class AnchorsTest : public KitWindowTest {
protected:
    // The content view becomes the Qt parent and so owns the new view. show() has to come after
    // setParent(), because reparenting a widget hides it.
    View* addView() {
        auto* view = new View;
        view->setParent(content());
        view->show();
        return view;
    }
};

TEST_F(AnchorsTest, EdgesCentreAndFixedSizeFollowTheSuperview) {
    View* filled = addView();
    Anchors(filled).edges(nullptr, QMargins(10, 20, 30, 40));
    View* centred = addView();
    Anchors(centred).center().size(100, 50);
    EXPECT_EQ(filled->geometry(), QRect(10, 20, 400 - 40, 300 - 60));
    EXPECT_EQ(centred->geometry(), QRect(150, 125, 100, 50));

    // Only the window changes here, no anchor is touched. The centred view moves to x = (600 -
    // 100) / 2 = 250 and y = (500 - 50) / 2 = 225.
    window->setContentSize(QSize(600, 500));
    drainEvents();
    EXPECT_EQ(filled->geometry(), QRect(10, 20, 600 - 40, 500 - 60));
    EXPECT_EQ(centred->geometry(), QRect(250, 225, 100, 50));
}

TEST_F(AnchorsTest, SiblingsAndNaturalSize) {
    auto* label = new Label(QStringLiteral("Hello"));
    label->setParent(content());
    auto* box = addView();
    // The box is declared before the label is placed: passes settle it anyway.
    Anchors(box).top(topOf(label), -14).bottom(bottomOf(label), 14)
        .leading(leadingOf(label), -14).trailing(trailingOf(label), 14);
    Anchors(label).center(content());
    const QRect text = label->geometry();
    EXPECT_EQ(text.size(), label->sizeHint());
    EXPECT_EQ(box->geometry(), text.adjusted(-14, -14, 14, 14));

    // The new text changes the size hint, and the box hangs on the label's edges, so both must
    // move. No events are drained before the checks.
    label->setText(QStringLiteral("A much longer text than before"));
    EXPECT_EQ(label->geometry().size(), label->sizeHint());
    EXPECT_EQ(box->geometry(), label->geometry().adjusted(-14, -14, 14, 14));
}

TEST_F(AnchorsTest, ConstraintsMadeBeforeTheViewIsAddedApplyOnceItIs) {
    auto* view = new View;
    Anchors(view).leading(nullptr, 5).top(nullptr, 6).size(10, 10);
    view->setParent(content());
    EXPECT_EQ(view->geometry(), QRect(5, 6, 10, 10));
}

TEST_F(AnchorsTest, ConstantAnimatesOverAQuarterSecond) {
    View* panel = addView();
    Anchors anchors(panel);
    anchors.leading().top().bottom();
    ConstraintRef width = anchors.widthC(189);
    EXPECT_EQ(panel->width(), 189);
    // Halfway through, an ease symmetric about its middle gives (189 + 77) / 2 = 133. The second
    // advance brings the total to 0.275 s, past the 0.25 s duration, so the value must then be
    // exactly 77.
    width->animateConstant(77, 0.25, TimingFunction::EaseInEaseOut);
    Scheduler::shared().advance(0.125);
    EXPECT_NEAR(panel->width(), 133, 10);  // eased, on 60 Hz frames
    Scheduler::shared().advance(0.15);
    EXPECT_EQ(panel->width(), 77);
    EXPECT_EQ(width->constant(), 77);

    width->setConstant(189);  // a later change replaces, the edge stays pinned
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 189, 300));
}

// An animation ends with its constraint or its view: no frame touches either afterwards and the
// completion never runs.
TEST_F(AnchorsTest, AnimationStopsWhenTheConstraintOrTheViewGoesAway) {
    int completions = 0;
    View* panel = addView();
    Anchors(panel).leading().top().bottom().widthC(189)->animateConstant(77, 0.25, TimingFunction::Linear,
                                                                           [&] { ++completions; });
    Scheduler::shared().advance(0.1);
    Anchors(panel).removeAll();  // nobody else holds the constraint
    Scheduler::shared().advance(0.5);
    EXPECT_EQ(completions, 0);

    View* other = addView();
    ConstraintRef width = Anchors(other).widthC(189);
    width->animateConstant(77, 0.25, TimingFunction::Linear, [&] { ++completions; });
    // Here the test still holds a reference to the constraint while its view is gone, the reverse
    // of the first half.
    delete other;
    Scheduler::shared().advance(0.5);
    EXPECT_EQ(completions, 0);
    width->setConstant(10);  // a constraint outliving its view stays harmless
}

TEST_F(AnchorsTest, RelativeWidthAndTrailingToSibling) {
    View* left = addView();
    // The last two arguments are offset and multiplier: 400 * 0.25 + 0 = 100. The right view then
    // starts at 100 + 10 = 110 and, pinned to the trailing edge, is 290 wide. Its height is 300 -
    // 20 = 280.
    Anchors(left).leading().top().bottom().width(widthOf(nullptr), 0, 0.25);
    View* right = addView();
    Anchors(right).leading(trailingOf(left), 10).trailing().top(nullptr, 10).height(heightOf(left), -20);
    EXPECT_EQ(left->geometry(), QRect(0, 0, 100, 300));
    EXPECT_EQ(right->geometry(), QRect(110, 10, 290, 280));
}

TEST_F(AnchorsTest, MaxWidthCapsTheNaturalSize) {
    auto* label = new Label(QStringLiteral("A label far too long for the room it is given"));
    label->setParent(content());
    Anchors(label).leading(nullptr, 10).top().maxWidth(100);
    EXPECT_EQ(label->geometry().width(), 100);
    EXPECT_EQ(label->geometry().left(), 10);
}
