/*
 * Plays animations on the shared scheduler's simulated clock and checks which frame is current,
 * when playback is suspended, and how often frames are rendered and painted. Playing and suspended
 * are separate states: a view that can't be seen, or whose application is inactive, keeps playing
 * but holds its frame until it can go on. Most expected values come from time multiplied by frame
 * rate and speed. Where paints are counted, events are drained after each advance, since Qt merges
 * pending updates into one paint.
 */
#include "support/KitWindow.h"

#include "Image.h"
#include "LottieView.h"

#include <QGuiApplication>

class LottieViewTest : public KitWindowTest {};

TEST_F(LottieViewTest, PlaysLoopsOnceAndHoldsWhileInactive) {
    auto* view = new LottieView(content());
    view->resize(60, 60);
    view->show();
    ASSERT_TRUE(view->setAnimationNamed(QStringLiteral("loading_ring")));
    EXPECT_EQ(view->totalFrames(), 30);
    EXPECT_DOUBLE_EQ(view->frameRate(), 30);

    view->play();
    // At 30 frames a second, 0.5 s reaches frame 15. The next full second makes 45 frames in
    // total, which wraps past the end at 30, so the view must still be playing with a current
    // frame below 30.
    Scheduler::shared().advance(0.5);
    EXPECT_NEAR(view->currentFrame(), 15, 1.1);
    Scheduler::shared().advance(1.0);
    EXPECT_TRUE(view->isAnimationPlaying()) << "loops";
    EXPECT_LT(view->currentFrame(), 30);

    // The signal is emitted by hand, so the application's real state doesn't matter. The held
    // frame is read after it, since the hold starts there.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    const double held = view->currentFrame();
    Scheduler::shared().advance(0.5);
    EXPECT_TRUE(view->isSuspended());
    EXPECT_EQ(view->currentFrame(), held);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    Scheduler::shared().advance(0.2);
    EXPECT_NE(view->currentFrame(), held);

    int finished = 0;
    // Playback is stopped before the mode, speed and completion change, so the next play() starts
    // under the new settings.
    view->stop();
    view->loopMode = LottieView::LoopMode::playOnce;
    view->animationSpeed = 2.0;
    view->completion = [&] { ++finished; };
    view->play();
    Scheduler::shared().advance(0.6);
    EXPECT_EQ(finished, 1) << "30 frames at twice the speed take 0.5 s";
    EXPECT_FALSE(view->isAnimationPlaying());
    EXPECT_FALSE(view->grab().toImage().isNull());
}

TEST_F(LottieViewTest, MissingAnimationIsRecorded) {
    auto* view = new LottieView(content());
    EXPECT_FALSE(view->setAnimationNamed(QStringLiteral("no_such_animation")));
    EXPECT_TRUE(Animations::missingNames().contains(QStringLiteral("no_such_animation")));
    // With no animation loaded, play() must leave the view not playing.
    view->play();
    EXPECT_FALSE(view->isAnimationPlaying());
}

TEST_F(LottieViewTest, MovesOnOnlyWhileItCanBeSeen) {
    auto* holder = new View(content());
    holder->setGeometry(0, 0, 100, 100);
    auto* view = new LottieView(holder);
    view->resize(60, 60);
    ASSERT_TRUE(view->setAnimationNamed(QStringLiteral("loading_ring")));
    view->play();
    Scheduler::shared().advance(0.5);
    EXPECT_TRUE(view->isSuspended()) << "not yet shown";
    EXPECT_EQ(view->currentFrame(), 0);
    // Showing the holder also shows the child, which was never hidden explicitly. Playback was
    // requested earlier, so no second play() is needed.
    holder->show();

    // Each back undoes its leave, so the next case starts with a visible, moving view.
    struct Case { const char* name; std::function<void()> leave, back; };
    const Case cases[] = {
        {"view hidden", [&] { view->hide(); }, [&] { view->show(); }},
        {"ancestor hidden", [&] { holder->hide(); }, [&] { holder->show(); }},
        {"window closed", [&] { window->close(); }, [&] { window->show(); }},
        {"window minimised", [&] { window->showMinimized(); }, [&] { window->showNormal(); }},
    };
    for (const Case& c : cases) {
        Scheduler::shared().advance(0.2);
        const double moving = view->currentFrame();
        Scheduler::shared().advance(0.1);
        EXPECT_NE(view->currentFrame(), moving) << c.name;
        c.leave();
        drainEvents();
        // Read after the events are drained, so that the window or visibility change has reached
        // the view before its frame is taken as held.
        const double held = view->currentFrame();
        Scheduler::shared().advance(0.5);
        EXPECT_TRUE(view->isSuspended() && view->isAnimationPlaying()) << c.name;
        EXPECT_EQ(view->currentFrame(), held) << c.name;
        c.back();
        drainEvents();
        EXPECT_FALSE(view->isSuspended()) << c.name;
        // 0.1 s is 3 frames. Each case plays for 0.4 s, or 12 frames, so the holds fall near
        // frames 9, 21, 3 and 15, and none of the resumes crosses the loop end at 30. Other
        // durations could make held + 3 wrap and fail.
        Scheduler::shared().advance(0.1);
        EXPECT_NEAR(view->currentFrame(), held + 3, 1.1) << c.name << ": resumes where it was held";
    }
}

