// The audio guide's steps over the recording fakes: pages, ring and counter, the audio
// switches of each step, the guide voice, toasts, the unmute overlay, the ripples and the
// scrolling wave. Screenshots of every page.
#include "AudioGuideController.h"
#include "AuthManager.h"
#include "RecoderView.h"
#include "audiosettings/AudioViewFixture.h"

// Walks AudioGuideController through its welcome, device, test and end steps in a 936 x 666 window
// and checks what each step leaves behind. Steps are reached by clicks or by calling
// showDeviceStep, showTestStep and showEndStep in that order, and their effects are read from the
// manager's switches, the widgets and the log of the fakes. Delays and animations follow the
// shared Scheduler, so a test moves the time itself and drains events before it looks. AuthManager
// is shared by the whole process, so it is reset on both sides of a test.
class AudioGuideTest : public AudioViewTest {
protected:
    void SetUp() override {
        AudioViewTest::SetUp();
        AuthManager::shared().resetForTests();
        window->setContentSize(QSize(936, 666));
    }
    void TearDown() override {
        AuthManager::shared().resetForTests();
        AudioViewTest::TearDown();
    }
    AudioGuideController* open() {
        guide = new AudioGuideController;
        window->setContentViewController(guide);
        drainEvents();
        return guide;
    }
    // The switches as "mic/voice/monitor/sign".
    QString switches() const {
        // The flags print as 1 or 0, so microphone and monitor on with voice changer and
        // calibration off reads "1/0/1/0".
        return QString("%1/%2/%3/%4")
            .arg(manager->isOpenMicrophone)
            .arg(manager->isChangeOfVoice)
            .arg(manager->isAuricularReturn)
            .arg(manager->isOpenSignMode);
    }
    // Keeps the order of the log, so comparing the whole list also catches a toast too many.
    QStringList toasts() const { return log.lines.filter(QRegularExpression("^toast:")); }
    static void click(Button* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void advance(double seconds) {
        Scheduler::shared().advance(seconds);
        drainEvents();
    }

    AudioGuideController* guide = nullptr;
};

TEST_F(AudioGuideTest, StepsSwitchPagesRingAndAudio) {
    // Off at the start, so that the device step's switch to 1 shows in the third place of
    // switches().
    manager->isAuricularReturn = false;
    open();
    EXPECT_EQ(toasts(), QStringList({"toast:sdkraToken不存在"})) << "no user: the guide goes on without the SDK";
    // The mark is stored on opening the guide, not on finishing it. LoginControllerTest sets the
    // same key and value to send a sign-in past the guide.
    EXPECT_EQ(UserDefaults::standard().string(AuthManager::loadGuideVideoKey), "loadGuideVideoValus");
    EXPECT_EQ(guide->progressTextField->text(), "1/3");
    EXPECT_DOUBLE_EQ(guide->circleProgressView->progressLayer().strokeEnd(), 0.33);
    EXPECT_FALSE(guide->clonseBtn);
    EXPECT_EQ(guide->audioGuideStarView()->titleTextField->text(), "Hooray! Welcome  to  Zorvane AI");
    // The page is 666 - 79 - 65 = 522 high, and its width of 507 plus the right side's 429 fills
    // the window's 936.
    EXPECT_EQ(guide->audioGuideStarView()->geometry(), QRect(0, 79, 507, 666 - 79 - 65));
    EXPECT_EQ(guide->rightView->geometry(), QRect(507, 0, 429, 666));
    const QString before = switches();
    screenshot(window, "AudioGuideStartPage");

    click(guide->audioGuideStarView()->comeBtn);
    EXPECT_TRUE(guide->audioGuideStarView()->isHidden());
    EXPECT_TRUE(guide->audioGuideListView()->isVisible());
    EXPECT_TRUE(guide->audioGuideContinueRightView()->isVisible());
    EXPECT_EQ(guide->progressTextField->text(), "2/3");
    EXPECT_DOUBLE_EQ(guide->circleProgressView->progress, 0.66);
    EXPECT_EQ(before, "1/1/0/0") << "nothing changes on entry";
    EXPECT_EQ(switches(), "1/0/1/0") << "raw voice, microphone and monitor on";
    EXPECT_TRUE(log.lines.contains("monitorOn"));
    screenshot(window, "AudioGuideDevicePage");

    // Set by hand between two steps, so that the 0 in the last place below proves that the test
    // step cleared it.
    manager->isOpenSignMode = true;  // a restarted guide with calibration mode on
    click(guide->audioGuideContinueRightView()->comeBtn);
    EXPECT_TRUE(guide->audioGuideSucessRightView()->isVisible());
    EXPECT_EQ(guide->progressTextField->text(), "2/3");
    EXPECT_EQ(switches(), "1/1/1/0") << "calibration off, voice changer on at once";
    EXPECT_TRUE(log.lines.contains("setSpeaker:28@48000"));
    // The failure arrives after the voice changer was already switched on: the message is passed
    // on as a toast and the switch is not rolled back.
    engine.speakerFailure("Speaker not found");
    EXPECT_TRUE(toasts().contains("toast:Speaker not found"));
    EXPECT_EQ(switches(), "1/1/1/0") << "a failed switch changes nothing";
    screenshot(window, "AudioGuideHearYourselfPage");

    EXPECT_FALSE(guide->audioGuideSucessRightView()->checkView->isVisible());
    // The button does not end the step directly. It shows the driver check, and the end page
    // follows after 1 s: the screenshot takes up 0.5 s of it and the advance below the other 0.5
    // s.
    click(guide->audioGuideSucessRightView()->comeBtn);
    EXPECT_TRUE(guide->audioGuideSucessRightView()->checkView->isVisible());
    EXPECT_EQ(guide->audioGuideSucessRightView()->desTextField1->text(), "Check audio driver...");
    screenshot(window, "AudioGuideCheckDriver", 0.5);
    EXPECT_EQ(guide->progressTextField->text(), "2/3") << "not before 1 s";
    advance(0.5);
    EXPECT_EQ(guide->progressTextField->text(), "3/3");
    EXPECT_TRUE(guide->audioGuideListView()->isHidden());
    EXPECT_TRUE(guide->audioGuideSucessRightView()->isHidden());
    EXPECT_DOUBLE_EQ(guide->circleProgressView->progress, 1.0);
    EXPECT_EQ(switches(), "0/1/1/0") << "microphone off on the last step";
    screenshot(window, "AudioGuideEndPage", 3);
}

// Calibration is on before the guide and is cleared by its test step. The end page's button brings
// it back (last place 1), while the close button leaves it cleared (last place 0).
TEST_F(AudioGuideTest, LeavingRestoresCalibrationOnlyThroughTheEndPage) {
    struct Case {
        bool close;
        QString after;
    } cases[] = {{false, "0/1/1/1"}, {true, "0/1/1/0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.close ? "close button" : "Explore More Voices");
        // The steps change the manager's switches and the manager outlives the guide, so both
        // flags are put back before each pass.
        manager->isOpenSignMode = true;
        manager->isOpenMicrophone = true;
        AuthManager::shared().isShowGuideClose = true;
        QList<AuthManagerStatus> routed;
        // The closure refers to this pass's list, so it must be replaced before another guide can
        // end; the next pass installs its own.
        AuthManager::shared().clickReloadAuthManagerStatusClosure = [&](AuthManagerStatus s) { routed << s; };
        open();
        ASSERT_TRUE(guide->clonseBtn);
        EXPECT_EQ(guide->clonseBtn->geometry(), QRect(936 - 20 - 30, 20, 30, 30));
        // Calling the steps directly skips the one-second driver check, but the test step must
        // still run, because it is the one that clears calibration.
        guide->showDeviceStep();
        guide->showTestStep();
        guide->showEndStep();
        click(c.close ? guide->clonseBtn : guide->audioGuideEndView()->comeBtn);
        EXPECT_EQ(switches(), c.after);
        EXPECT_EQ(routed.size(), 1) << "the guide ends through the session";
        window->setContentViewController(nullptr);
        drainEvents();
    }
}

// A restarted guide finished in calibration mode, for a voice with no calibration and no
// recording: the recorder opens over the main window that replaced the guide, not on the guide.
TEST_F(AudioGuideTest, FinishingInCalibrationModeOpensTheRecorderOverTheMainWindow) {
    // Puts the widget-backed recorder into the services, so that a RecoderView appears in the
    // widget tree and can be searched for.
    AudioControlServices::current().recorderDialog = std::make_shared<RecoderViewDialog>();
    setVoice(voice(7));
    // A precondition: with a recording present, the test would prove nothing about opening the
    // recorder.
    ASSERT_FALSE(manager->hasRecoderFile());
    manager->isOpenSignMode = true;
    AuthManager::shared().isShowGuideClose = true;
    // A QPointer turns null when its widget is destroyed, so the assertion below fails both when
    // the closure did not run and when the main view is gone again.
    QPointer<QWidget> mainView;
    AuthManager::shared().clickReloadAuthManagerStatusClosure = [&](AuthManagerStatus) {
        // Plays the application's part: the guide's controller is replaced as soon as the guide
        // reports its end, so whatever opens afterwards has to find the new view.
        auto* main = new ViewController;
        window->setContentViewController(main);
        mainView = main->view();
    };
    open();
    guide->showDeviceStep();
    guide->showTestStep();
    guide->showEndStep();
    click(guide->audioGuideEndView()->comeBtn);
    drainEvents();
    ASSERT_TRUE(mainView);
    // Searching below the main view checks the recorder's parent, and a size of 1 checks that it
    // was not opened twice.
    const auto recorders = mainView->findChildren<RecoderView*>();
    ASSERT_EQ(recorders.size(), 1);
    EXPECT_TRUE(recorders[0]->isVisible());
    EXPECT_TRUE(manager->isOpenSignMode);
    EXPECT_FALSE(manager->isOpenMicrophone);
    screenshot(window, "AudioGuideFinishedIntoTheRecorder");
}

TEST_F(AudioGuideTest, MuteOverlayFollowsTheMonitorDevice) {
    open();
    guide->showDeviceStep();
    AudioGuideContinueRightView* page = guide->audioGuideContinueRightView();
    EXPECT_FALSE(page->audioGuideMuteRightView->isVisible());
    devices.setMuted("Speakers", AudioDevice::Direction::Output, true);
    drainEvents();
    EXPECT_TRUE(page->audioGuideMuteRightView->isVisible());
    screenshot(window, "AudioGuideMuteOverlay");
    guide->showTestStep();
    // The test page is first asked for while the device is already muted, so it has to read the
    // state when it is built instead of waiting for the next change.
    EXPECT_TRUE(guide->audioGuideSucessRightView()->audioGuideMuteRightView->isVisible()) << "built muted";
    devices.setMuted("Speakers", AudioDevice::Direction::Output, false);
    drainEvents();
    EXPECT_FALSE(guide->audioGuideSucessRightView()->audioGuideMuteRightView->isVisible());
    EXPECT_FALSE(page->audioGuideMuteRightView->isVisible()) << "hidden pages go on following";
    // "Speakers" is muted again, but the manager no longer points to it: the overlay depends on
    // the manager's device, not on just any output being muted.
    manager->defaultOutputDevice.reset();
    devices.setMuted("Speakers", AudioDevice::Direction::Output, true);
    drainEvents();
    EXPECT_FALSE(guide->audioGuideSucessRightView()->audioGuideMuteRightView->isVisible()) << "no monitor device";
}

TEST_F(AudioGuideTest, RipplesFollowTheLevel) {
    open();
    guide->showDeviceStep();
    guide->showTestStep();
    AudioGuideSucessRightView* page = guide->audioGuideSucessRightView();
    RadarLayer* radar = page->animationLayer;
    // The centres are taken as QRectF because QRect::center() rounds to whole pixels; the limit of
    // 1 leaves half a pixel on each axis.
    const QPointF offset = QRectF(radar->geometry()).center() - QRectF(page->imageView->geometry()).center();
    EXPECT_LE(offset.manhattanLength(), 1.0) << "the ripples sit behind the cover";
    auto post = [](const QVariant& level) { NotificationCenter::defaultCenter().post("microphoneVolume", level); };
    // Ripples start at a numeric string above 19 and stop at one of 19 or less. The integer 19 and
    // the text "x" are ignored, so the ripples from "35" go on through both; "-2147483648" is the
    // lowest 32-bit integer and must be read as a number.
    struct Step {
        QVariant level;
        bool rippling;
    } steps[] = {{"20", true}, {"35", true}, {19, true}, {"x", true}, {"19", false}, {"-2147483648", false}, {"21", true}};
    for (const Step& s : steps) {
        post(s.level);
        EXPECT_EQ(page->isAnimation, s.rippling) << s.level.toString().toStdString();
        EXPECT_EQ(radar->hasAnimation(), s.rippling);
    }
    // A level above 19 while rippling does not restart; copies follow 1 s apart.
    EXPECT_DOUBLE_EQ(radar->copy(0).opacity, 0.5);
    EXPECT_DOUBLE_EQ(radar->copy(1).opacity, 0.0);
    // A copy fades from 0.5 to 0 in 3 s. After 1.5 s the first is halfway, at 0.25; the second
    // began 1 s later and is 0.5 s old, so it has lost 0.5 * 0.5 / 3 = 0.5 / 6. The copy with
    // index 3 would begin at 3 s and is still at 0.
    advance(1.5);
    // A restart here would put the first copy back to an opacity of 0.5.
    post("40");
    const RadarLayer::Copy first = radar->copy(0), second = radar->copy(1);
    EXPECT_NEAR(first.opacity, 0.25, 1e-6);
    EXPECT_NEAR(first.scale, 1.25, 1e-6);
    EXPECT_NEAR(second.opacity, 0.5 - 0.5 / 6, 1e-6);
    EXPECT_EQ(radar->copy(3).opacity, 0.0);
    screenshot(window, "AudioGuideRipples", 0.5);
}

TEST_F(AudioGuideTest, EndPageWaveScrollsWithoutEnd) {
    open();
    AudioGuideEndRightView* page = guide->audioGuideEndRightView();
    guide->showDeviceStep();
    guide->showTestStep();
    guide->showEndStep();
    const int top = 666 - 178 - 30;
    // The two images lie end to end: 56 + 867 = 923 is where the second one begins.
    EXPECT_EQ(page->imageView1->geometry(), QRect(56, top, 867, 30));
    EXPECT_EQ(page->imageView2->pos(), QPoint(923, top));
    advance(0.4);
    EXPECT_EQ(page->imageView1->x(), 56) << "starts after 0.5 s";
    // The first 0.1 s completes the delay of 0.5 s. The image then moves from 56 to -867 in 15 s,
    // so after 7.5 s it is at the midpoint, -405.5.
    advance(0.1 + 7.5);
    EXPECT_NEAR(page->imageView1->x(), (56 - 867) / 2.0, 3);
    // The run ends and both images jump back, still 867 apart (20 and 887). At roughly 60 pixels a
    // second the extra 0.05 s moves them about 3 pixels, which the tolerance covers.
    advance(7.5 + 0.05);
    EXPECT_NEAR(page->imageView1->x(), 20, 3) << "the copies jump back and go on";
    EXPECT_NEAR(page->imageView2->x(), 887, 3);
    EXPECT_EQ(guide->audioGuideEndView()->desTextField->text(), "Successfully set up!");
}

TEST_F(AudioGuideTest, DeviceStepListsDevicesAndActsOnVolumes) {
    // With the virtual device as system default, the "Follow system" entry names it but cannot be
    // chosen, and it gets no entry of its own: three items, not four.
    devices.setDefaultInput("Zorvane Virtual Device");
    open();
    guide->showDeviceStep();
    // Held by reference and used again after the device list has changed, so this relies on the
    // section keeping its picker and volume widgets over a reload.
    const AudioGuideListView::Section& mic = guide->audioGuideListView()->input();
    const QList<MenuItem>& items = mic.picker->menu()->items;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].title, "Follow system (Zorvane Virtual Device)");
    EXPECT_FALSE(items[0].isEnabled);
    EXPECT_EQ(items[1].title, "Built-in Microphone");
    EXPECT_EQ(items[2].title, "USB Mic");
    EXPECT_EQ(guide->audioGuideListView()->output().picker->titleLabel()->text(), "Follow system (Speakers)");
    devices.addDevice(out("Headphones"));
    drainEvents();
    EXPECT_EQ(guide->audioGuideListView()->output().picker->menu()->items.size(), 3);
    mic.volume->field()->setText("42");
    // Setting a QLineEdit's text from code does not emit textEdited, so the signal is sent by hand
    // as typing would send it.
    emit mic.volume->field()->textEdited("42");
    EXPECT_EQ(mic.volume->slider()->integerValue(), 42);
    // Cleared, the field reads "0" and the next digit replaces it, also once the device has
    // reported the new volume back and the step has reloaded.
    advance(1.5);
    // The first Backspace leaves "4", the second clears the field, which then shows "0".
    QTest::keyClick(mic.volume->field(), Qt::Key_Backspace);
    QTest::keyClick(mic.volume->field(), Qt::Key_Backspace);
    EXPECT_EQ(mic.volume->field()->text(), "0");
    advance(1.5);
    QTest::keyClicks(mic.volume->field(), "9");
    EXPECT_EQ(mic.volume->field()->text(), "9");
    // The field counts in percent and the device in fractions: 9 becomes 0.09.
    EXPECT_FLOAT_EQ(*devices.volume(*manager->defaultInputDevice), 0.09f);
}
