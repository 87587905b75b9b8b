// The calibration result panel: waiting and result states, the values handed to the audio
// road, adjustments stored per user and voice, typed values, reset.
#include "AudioViewFixture.h"
#include "RightView.h"

// Checks how the result panel combines two sources: the suggestions from calibration and the
// adjustments stored under a key of user, voice and value name. A stored adjustment wins over the
// suggestion, and the resulting pair goes to the audio road, where the log records it as a
// "pitch:" line. Calling calibrate() only supplies results; the tests then change the voice or
// post a notification to make the panel read them. Slider, text field and reset button are the
// ways in for the user.
class RightViewTest : public AudioViewTest {
protected:
    void SetUp() override {
        AudioViewTest::SetUp();
        window->setContentSize(QSize(165, 560));
        panel = make<RightView>();
        panel->setParent(content());
        Anchors(panel).edges();
        panel->show();
    }
    // The last pair of values the audio road received.
    QString lastPitch() const {
        // The log grows until it is taken, so the last match is the pair now in force. An empty
        // string means no pair was handed over.
        const auto lines = log.lines.filter("pitch:");
        return lines.isEmpty() ? QString() : lines.last();
    }
    std::optional<double> stored(const QString& key) const { return UserDefaults::standard().doubleValue(key); }
    // Keys arrive one at a time, so the field's filter and limits act on each intermediate text,
    // as they would for a user, and not just on the finished one.
    void type(TextField* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    RightView* panel = nullptr;
};

TEST_F(RightViewTest, WaitsForCalibrationThenShowsResultsAndHandsThemOn) {
    EXPECT_TRUE(panel->checkingView()->isHidden());
    EXPECT_TRUE(panel->checkSucessView()->isHidden());

    setVoice(std::make_shared<Voice>(7, "Aria", ""));
    EXPECT_EQ(panel->nameTextField()->text(), "Aria");
    EXPECT_EQ(panel->iconImageView()->imageName(), "speaker_placeholder_icon");
    EXPECT_TRUE(panel->checkingView()->isVisible());
    EXPECT_TRUE(panel->checkSucessView()->isHidden());
    EXPECT_EQ(lastPitch(), "");

    // Both numbers have exact binary forms, so going from float to double changes nothing and the
    // exact comparisons below hold.
    calibrate(7, 12.5f, -80.25f);
    NotificationCenter::defaultCenter().post("stopSignProCheck");
    EXPECT_TRUE(panel->checkingView()->isHidden());
    EXPECT_TRUE(panel->checkSucessView()->isVisible());
    EXPECT_DOUBLE_EQ(panel->intonation().slider->doubleValue(), 12.5);
    EXPECT_DOUBLE_EQ(panel->pitch().slider->doubleValue(), -80.25);
    // Only the display drops the fraction: the field reads 12 while the slider and the audio road
    // keep 12.5.
    EXPECT_EQ(panel->intonation().field->text(), "12");
    EXPECT_EQ(panel->pitch().field->text(), "-80");
    EXPECT_EQ(panel->intonation().recommend->text(), "Suggested12");
    EXPECT_EQ(panel->pitch().recommend->text(), "Suggested-80");
    EXPECT_EQ(lastPitch(), "pitch:12.5,-80.25");  // unrounded
    screenshot(panel, "calibration-result-panel");
}

TEST_F(RightViewTest, AdjustmentsAreStoredPerUserAndVoiceAndResetRestoresSuggestions) {
    calibrate(7, 12.5f, -80.25f);
    setVoice(voice(7));
    panel->intonation().slider->setDoubleValue(5);
    // Stands in for the user's drag; the value is expected in storage once the action has run.
    panel->intonation().slider->action();
    EXPECT_EQ(stored("u1-7-singproAC"), 5.0);
    // Only the adjusted row loses its suggestion. The other still uses the calibrated value, so
    // the pair mixes both sources: 5 and -80.25.
    EXPECT_EQ(panel->intonation().recommend->text(), "");
    EXPECT_EQ(panel->pitch().recommend->text(), "Suggested-80");
    EXPECT_EQ(lastPitch(), "pitch:5,-80.25");

    // Another account on the same machine keeps its own values.
    user->current = "u2";
    calibrate(7, 1, 2);
    // Changing the account or the results does not by itself refresh the panel; this notification
    // does. Nothing is stored under "u2", so both suggestions apply.
    NotificationCenter::defaultCenter().post("SpeakerChange");
    EXPECT_EQ(panel->intonation().recommend->text(), "Suggested1");
    EXPECT_EQ(lastPitch(), "pitch:1,2");
    user->current = "u1";

    // A new recording empties every result: waiting again; the adjustment survives and is in
    // force once the voice is calibrated anew.
    manager->saveRecoderFile("take");
    EXPECT_TRUE(panel->checkingView()->isVisible());
    calibrate(7, 3, 4);
    NotificationCenter::defaultCenter().post("stopSignProCheck");
    // The 5 comes from the stored adjustment and the 4 from the new calibration.
    EXPECT_EQ(lastPitch(), "pitch:5,4");

    log.take();
    panel->checkBtn()->click();
    // Reset removes the stored value instead of overwriting it with the suggestion, so later
    // calibrations show through again.
    EXPECT_FALSE(stored("u1-7-singproAC"));
    EXPECT_EQ(panel->intonation().recommend->text(), "Suggested3");
    EXPECT_EQ(panel->pitch().recommend->text(), "Suggested4");
    EXPECT_EQ(log.lines, QStringList({"pitch:3,4", "toast:Automatic calibration successful"}));
}

// Intonation is held within 30 either way and pitch at -200 at the low end. Typing "-45" passes
// through "-" and "-4" before the limit turns it into -30.
TEST_F(RightViewTest, TypedValuesAreFilteredAndClamped) {
    calibrate(7, 0, 0);
    setVoice(voice(7));
    struct Case { bool pitch; QString typed; QString shown; std::optional<double> stored; };
    const Case cases[] = {
        {false, "12a3", "30", 30},    // letters dropped, 123 held at 30
        {false, "-45", "-30", -30},
        {true, "-250", "-200", -200},
        {true, "-50", "-50", -50},
        {true, "-", "-", std::nullopt},  // a lone minus is no number: nothing stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Both keys are cleared so that a value stored by an earlier case cannot satisfy this one.
        UserDefaults::standard().remove("u1-7-singproAC");
        UserDefaults::standard().remove("u1-7-singproBC");
        const auto& row = c.pitch ? panel->pitch() : panel->intonation();
        type(row.field, c.typed);
        EXPECT_EQ(row.field->text(), c.shown);
        EXPECT_EQ(stored(c.pitch ? "u1-7-singproBC" : "u1-7-singproAC"), c.stored);
        if (c.stored) {
            EXPECT_EQ(row.slider->doubleValue(), *c.stored);
        }
    }
}

TEST_F(RightViewTest, SuggestionFollowsTheValueWithinTheSliderSpan) {
    // The arguments are the label text, the end of the slider's range and the current value. At
    // the lowest value the label would start too far left, so it stops at 10.
    const double wide = RightView::suggestionLeft("Suggested-200", 200, -200);
    EXPECT_EQ(wide, 10);  // held at the left end
    const double right = RightView::suggestionLeft("Suggested30", 30, 30);
    const double mid = RightView::suggestionLeft("Suggested0", 30, 0);
    EXPECT_GT(right, mid);
    EXPECT_GT(mid, 10);
}

// A voice without an id gives no key to store under, so neither the slider nor the reset button
// may hand on values or report success.
TEST_F(RightViewTest, WithoutUserOrVoiceIdNothingIsStored) {
    setVoice(voice(std::nullopt));
    panel->intonation().slider->setDoubleValue(5);
    panel->intonation().slider->action();
    panel->checkBtn()->click();
    EXPECT_TRUE(log.lines.filter("pitch:").isEmpty());
    EXPECT_TRUE(log.lines.filter("toast:").isEmpty());
    EXPECT_TRUE(Image::missingNames().isEmpty()) << Image::missingNames().join(", ").toStdString();
}
