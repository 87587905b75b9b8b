#include "support/KitWindow.h"

#include "Image.h"
#include "LottieView.h"

#include <QGuiApplication>

namespace {
class LottieViewTest : public KitWindowTest {};
}  // namespace

TEST_F(LottieViewTest, PlaysLoopsOnceAndHoldsWhileInactive) {
    auto* view = new LottieView(content());
    view->resize(60, 60);
    view->show();
    ASSERT_TRUE(view->setAnimationNamed(QStringLiteral("loading_ring")));
    EXPECT_EQ(view->totalFrames(), 30);
    EXPECT_DOUBLE_EQ(view->frameRate(), 30);

    view->play();
    Scheduler::shared().advance(0.5);
    EXPECT_NEAR(view->currentFrame(), 15, 1.1);
    Scheduler::shared().advance(1.0);
    EXPECT_TRUE(view->isAnimationPlaying()) << "loops";
    EXPECT_LT(view->currentFrame(), 30);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    const double held = view->currentFrame();
    Scheduler::shared().advance(0.5);
    EXPECT_TRUE(view->isSuspended());
    EXPECT_EQ(view->currentFrame(), held);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    Scheduler::shared().advance(0.2);
    EXPECT_NE(view->currentFrame(), held);

    int finished = 0;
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
    view->play();
    EXPECT_FALSE(view->isAnimationPlaying());
}
