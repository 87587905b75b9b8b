// The download dialog: its texts, its ring, its header animation, and how it closes.
#include "Image.h"
#include "LibraryFixture.h"
#include "MainDownAlertView.h"

#include <limits>

// Each test opens its own dialog through showDialog and drives it by reporting progress or the end
// of the download. The scheduler's clock is moved by hand, so delays and frame changes are checked
// without real waiting.
class MainDownAlertViewTest : public LibraryFixture {
protected:
    // The closure is set before show(), so no dismissal can slip past the counter. Callers keep
    // the result in a QPointer, because the dialog is deleted after it closes and the pointer then
    // turns null.
    MainDownAlertView* showDialog() {
        auto* dialog = make<MainDownAlertView>();
        dialog->clickTouchMissClosure = [this] { ++dismissals; };
        dialog->show();
        return dialog;
    }
    int dismissals = 0;
};

TEST_F(MainDownAlertViewTest, ProgressTextAndRing) {
    QPointer<MainDownAlertView> dialog = showDialog();
    EXPECT_EQ(dialog->contentView()->size(), QSize(198, 198));
    // The ring is centred across the dialog: 43 + 112 + 43 = 198. The header picture sits inside
    // it, its centre half a pixel from the ring's.
    EXPECT_EQ(dialog->circleProgressView()->geometry(), QRect(43, 25, 112, 112));
    EXPECT_EQ(dialog->headerImageView()->geometry(), QRect(63, 45, 73, 73));
    // Nothing before the first report.
    EXPECT_EQ(dialog->progressTextField()->text(), "");
    EXPECT_EQ(dialog->circleProgressView()->progressLayer().strokeEnd(), 0);

    // The text cuts the percentage down instead of rounding, so 0.996 still reads 99% and 100%
    // appears only at the full value, while the ring keeps the exact fraction. Values outside 0 to
    // 1 are clamped for both: 1.7 gives 100% and a full ring. NaN compares false with every
    // number, so it needs a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fraction;
        const char* text;
        double ring;
    } cases[] = {
        {0.004, "Download resources 0%", 0.004}, {0.45, "Download resources 45%", 0.45},
        {0.996, "Download resources 99%", 0.996}, {0.999, "Download resources 99%", 0.999},
        {1.0, "Download resources 100%", 1.0},   {1.7, "Download resources 100%", 1.0},
        {-0.2, "Download resources 0%", 0.0},    {nan, "Download resources 0%", 0.0},
        {inf, "Download resources 100%", 1.0},   {-inf, "Download resources 0%", 0.0},
    };
    // One dialog takes all the cases in turn, so progress must also be able to fall, as from 1.7
    // to -0.2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dialog->downloadProgressed(c.fraction);
        EXPECT_EQ(dialog->progressTextField()->text(), c.text);
        EXPECT_DOUBLE_EQ(dialog->circleProgressView()->progress, c.ring);
        EXPECT_DOUBLE_EQ(dialog->circleProgressView()->progressLayer().strokeEnd(), c.ring);
    }
    // The number and its "%" stand out in the accent colour.
    dialog->downloadProgressed(0.45);
    const AttributedString& text = dialog->progressTextField()->attributedText();
    EXPECT_EQ(text.string(), "Download resources 45%");
    // The number starts at index 19, right after "Download resources "; index 0 stands for the
    // plain part of the text.
    EXPECT_EQ(text.attributesAt(text.string().indexOf("45%")).foregroundColor, QColor("#4D58FE"));
    EXPECT_EQ(text.attributesAt(0).foregroundColor, QColor("#94919E"));
    Scheduler::shared().advance(1);
    screenshot("download-dialog");
}

TEST_F(MainDownAlertViewTest, HeaderCyclesSixFrames) {
    QPointer<MainDownAlertView> dialog = showDialog();
    // The first name is taken before any tick, so seven ticks give eight names: frames 0 to 5,
    // then 0 and 1 again, which proves the wrap.
    QStringList frames{dialog->headerImageView()->imageName()};
    for (int tick = 0; tick < 7; ++tick) {
        Scheduler::shared().advance(MainDownAlertView::frameSeconds);
        frames << dialog->headerImageView()->imageName();
    }
    EXPECT_EQ(frames, QStringList({"speaker_guide_icon0", "speaker_guide_icon1", "speaker_guide_icon2",
                                   "speaker_guide_icon3", "speaker_guide_icon4", "speaker_guide_icon5",
                                   "speaker_guide_icon0", "speaker_guide_icon1"}));
    // Matching names do not prove that the pictures can be found, so each one is looked up too.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Image::exists(QString("speaker_guide_icon%1").arg(i))) << i;
}

TEST_F(MainDownAlertViewTest, ClosesOnlyHalfASecondAfterTheDownloadEndsAndOnce) {
    QPointer<MainDownAlertView> dialog = showDialog();
    // No close control: a click on the backdrop does nothing.
    QTest::mouseClick(dialog->missBtn(), Qt::LeftButton, {}, QPoint(5, 5));
    Scheduler::shared().advance(10);
    drainEvents();
    ASSERT_TRUE(dialog && dialog->isShown());
    EXPECT_EQ(dismissals, 0);

    // The end is reported twice (the flag does not matter): one dismissal, 0.5 s after the first.
    dialog->downloadEnded();
    // Counted from the first report, the checks fall at 0.49 s and 0.51 s. A second report that
    // restarted the delay would move the dismissal to 0.8 s and fail the later check; one that
    // added a dismissal would be caught after the further second.
    Scheduler::shared().advance(0.3);
    dialog->downloadEnded();
    Scheduler::shared().advance(0.19);
    EXPECT_EQ(dismissals, 0);
    Scheduler::shared().advance(0.02);
    EXPECT_EQ(dismissals, 1);
    Scheduler::shared().advance(1);
    // Qt deletes an object passed to deleteLater only when its DeferredDelete event is delivered,
    // so that event is flushed here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(dialog);  // released
}
