// The calibration recorder dialog on the virtual clock: its states, the take, playback, save,
// the level animation and closing.
#include "AudioViewFixture.h"
#include "RecoderView.h"

#include <QFile>

// Runs the recorder dialog on a virtual clock and checks what each click or second leaves behind:
// the dialog's type and labels, the calls in the shared log, and the kept file. SetUp writes "new
// take" to the input path, so finding that text in the kept file proves a finished take was moved
// there, while "old take" or "(none)" proves it was not. Tests open the dialog through the
// manager, click its buttons, advance time with tick() and compare. Emptying the log with
// log.take() just before a step limits the next comparison to that step.
class RecorderTest : public AudioViewTest {
protected:
    void SetUp() override {
        AudioViewTest::SetUp();
        window->setContentSize(QSize(936, 666));
        AudioControlServices::current().recorderDialog = std::make_shared<RecoderViewDialog>();
        // QFile creates a missing file but not its missing folder, so the folder has to exist
        // before the first write.
        QDir().mkpath(Paths::appCaches());
        writeFile(AudioDeviceManager::recoderInputFilePath(), "new take");
    }
    // ASSERT_TRUE returns only from this helper, so a test body that calls it runs on after a
    // failed open, with the failure recorded.
    static void writeFile(const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // "(none)" keeps a file that cannot be opened apart from an empty one, which would read as "".
    static QByteArray saved() {
        QFile file(AudioDeviceManager::recoderFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
    // Opens the dialog the way the app does: the microphone goes off first.
    RecoderView* open() {
        manager->showRecoderView();
        drainEvents();
        return content()->findChild<RecoderView*>();
    }
    // Packs the visible state into one string, so a single comparison covers five properties. The
    // two-argument arg() fills %1 and %2 in one pass, then each further arg() takes the lowest
    // number left; a bool prints as 0 or 1, as in "Save 00:10 play:1 again:1 anim:0".
    static QString state(RecoderView* dialog) {
        return QString("%1 %2 play:%3 again:%4 anim:%5")
            .arg(dialog->rightBtn()->title(), dialog->timeTextField()->text())
            .arg(dialog->playerBtn()->isVisible())
            .arg(dialog->leftBtn()->isVisible())
            .arg(dialog->animationView()->isAnimationPlaying());
    }
    void tick(int seconds = 1) { Scheduler::shared().advance(seconds); }
};

TEST_F(RecorderTest, RecordsTenSecondsThenPlaysAndSaves) {
    // Values have to exist beforehand, or the later check that speakerSignData is empty would
    // prove nothing.
    calibrate(7, 1, 2);
    setVoice(voice(7));
    RecoderView* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(log.lines.filter("stopCapture").size(), 1);  // the microphone went off
    EXPECT_EQ(state(dialog), "Start 00:00 play:0 again:0 anim:0");
    screenshot(window, "recorder-start");

    log.take();
    dialog->clickRightBtn();
    EXPECT_EQ(dialog->type(), RecorderType::recoderIng);
    EXPECT_EQ(log.take(), QStringList({"recorder:Built-in Microphone", "recorderStart"}));
    dialog->clickRightBtn();  // pressed again while recording: nothing
    dialog->clickPlayerBtn();
    EXPECT_EQ(dialog->type(), RecorderType::recoderIng);
    // Stops at 9 because the tenth second ends the take and changes the whole state, which is
    // checked separately below.
    for (int second = 1; second <= 9; ++second) {
        tick();
        EXPECT_EQ(dialog->timeTextField()->text(), QString("00:0%1").arg(second));
    }
    EXPECT_EQ(state(dialog), "RecordIng 00:09 play:0 again:0 anim:1");
    screenshot(window, "recorder-recording", 0.5);
    tick();
    EXPECT_EQ(state(dialog), "Save 00:10 play:1 again:1 anim:0");
    EXPECT_EQ(log.take(), QStringList({"recorderStop"}));
    // The take is kept as soon as the count ends, before Save is pressed.
    EXPECT_EQ(saved(), "new take");
    EXPECT_TRUE(manager->speakerSignData.isEmpty());  // every voice waits for a new calibration
    EXPECT_FALSE(dialog->isTiming());
    screenshot(window, "recorder-end", 0.5);

    dialog->clickPlayerBtn();
    EXPECT_EQ(log.take(), QStringList({"player:Speakers", "playerStart"}));
    EXPECT_EQ(state(dialog), "Save 00:10 play:1 again:1 anim:1");
    screenshot(window, "recorder-playing", 0.5);
    tick(10);
    EXPECT_EQ(dialog->type(), RecorderType::playerEnd);
    EXPECT_EQ(log.take(), QStringList({"playerStop"}));
    screenshot(window, "recorder-played", 0.5);

    // Save with PRO on runs the calibration; it succeeds and the dialog closes.
    manager->isOpenSignMode = true;
    // Save starts the check, so the engine's answer has to be in place before the click.
    engine.checkResult = std::make_pair(3.0f, 4.0f);
    dialog->clickRightBtn();
    drainEvents();
    EXPECT_EQ(engine.checkedPath, AudioDeviceManager::recoderFilePath());
    EXPECT_TRUE(manager->hasSignData(voice(7)));
    EXPECT_FALSE(content()->findChild<RecoderView*>());
    EXPECT_TRUE(manager->isOpenMicrophone);  // back on, as before the dialog
    EXPECT_TRUE(manager->isOpenSignMode);
}

// A count carried over from the interrupted playback would cut the next one short: with 4 seconds
// already used it would end after 6. The second playback must still be running at 9 and end at 10.
TEST_F(RecorderTest, EachPlaybackRunsItsFullTenSeconds) {
    RecoderView* dialog = open();
    dialog->clickRightBtn();
    tick(10);
    dialog->clickPlayerBtn();
    tick(4);
    dialog->clickLeftBtn();  // "Record Again" stops the playback
    EXPECT_EQ(dialog->type(), RecorderType::start);
    EXPECT_FALSE(dialog->isTimingPlay());
    dialog->clickRightBtn();
    tick(10);
    log.take();
    dialog->clickPlayerBtn();
    tick(9);
    EXPECT_EQ(dialog->type(), RecorderType::playIng);
    tick();
    EXPECT_EQ(dialog->type(), RecorderType::playerEnd);
    EXPECT_EQ(log.take(), QStringList({"player:Speakers", "playerStart", "playerStop"}));
}

// No engine result is set here, so the check fails. The stored 5 and -40 stand for the user's own
// adjustments, which a failed check must leave alone.
TEST_F(RecorderTest, AFailedCalibrationKeepsTheDialogAndTheUsersValues) {
    setVoice(voice(7));
    UserDefaults::standard().setDouble("u1-7-singproAC", 5);
    UserDefaults::standard().setDouble("u1-7-singproBC", -40);
    RecoderView* dialog = open();
    dialog->clickRightBtn();
    tick(10);
    // With PRO off, Save would close the dialog without running a check.
    manager->isOpenSignMode = true;
    dialog->clickPlayerBtn();
    log.take();
    dialog->clickRightBtn();  // Save while playing: playback stops, then the check fails
    drainEvents();
    EXPECT_EQ(log.take(), QStringList({"playerStop", "loading", "check", "loaded", "toast:The file data is empty"}));
    ASSERT_EQ(content()->findChild<RecoderView*>(), dialog);
    // Save stopped the playback first, so the dialog rests in playerEnd and not in recoderEnd.
    EXPECT_EQ(dialog->type(), RecorderType::playerEnd);
    EXPECT_EQ(UserDefaults::standard().doubleValue("u1-7-singproAC"), 5.0);
    EXPECT_EQ(UserDefaults::standard().doubleValue("u1-7-singproBC"), -40.0);
}

TEST_F(RecorderTest, LevelMovesTheAnimationOnlyWhileRecording) {
    RecoderView* dialog = open();
    auto level = [](const QVariant& value) { NotificationCenter::defaultCenter().post("microphoneRecoderVolume", value); };
    level("80");  // not recording: nothing
    EXPECT_FALSE(dialog->animationView()->isAnimationPlaying());
    dialog->clickRightBtn();
    // The cases run in order on one dialog, and each starts from the state the last one left. The
    // animation starts between 46 and 47; "x" is no number and leaves it playing. The last value
    // is the lowest int, whose absolute value does not fit in an int.
    const struct { QVariant level; bool moving; } cases[] = {
        {"46", false}, {"47", true}, {"47", true}, {"x", true}, {47, true}, {"46", false}, {"-2147483648", false},
    };
    for (const auto& c : cases) {
        level(c.level);
        EXPECT_EQ(dialog->animationView()->isAnimationPlaying(), c.moving) << c.level.toString().toStdString();
    }
}

// Closes four seconds into a take with PRO on and a voice that has no values. The recording stops
// first, PRO ends up off because there is nothing to apply, and the microphone comes back on.
TEST_F(RecorderTest, ClosingStopsWhatRunsAndRestoresTheSwitches) {
    writeFile(AudioDeviceManager::recoderFilePath(), "old take");
    setVoice(voice(7));  // not calibrated
    manager->isOpenSignMode = true;
    RecoderView* dialog = open();
    // Opening the dialog switched the microphone off; this flag remembers that it has to come back
    // on.
    EXPECT_TRUE(manager->isNeedOpenMicrophone);
    dialog->clickRightBtn();
    tick(4);
    log.take();
    dialog->closeBtn()->click();
    drainEvents();
    EXPECT_FALSE(content()->findChild<RecoderView*>());
    EXPECT_EQ(log.lines.first(), "recorderStop");
    EXPECT_TRUE(log.lines.contains("sign:0"));
    EXPECT_FALSE(manager->isOpenSignMode);
    EXPECT_TRUE(manager->isOpenMicrophone);
    EXPECT_EQ(saved(), "old take");  // no new take was kept
    // Goes past the moment the take would have ended (4 + 10 seconds), so a timer that outlived
    // the dialog would show up as a replaced file.
    tick(10);
    EXPECT_EQ(saved(), "old take");

    // "Save" with PRO off just closes.
    dialog = open();
    dialog->clickRightBtn();
    tick(10);
    dialog->clickRightBtn();
    drainEvents();
    EXPECT_FALSE(content()->findChild<RecoderView*>());
    EXPECT_EQ(saved(), "new take");
}

// The start click finds no input device, so the dialog stays in its start state even after ten
// seconds. The two entries left by calibrate() survive because no take replaced the old one.
TEST_F(RecorderTest, WithoutAMicrophoneNothingIsKept) {
    writeFile(AudioDeviceManager::recoderFilePath(), "old take");
    calibrate(7, 1, 2);
    manager->defaultInputDevice.reset();
    RecoderView* dialog = open();
    dialog->clickRightBtn();
    tick(10);
    EXPECT_EQ(saved(), "old take");
    EXPECT_EQ(manager->speakerSignData.size(), 2);
    EXPECT_TRUE(log.lines.contains("toast:" + RecoderView::noMicrophoneText));
    EXPECT_EQ(dialog->type(), RecorderType::start);
    EXPECT_EQ(state(dialog), "Start 00:00 play:0 again:0 anim:0");
}

// A take replaces the kept one, and so clears every calibration value, only when the recorder
// ran and wrote it whole; a Bluetooth microphone starts two seconds into the count.
TEST_F(RecorderTest, OnlyAWholeTakeReplacesTheKeptOneAndItsValues) {
    // recorded is the length in seconds the fake recorder reports, and nullopt means it gave up. A
    // Bluetooth take can reach only about 10 - 2 = 8 seconds, so 7.98 counts as whole while 3.2
    // from a built-in microphone does not. An empty toast means that none may appear.
    const struct {
        const char* name;
        std::optional<double> recorded;
        bool bluetooth, kept;
        QString toast;
    } cases[] = {
        {"whole", 10.0, false, true, ""},
        {"Bluetooth", 7.98, true, true, ""},
        {"short: the microphone went away", 3.2, false, false, CalibrationRecorder::recordingFailedText},
        {"nothing arrived", 0.0, false, false, CalibrationRecorder::recordingFailedText},
        {"given up and reported by the recorder", std::nullopt, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(AudioDeviceManager::recoderFilePath(), "old take");
        calibrate(7, 1, 2);
        if (c.bluetooth)
            manager->defaultInputDevice = in("Headset", "bluetooth");
        recorder.take = c.recorded;
        RecoderView* dialog = open();
        dialog->clickRightBtn();
        tick(10);
        EXPECT_EQ(saved(), c.kept ? "new take" : "old take");
        EXPECT_EQ(manager->speakerSignData.isEmpty(), c.kept);
        EXPECT_EQ(dialog->type(), c.kept ? RecorderType::recoderEnd : RecorderType::start);
        EXPECT_EQ(log.lines.filter("toast:"), c.toast.isEmpty() ? QStringList() : QStringList("toast:" + c.toast));
        // The dialog has to be gone before the next round, or open() could find the old one. The
        // log and the input device are reset for the same reason.
        dialog->dismiss();
        drainEvents();
        log.take();
        manager->useSystemDefaultInputDevice();
    }
}

// Deletes the dialog without dismissing it, so its destruction alone has to stop the recorder. The
// pointer dangles afterwards; only the log and the file are looked at.
TEST_F(RecorderTest, RemovedWithTheWindowItStopsTheRecording) {
    RecoderView* dialog = open();
    dialog->clickRightBtn();
    log.take();
    delete dialog;
    EXPECT_EQ(log.take(), QStringList({"recorderStop"}));
    tick(10);
    EXPECT_EQ(saved(), "(none)");
}

TEST_F(RecorderTest, TipShowsWhileHovered) {
    RecoderView* dialog = open();
    EXPECT_FALSE(dialog->tipImageView()->isVisible());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(dialog->tipBtn(), &enter);
    EXPECT_TRUE(dialog->tipImageView()->isVisible());
    // Both points are mapped into the dialog's coordinates to be comparable. They meet when the
    // tip, 36 pixels down from its top, touches the icon's top edge, with its left side 7 pixels
    // in from the icon's left.
    const QPoint tipBottom = dialog->tipImageView()->mapTo(dialog, QPoint(0, 36));
    const QPoint iconTop = dialog->tipBtn()->mapTo(dialog, QPoint(7, 0));
    EXPECT_EQ(tipBottom, iconTop);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(dialog->tipBtn(), &leave);
    EXPECT_FALSE(dialog->tipImageView()->isVisible());
    EXPECT_TRUE(Image::missingNames().isEmpty()) << Image::missingNames().join(", ").toStdString();
    EXPECT_TRUE(Animations::missingNames().isEmpty());
}
