/*
 * Puts real View widgets into a test window and judges them mainly by reading pixels from a grab
 * of the window's content. Most tests start from panel(), a red child inside a view on a white
 * backdrop, so a cut corner shows white and a blended edge lies between the two colours. Fades and
 * turns are stepped through the shared Scheduler, so the tests move time forward themselves
 * instead of waiting. Other tests cover construction through make, visibility after addSubview,
 * and when a rounded view renders again.
 */
#include "support/KitWindow.h"

#include "View.h"

namespace {
// A virtual call made while View's constructor runs would not reach this override, so setups
// becomes 1 only if make calls setupUI after construction.
class Counting : public View {
public:
    int setups = 0;
    int argument = 0;
    explicit Counting(int value) : argument(value) {}
    void setupUI() override { ++setups; }
};

}  // namespace

class ViewTest : public KitWindowTest {
protected:
    // Returns the middle of three nested views. It covers 20 to 119 on both axes of content(), so
    // content pixel (70, 70) is its own (50, 50). The content owns the whole tree through its
    // parents.
    View* panel() {
        auto* white = new View;
        white->setLayerBackgroundColor(Qt::white);
        white->setGeometry(content()->rect());
        white->setParent(content());
        // Changing a widget's parent hides it in Qt, so show() has to come after setParent.
        white->show();
        auto* view = new View(white);
        view->setGeometry(20, 20, 100, 100);
        view->show();
        auto* child = new View(view);
        child->setLayerBackgroundColor(Qt::red);
        child->setGeometry(0, 0, 100, 100);
        child->show();
        return view;
    }
    // Some pixel on the top-left arc of the panel's rounded red square lies between red and white.
    static bool arcIsAntialiased(const QImage& image) {
        for (int x = 20; x < 40; ++x)
            for (int y = 20; y < 40; ++y) {
                const QColor c = image.pixelColor(x, y);
                // Pure red has green 0 and pure white 255; a pixel half covered has about 128. A
                // hard-edged arc would hold only the two extremes and find no match.
                if (c.red() == 255 && c.green() > 60 && c.green() < 195)
                    return true;
            }
        return false;
    }
};

TEST(MakeTest, ConstructsThenRunsSetupOnce) {
    auto* view = make<Counting>(7);
    EXPECT_EQ(view->setups, 1);
    EXPECT_EQ(view->argument, 7);
    delete view;
}

TEST_F(ViewTest, CornerRadiusClipsChildrenAndIsAbsolute) {
    View* view = panel();
    view->setCornerRadius(-20);
    EXPECT_EQ(view->cornerRadius(), 20);
    // Grabs the content rather than the view, so that the white backdrop shows through the cut
    // corner.
    const QImage image = content()->grab().toImage();
    // This is the view's (1, 1), about 26 pixels from the arc's centre at (20, 20), so outside a
    // radius of 20.
    EXPECT_TRUE(near(image.pixelColor(21, 21), Qt::white)) << "corner is cut";
    EXPECT_TRUE(near(image.pixelColor(70, 70), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(70, 21), Qt::red)) << "edges between corners stay";
    EXPECT_TRUE(arcIsAntialiased(image));
}

// A rounded view with nothing to clip rounds its own background and border as it paints, so a
// change (a level meter, many times a second) is not rendered offscreen first; a fade still is.
TEST_F(ViewTest, RoundedViewThatMasksNothingPaintsItsRoundingItself) {
    View* view = panel();
    // Removes the red child, leaving nothing to clip; the view takes over the red itself so the
    // same pixels can be checked.
    delete view->findChild<View*>();
    view->setLayerBackgroundColor(Qt::red);
    view->setCornerRadius(20);
    view->setMasksToBounds(false);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    QImage image = content()->grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(21, 21), Qt::white)) << "corner is cut";
    EXPECT_TRUE(near(image.pixelColor(70, 70), Qt::red));
    EXPECT_TRUE(arcIsAntialiased(image));
    view->setBorderColor(Qt::black);
    view->setBorderWidth(2);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
    image = content()->grab().toImage();
    // The view's own (0, 50), inside the 2 pixel border on its left edge.
    EXPECT_TRUE(near(image.pixelColor(20, 70), Qt::black)) << "border";
    EXPECT_TRUE(near(image.pixelColor(21, 21), Qt::white)) << "corner is cut";

    view->setAlphaValue(0.5);
    EXPECT_NE(view->graphicsEffect(), nullptr);
    image = content()->grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(21, 21), Qt::white)) << "corner is cut";
    // Half red over white gives green and blue 127.5, hence 0x80.
    EXPECT_TRUE(near(image.pixelColor(70, 70), QColor(0xFF, 0x80, 0x80), 4)) << image.pixelColor(70, 70).name().toStdString();
}

