/*
 * Drives a modal dialog through showing, fading, stacking and every way of leaving: backdrop
 * click, close button, direct dismissal and replacement of the window's content. The helpers show
 * a small sample dialog and send clicks to whatever widget lies at a point. A counter owned by
 * each test records closure runs, while the shared scheduler is advanced by hand so fades need no
 * real waiting.
 */
#include "support/KitWindow.h"

#include "BaseContentAlertView.h"
#include "Anchors.h"

#include <QPointer>

namespace {
class Sample : public BaseContentAlertView {
public:
    Button* close = nullptr;
protected:
    void setupContent() override {
        Anchors(contentView()).center().size(200, 100);
        close = new Button(QStringLiteral("x"));
        contentView()->addSubview(close);
        // Without another anchor given, the button sits 5 in from the panel's top and trailing
        // edges.
        Anchors(close).top(nullptr, 5).trailing(nullptr, -5).size(20, 20);
        close->onTap(disposeBag(), [this] { dismiss(); });
    }
};

}  // namespace

class DialogTest : public KitWindowTest {
protected:
    // The closure keeps the raw pointer, so the caller's counter must outlive the dialog.
    Sample* showSample(bool dismissable, int* closures) {
        auto* dialog = make<Sample>();
        dialog->isDisMiss = dismissable;
        dialog->clickTouchMissClosure = [closures] { ++*closures; };
        dialog->show();
        return dialog;
    }
    void clickContent(QPoint at) {
        QWidget* target = hit(at);
        // A failed assertion leaves only this helper. The calling test carries on, and its own
        // expectations then fail.
        ASSERT_TRUE(target);
        // The point is given in content coordinates and has to be mapped into the widget that was
        // hit.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(content(), at));
    }
};

TEST_F(DialogTest, BackdropClickDismissesOnlyWhenAllowed) {
    int closures = 0;
    QPointer<Sample> kept = showSample(false, &closures);
    EXPECT_EQ(kept->geometry(), content()->rect());
    clickContent(QPoint(5, 5));
    EXPECT_TRUE(kept && kept->isShown());
    EXPECT_EQ(closures, 0);
    kept->dismiss();

    // The direct dismissal above also runs the closure, so the count is cleared before the second
    // case.
    closures = 0;
    QPointer<Sample> leaving = showSample(true, &closures);
    clickContent(QPoint(5, 5));
    EXPECT_EQ(closures, 1);
    EXPECT_FALSE(leaving->isShown()) << "removed at once, no visible fade";
    // Deletion is deferred: the dialog could still be asked isShown() above. Deferred deletes are
    // posted events, sent here explicitly because no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving) << "nobody kept it";
}

TEST_F(DialogTest, PanelSwallowsClicksAndCloseButtonRunsClosureOnce) {
    int closures = 0;
    Sample* dialog = showSample(true, &closures);
    clickContent(QPoint(200, 150));  // the middle of the panel
    EXPECT_TRUE(dialog->isShown());
    EXPECT_EQ(closures, 0);
    // Keeping the dialog lets the test use it after dismissal, and makes the test responsible for
    // deleting it.
    dialog->setKeepsAfterDismiss(true);
    QTest::mouseClick(dialog->close, Qt::LeftButton);
    EXPECT_EQ(closures, 1);
    dialog->dismiss();
    EXPECT_EQ(closures, 1) << "a dismissal closure runs once";
    delete dialog;
}

TEST_F(DialogTest, PanelFadesInAndReshowingFadesAgain) {
    int closures = 0;
    Sample* dialog = showSample(false, &closures);
    dialog->setKeepsAfterDismiss(true);
    EXPECT_EQ(dialog->contentView()->alphaValue(), 0);
    // The backdrop has its full dimming from the start; only the panel fades in.
    EXPECT_NEAR(dialog->layerBackgroundColor().alphaF(), 0.3, 1e-3);
    // 0.125 s lands in the middle of the fade, hence the wide bounds. The next step brings the
    // total to 0.325 s, past its end.
    Scheduler::shared().advance(0.125);
    EXPECT_GT(dialog->contentView()->alphaValue(), 0.3);
    EXPECT_LT(dialog->contentView()->alphaValue(), 0.7);
    Scheduler::shared().advance(0.2);
    EXPECT_EQ(dialog->contentView()->alphaValue(), 1);
    dialog->dismiss();
    EXPECT_EQ(dialog->contentView()->alphaValue(), 0);
    dialog->show();
    EXPECT_TRUE(dialog->isShown());
    Scheduler::shared().advance(0.3);
    dialog->dismiss();
    EXPECT_EQ(closures, 2) << "once per showing";
    delete dialog;
}

TEST_F(DialogTest, DialogsStackInShowingOrder) {
    int closures = 0;
    Sample* lower = showSample(false, &closures);
    Sample* upper = showSample(false, &closures);
    // Outside the panel the hit widget is a direct child of the dialog, so its parent tells which
    // dialog is on top.
    EXPECT_EQ(hit(QPoint(5, 5))->parentWidget(), upper);
    upper->dismiss();
    EXPECT_EQ(hit(QPoint(5, 5))->parentWidget(), lower);
    EXPECT_TRUE(lower->isShown());
    lower->dismiss();
}

TEST(DialogNoWindowTest, ShowWithoutAWindowDoesNothing) {
    auto* dialog = make<BaseContentAlertView>();
    dialog->show();
    EXPECT_FALSE(dialog->isShown());
    delete dialog;
}

// A dialog that goes away with the window's content (a route change, a logout) stops what it
// started and runs no closure, now or later.
TEST_F(DialogTest, RemovedWithTheContentItStopsAndRunsNoClosure) {
    class Recording : public Sample {
    public:
        int* stops = nullptr;
    protected:
        void stopActivity() override { ++*stops; }
    };
    int closures = 0, stops = 0;
    QPointer<Recording> dialog = make<Recording>();
    dialog->stops = &stops;
    dialog->clickTouchMissClosure = [&closures] { ++closures; };
    dialog->show();
    // Replacing the content deletes the dialog at once: the pointer is already null with no
    // deferred deletes sent in between.
    window->setContentViewController(new ViewController);
    EXPECT_FALSE(dialog) << "deleted with the content";
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(closures, 0);

    // A dialog dismissed before the content goes runs its closure once and is not stopped again.
    QPointer<Recording> dismissed = make<Recording>();
    dismissed->stops = &stops;
    dismissed->clickTouchMissClosure = [&closures] { ++closures; };
    dismissed->setKeepsAfterDismiss(true);
    dismissed->show();
    dismissed->dismiss();
    window->setContentViewController(new ViewController);
    EXPECT_EQ(closures, 1);
    // The counter is shared by both dialogs. The 1 comes from the first, so the second added
    // nothing, either on dismissal or when the content changed.
    EXPECT_EQ(stops, 1);
    delete dismissed.data();
}