TEST_F(LottieViewTest, RendersAndRepaintsEachFrameOnce) {
    auto* view = new LottieView(content());
    view->resize(471, 75);
    view->show();
    ASSERT_TRUE(view->setAnimationNamed(QStringLiteral("main_blindBox_title")));
    view->animationSpeed = 0.5;  // a new frame every second tick
    drainEvents();
    view->repaint();
    view->grab();
    EXPECT_EQ(view->renderCount(), 1) << "a frame on screen is not rendered again";

    // Counting starts after the first frame has been painted, so the first half step must leave
    // the count at 0.
    Paints paints(view);
    view->play();
    const double tick = 1.0 / view->frameRate();
    // At half speed a tick moves half a frame: the first tick of a step stays within the current
    // frame and the second reaches the next. Four steps add four renders to the initial one,
    // giving the 5 expected below.
    for (int step = 1; step <= 4; ++step) {
        Scheduler::shared().advance(tick);
        drainEvents();
        EXPECT_EQ(paints.count, step - 1) << "a tick within the same frame repaints nothing";
        Scheduler::shared().advance(tick);
        drainEvents();
        EXPECT_EQ(paints.count, step) << "step " << step;
        EXPECT_EQ(view->renderCount(), 1 + step);
    }
    view->grab();
    EXPECT_EQ(view->renderCount(), 5);
}

// A view under the part of a looping title where no frame draws is never painted again, and the
// second loop shows kept frames without rendering any.
TEST_F(LottieViewTest, LoopRepaintsOnlyWhereItsFramesDrawAndRendersEachFrameOnce) {
    window->setContentSize(QSize(500, 200));
    auto* below = new View(content());
    // Rows 69 to 74 are the last six of the 75 high title. This view is created first and so lies
    // beneath it; an update of the title's whole rectangle would repaint it too.
    below->setGeometry(0, 69, 471, 6);  // the title's frames leave their bottom rows empty
    below->show();
    auto* view = new LottieView(content());
    view->setGeometry(0, 0, 471, 75);
    view->show();
    ASSERT_TRUE(view->setAnimationNamed(QStringLiteral("main_blindBox_title")));
    drainEvents();
    Paints belowPaints(below), titlePaints(view);
    view->play();
    const double tick = 1.0 / view->frameRate();
    const auto playLoop = [&] {
        for (int i = 0; i < view->totalFrames(); ++i) {
            Scheduler::shared().advance(tick);
            drainEvents();
        }
    };
    playLoop();
    EXPECT_GE(titlePaints.count, view->totalFrames() - 1);
    EXPECT_EQ(belowPaints.count, 0);
    // Taken after one full loop, when every frame has had its turn, so any rise during the second
    // loop means a frame was rendered again.
    const int rendered = view->renderCount();
    EXPECT_LE(rendered, view->totalFrames());
    playLoop();
    EXPECT_EQ(view->renderCount(), rendered) << "the second loop renders nothing";
    EXPECT_EQ(belowPaints.count, 0);
}

// Once a looping animation has played through it moves on at its idle rate, through the loop
// in the same time.
TEST_F(LottieViewTest, LoopSlowsToItsIdleRateOncePlayedThrough) {
    auto* view = new LottieView(content());
    view->resize(60, 60);
    view->show();
    ASSERT_TRUE(view->setAnimationNamed(QStringLiteral("loading_ring")));
    view->idleFrameRate = 10;
    Paints paints(view);
    view->play();
    const auto paintsOver = [&](double seconds) {
        const int before = paints.count;
        // One step per frame of the 30 a second animation. Rounding keeps a product just below a
        // whole number from losing a step.
        for (int i = 0; i < std::lround(seconds * 30); ++i) {
            Scheduler::shared().advance(1.0 / 30);
            drainEvents();
        }
        return paints.count - before;
    };
    EXPECT_NEAR(paintsOver(1.0), 30, 1) << "the first loop at the animation's own rate";
    // The clock still ticks 30 times, but only about every third tick may paint, each moving about
    // three frames on. After two seconds, 60 frames, the view is back near frame 0.
    EXPECT_NEAR(paintsOver(1.0), 10, 1);
    EXPECT_NEAR(view->currentFrame(), 0, 1.1) << "a loop still takes a second";
    // Stopping and playing again clears the played-through state: half a second gives 15 paints,
    // where the idle rate would give 5.
    view->stop();
    view->play();
    EXPECT_NEAR(paintsOver(0.5), 15, 1) << "a new play starts at the animation's own rate";
}