TEST_F(ViewTest, LayerColoursBorderAndOpacity) {
    View* view = panel();
    delete view->findChild<View*>();
    view->setLayerBackgroundColor(QColor(0x4D, 0x58, 0xFE));
    view->setBorderColor(Qt::black);
    view->setBorderWidth(2);
    QImage image = content()->grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(70, 70), QColor(0x4D, 0x58, 0xFE)));
    EXPECT_TRUE(near(image.pixelColor(20, 70), Qt::black));

    view->setAlphaValue(0.5);
    image = content()->grab().toImage();
    // Half of each channel plus half of white: 0x4D is 77, and (77 + 255) / 2 = 166, which is
    // 0xA6.
    EXPECT_TRUE(near(image.pixelColor(70, 70), QColor(0xA6, 0xAB, 0xFE), 4)) << image.pixelColor(70, 70).name().toStdString();
}

TEST_F(ViewTest, AlphaFadeFollowsTheVirtualClock) {
    View* view = panel();
    view->setAlphaValue(0);
    view->animateAlpha(1, 0.25, TimingFunction::EaseInEaseOut);
    // Half of the 0.25 s has passed, where a symmetric ease is at its midpoint.
    Scheduler::shared().advance(0.125);
    EXPECT_NEAR(view->alphaValue(), 0.5, 0.1);
    // The total of 0.325 s is past the end, so the fade must have settled on exactly 1.
    Scheduler::shared().advance(0.2);
    EXPECT_DOUBLE_EQ(view->alphaValue(), 1.0);
}

TEST_F(ViewTest, HalfTurnEndsAtPiAndBack) {
    View* view = panel();
    view->rotateHalfTurn(true);
    Scheduler::shared().advance(0.3);
    EXPECT_DOUBLE_EQ(view->layer().rotation(), M_PI);
    view->rotateHalfTurn(false);
    Scheduler::shared().advance(0.1);
    view->rotateHalfTurn(true);  // a newer turn replaces the running one
    Scheduler::shared().advance(0.3);
    EXPECT_DOUBLE_EQ(view->layer().rotation(), M_PI);
}

TEST_F(ViewTest, AddingKeepsAnExplicitHideAndShowsEveryOtherView) {
    auto* parent = new View;
    parent->setParent(content());
    // Shown before anything is added: Qt does not show a child added to an already visible parent,
    // so addSubview has to.
    parent->show();
    auto* other = new View;
    struct Case { const char* name; std::function<void(QWidget*)> before; bool visible; };
    const Case cases[] = {
        {"never shown or hidden", [](QWidget*) {}, true},
        {"hidden before adding", [](QWidget* v) { v->hide(); }, false},
        {"setHidden before adding", [](QWidget* v) { v->setHidden(true); }, false},
        {"hidden, then shown again", [](QWidget* v) { v->hide(); v->show(); }, true},
        {"a child of another view", [other](QWidget* v) { v->setParent(other); }, true},
        {"a hidden child of another view", [other](QWidget* v) { v->setParent(other); v->hide(); }, false},
        {"removed while shown", [other](QWidget* v) { other->addSubview(v); static_cast<View*>(v)->removeFromSuperview(); }, true},
        {"hidden, then removed", [other](QWidget* v) { other->addSubview(v); v->hide(); static_cast<View*>(v)->removeFromSuperview(); }, false},
    };
    for (const Case& c : cases) {
        auto* view = new View;
        c.before(view);
        parent->addSubview(view);
        EXPECT_EQ(view->parentWidget(), parent) << c.name;
        EXPECT_EQ(view->isVisible(), c.visible) << c.name;
        // isVisible also depends on the ancestors, while isHidden tells the view's own state, so
        // both are checked.
        EXPECT_EQ(view->isHidden(), !c.visible) << c.name;
        view->show();
        EXPECT_TRUE(view->isVisible()) << c.name << ": show() still shows it";
    }
    // It has no parent to delete it. Every view has moved to parent by now, so none goes with it.
    delete other;
}

// A rounded view is drawn through an effect; a neighbour that repaints over it (a looping
// animation) must not make it render itself and its children again, yet its own changes show.
TEST_F(ViewTest, RoundedViewRendersAgainOnlyWhenItChanges) {
    View* view = panel();
    view->setCornerRadius(20);
    auto* child = view->findChild<View*>();
    // A later sibling is stacked on top; it overlaps the panel from (60, 60), so its repaint
    // involves the rounded view below.
    auto* neighbour = new View(view->parentWidget());
    neighbour->setGeometry(60, 60, 100, 100);
    neighbour->show();
    // Gets the first rendering done before the counting starts.
    view->repaint();
    Paints childPaints(child);

    for (int i = 0; i < 3; ++i)
        neighbour->repaint();
    EXPECT_EQ(childPaints.count, 0);

    const auto shows = [&](const QColor& colour) {
        neighbour->repaint();
        return near(window->grab().toImage().pixelColor(content()->mapTo(window, QPoint(70, 70))), colour);
    };
    child->setLayerBackgroundColor(Qt::green);
    EXPECT_TRUE(shows(Qt::green)) << "a child's change is drawn";
    // The child now starts at content y 80, below the probe at 70, which uncovers the backdrop; at
    // 40 it starts at 60 and covers the probe again.
    child->move(0, 60);
    EXPECT_TRUE(shows(Qt::white)) << "a child's move is drawn";
    child->move(0, 40);
    EXPECT_TRUE(shows(Qt::green));
}
