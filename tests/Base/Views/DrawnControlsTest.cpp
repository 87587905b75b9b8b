/*
 * Tests controls that paint themselves, partly by sampling pixels from grabbed images and partly
 * by reading the state their animations leave behind. Pointer entry and exit are sent as synthetic
 * events, and time moves only when the shared scheduler is advanced, so each delay can be checked
 * just before and just after it ends.
 */
#include "support/KitWindow.h"

#include "CheckmarkView.h"
#include "Control.h"
#include "GradientCircleProgressView.h"
#include "MainTrackImageView.h"
#include "MenuScroller.h"
#include "VerticallyCenteredTextFieldCell.h"

#include <QEnterEvent>

class DrawnControlsTest : public KitWindowTest {
protected:
    // Pixel checks need a known backdrop, so this view fills the content with white. It belongs to
    // the content.
    View* whiteBackground() {
        auto* white = new View(content());
        white->setLayerBackgroundColor(Qt::white);
        white->setGeometry(content()->rect());
        white->show();
        return white;
    }
    static void enter(QWidget* w) {
        // sendEvent delivers synchronously and does not take ownership, so an event on the stack
        // is enough.
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(w, &event);
    }
    static void leave(QWidget* w) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(w, &event);
    }
};

namespace {

// Loose bounds accept the shades of a gradient and softened edges, while white and light grey fail
// on red.
bool isBlue(const QColor& c) { return c.blue() > 200 && c.red() < 140 && c.green() < 150; }
}  // namespace

TEST_F(DrawnControlsTest, ProgressRingDrawsFromTheTopClockwise) {
    auto* ring = make<GradientCircleProgressView>();
    ring->setParent(whiteBackground());
    ring->setGeometry(0, 0, 100, 100);
    ring->show();
    // Points on the ring: top, 45° right of the top, right, bottom-right, bottom, left, top-left.
    const QPoint top(50, 4), upperRight(83, 17), right(96, 50), lowerRight(83, 83), bottom(50, 96),
        left(4, 50), upperLeft(17, 17);
    struct Case { double end; std::vector<QPoint> blue, notBlue; };
    const Case cases[] = {
        {0, {}, {top, upperRight, right, bottom, left}},
        {0.25, {upperRight, QPoint(88, 26)}, {lowerRight, bottom, left, upperLeft}},
        {1, {top, upperRight, right, lowerRight, bottom, left, upperLeft}, {}},
    };
    for (const Case& c : cases) {
        ring->progress = c.end;
        ring->progressLayer().setStrokeEnd(c.end);
        const QImage image = ring->grab().toImage();
        for (QPoint p : c.blue)
            EXPECT_TRUE(isBlue(image.pixelColor(p))) << c.end << " at " << p.x() << "," << p.y();
        for (QPoint p : c.notBlue)
            EXPECT_FALSE(isBlue(image.pixelColor(p))) << c.end << " at " << p.x() << "," << p.y();
    }
    // The faint track shows at 0: light grey, not white.
    ring->progressLayer().setStrokeEnd(0);
    // Grabbing the content paints the ring over the white view, so a faint track comes out as
    // light grey.
    const QColor track = content()->grab().toImage().pixelColor(50, 4);
    EXPECT_LT(track.red(), 250);
    EXPECT_GT(track.red(), 200);
}

TEST_F(DrawnControlsTest, CheckmarkPointsAndDrawIn) {
    auto config = std::make_shared<MenuConfiguration>();
    auto* check = new CheckmarkView(config, content());
    check->resize(32, 32);
    const auto points = check->tickPoints();
    // The points scale with the size: on 32 the first is 0.27 × 32 = 8.64 across and 0.49 × 32 =
    // 15.68 down.
    EXPECT_NEAR(points[0].x(), 8.64, 1e-9);
    EXPECT_NEAR(points[0].y(), 15.68, 1e-9);
    EXPECT_NEAR(points[1].x(), 14.08, 1e-9);
    EXPECT_NEAR(points[1].y(), 21.088, 1e-9);
    EXPECT_NEAR(points[2].x(), 23.296, 1e-9);
    EXPECT_NEAR(points[2].y(), 11.712, 1e-9);

    EXPECT_EQ(check->strokeEnd(), 0);
    int done = 0;
    check->showCheckmark([&] { ++done; }, 0.3);
    Scheduler::shared().advance(0.15);
    EXPECT_GT(check->strokeEnd(), 0);
    EXPECT_LT(check->strokeEnd(), 1);
    EXPECT_EQ(done, 0);
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(check->strokeEnd(), 1);
    EXPECT_EQ(done, 1);
    // With a duration of 0 the callback runs inside the call, with no time advanced.
    check->showCheckmark([&] { ++done; }, 0);
    EXPECT_EQ(done, 2);
}

TEST_F(DrawnControlsTest, ControlHoversAndFiresItsActionAfterRelease) {
    auto config = std::make_shared<MenuSpeakerConfig>();
    auto* control = new Control(config, content());
    control->setGeometry(0, 0, 100, 30);
    control->show();
    QList<bool> hovers;
    int actions = 0;
    control->hover = [&](bool on) { hovers.append(on); };

    enter(control);
    // The hover fill fades in, so it is compared only after the fade has had time to finish.
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(control->hoverFill(), config->hoverColor());
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(hovers, (QList<bool>{true})) << "no action: a click does nothing";

    control->action = [&] { ++actions; };
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(hovers, (QList<bool>{true, false})) << "hover false at once";
    EXPECT_EQ(control->hoverFill().alpha(), 0);
    // The action waits about 0.15 s after the click: not yet run at 0.14, run by 0.16.
    Scheduler::shared().advance(0.14);
    EXPECT_EQ(actions, 0);
    Scheduler::shared().advance(0.02);
    EXPECT_EQ(actions, 1);

    control->setEnabled(false);
    hovers.clear();
    enter(control);
    leave(control);
    QTest::mouseClick(control, Qt::LeftButton);
    // Longer than the action delay, so an action wrongly scheduled by the disabled control would
    // show up.
    Scheduler::shared().advance(0.3);
    EXPECT_TRUE(hovers.isEmpty());
    EXPECT_EQ(actions, 1);
}

TEST_F(DrawnControlsTest, TrackImageViewSwapsImagesAndRunsCallbacks) {
    auto* view = make<MainTrackImageView>();
    view->setParent(content());
    view->setGeometry(0, 0, 20, 40);
    int entered = 0, left = 0;
    view->clickSelectClosure = [&] { ++entered; };
    view->clickMoveClosure = [&] { ++left; };
    enter(view);
    leave(view);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
    // With no images set the callbacks still run and the image view simply stays empty.
    EXPECT_TRUE(view->iconImageView()->image().isNull());
    EXPECT_EQ(view->iconImageView()->geometry(), view->rect());

    // The pixels are left unfilled because only the image names are compared.
    view->stateImage = Image::fromImage(QImage(2, 2, QImage::Format_ARGB32), QStringLiteral("closed"));
    view->selectImage = Image::fromImage(QImage(2, 2, QImage::Format_ARGB32), QStringLiteral("open"));
    enter(view);
    EXPECT_EQ(view->iconImageView()->imageName(), QStringLiteral("open"));
    leave(view);
    EXPECT_EQ(view->iconImageView()->imageName(), QStringLiteral("closed"));
}

TEST_F(DrawnControlsTest, CenteredCellStartsThirteenInAndCentresVertically) {
    auto* white = whiteBackground();
    for (int h : {20, 60}) {
        auto* cell = new VerticallyCenteredTextFieldCell(QStringLiteral("Item"), white);
        cell->setTextColor(Qt::black);
        cell->setGeometry(0, 0, 200, h);
        cell->show();
        const QImage image = white->grab(QRect(0, 0, 200, h)).toImage();
        // Starting values are the opposite extremes. If nothing were drawn, firstColumn would stay
        // 200 and fail the upper bound below.
        int firstColumn = 200, topRow = h, bottomRow = 0;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < h; ++y)
                if (image.pixelColor(x, y).red() < 128) {
                    firstColumn = std::min(firstColumn, x);
                    topRow = std::min(topRow, y);
                    bottomRow = std::max(bottomRow, y);
                }
        EXPECT_GE(firstColumn, 13);
        // A few columns of slack allow for the space a font leaves before its first letter.
        EXPECT_LE(firstColumn, 16);
        EXPECT_NEAR((topRow + bottomRow) / 2.0, h / 2.0, 3) << h;
        // The next, taller cell covers the same area, so this one must go or its text would be
        // measured too.
        delete cell;
    }
}

TEST_F(DrawnControlsTest, MenuScrollerBrightensOnScrollAndDimsASecondLater) {
    auto* scroller = new MenuScroller(content());
    scroller->setRange(0, 100);
    EXPECT_EQ(scroller->alpha(), 0);
    EXPECT_EQ(scroller->opacity(), 1);

    scroller->setValue(10);
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(scroller->alpha(), 1.0);
    Scheduler::shared().advance(0.7);
    // This comes 0.9 s after the first scroll. The next check is 1.8 s after that scroll but only
    // 0.9 s after this one, so the bar is still bright.
    scroller->setValue(20);  // a later scroll pushes the dimming back
    Scheduler::shared().advance(0.9);
    EXPECT_EQ(scroller->alpha(), 1.0);
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(scroller->alpha(), MenuScroller::dimmedAlpha);
    Scheduler::shared().advance(0.3);
    // alpha() takes its target at once, while opacity() follows through the fade and needs the
    // extra time to arrive.
    EXPECT_NEAR(scroller->opacity(), 0.3, 1e-9);

    const int fades = scroller->fadesStarted();
    scroller->fadeOut();
    scroller->fadeOut();
    EXPECT_EQ(scroller->fadesStarted(), fades) << "already dim: nothing to animate";
    scroller->setAlpha(true, 0.6, 0.1);
    scroller->setAlpha(true, 0.6, 0.1);
    // The second call asks for the value already being faded to, so it starts no further fade.
    EXPECT_EQ(scroller->fadesStarted(), fades + 1);

    scroller->setValue(30);
    enter(scroller);  // the pointer on it cancels the pending dimming
    Scheduler::shared().advance(1.5);
    EXPECT_EQ(scroller->alpha(), 1.0);
    leave(scroller);
    // Leaving dims at once, without the one-second wait that follows a scroll.
    EXPECT_EQ(scroller->alpha(), MenuScroller::dimmedAlpha);
}
