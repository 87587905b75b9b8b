// The bottom bar's switches, level bar, voice and popover; the quick settings popover's volumes.
#include "AudioSettingAlertView.h"
#include "AudioViewFixture.h"
#include "MainBottomView.h"

#include <climits>

class BottomBarTest : public AudioViewTest {
protected:
    void SetUp() override {
        AudioViewTest::SetUp();
        window->setContentSize(QSize(936, 300));
    }
    MainBottomView* makeBar() {
        auto* bar = make<MainBottomView>();
        bar->setParent(content());
        Anchors(bar).leading().trailing().bottom().height(58);
        bar->show();
        drainEvents();
        return bar;
    }
    // The bar's icons: microphone, VOICE CHANGER, HEAR MYSELF, PRO.
    static QStringList looks(MainBottomView* bar) {
        return {bar->voiceImageView()->imageName(), bar->switchVoiceImageView()->imageName(),
                bar->erVoiceImageView()->imageName(), bar->signVoiceImageView()->imageName()};
    }
    // A click where the user would make it, in content coordinates.
    void click(QPoint at) {
        QWidget* target = content()->childAt(at);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(content(), at));
    }
    AudioSettingAlertView* popover() const { return content()->findChild<AudioSettingAlertView*>(); }
};

TEST_F(BottomBarTest, ShowsTheSwitchesAsTheManagerHasThemWhenSetUp) {
    manager->isOpenMicrophone = false;
    manager->isChangeOfVoice = false;
    manager->isAuricularReturn = false;
    manager->isOpenSignMode = true;
    MainBottomView* bar = makeBar();
    EXPECT_EQ(looks(bar), QStringList({"main_bottom_voice1", "main_switch_voice2", "main_switch_voice2", "main_switch_voice3"}));
    EXPECT_TRUE(bar->volumeView()->isHidden());
}

TEST_F(BottomBarTest, SwitchesDriveTheManagerAndShowItsState) {
    MainBottomView* bar = makeBar();
    EXPECT_EQ(looks(bar), QStringList({"main_bottom_voice", "main_switch_voice1", "main_switch_voice1", "main_switch_voice2"}));
    log.take();

    bar->volumeBtn()->click();  // microphone off
    EXPECT_FALSE(manager->isOpenMicrophone);
    EXPECT_EQ(log.take(), QStringList({"stopCapture"}));
    EXPECT_EQ(bar->voiceImageView()->imageName(), "main_bottom_voice1");
    EXPECT_TRUE(bar->volumeView()->isHidden());

    bar->erBtn()->click();  // hear myself only sets the monitor's volume
    EXPECT_EQ(log.take(), QStringList({"monitorOff"}));
    EXPECT_EQ(bar->erVoiceImageView()->imageName(), "main_switch_voice2");
    bar->erBtn()->click();
    EXPECT_EQ(log.take(), QStringList({"monitorOn"}));

    bar->switchVoice()->click();  // voice changer off
    EXPECT_EQ(log.take(), QStringList({"voice:0"}));
    EXPECT_EQ(bar->switchVoiceImageView()->imageName(), "main_switch_voice2");

    // PRO on turns the voice changer on too, and asks for a calibration (no values yet).
    bar->signBtn()->click();
    engine.completeResets();
    drainEvents();
    EXPECT_TRUE(manager->isOpenSignMode && manager->isChangeOfVoice);
    EXPECT_EQ(log.take(), QStringList({"reset", "sign:1", "recorderDialog", "voice:1"}));
    EXPECT_EQ(looks(bar).mid(1), QStringList({"main_switch_voice1", "main_switch_voice1", "main_switch_voice3"}));

    bar->switchVoice()->click();  // voice changer off leaves PRO on
    EXPECT_TRUE(manager->isOpenSignMode);
    EXPECT_EQ(bar->signVoiceImageView()->imageName(), "main_switch_voice3");
    bar->switchVoice()->click();
    bar->signBtn()->click();  // PRO off leaves the voice changer as it was
    EXPECT_TRUE(manager->isChangeOfVoice);
    EXPECT_EQ(looks(bar).mid(1), QStringList({"main_switch_voice1", "main_switch_voice1", "main_switch_voice2"}));

    // Switches changed elsewhere show through the notifications.
    manager->isOpenMicrophone = true;
    manager->isOpenMicrophoneDidSet();
    EXPECT_EQ(bar->voiceImageView()->imageName(), "main_bottom_voice");
    EXPECT_FALSE(bar->volumeView()->isHidden());
}

TEST_F(BottomBarTest, PROWithAnUncalibratedVoiceOpensTheRecorder) {
    MainBottomView* bar = makeBar();
    setVoice(voice(7));
    log.take();
    bar->signBtn()->click();
    EXPECT_TRUE(log.lines.contains("recorderDialog"));
    EXPECT_TRUE(manager->isNeedOpenMicrophone);
    EXPECT_FALSE(manager->isOpenMicrophone);
}

// The microphone switch lies under its icon and level bar. After a failed calibration check (PRO
// on, the microphone closed by the check) it opens the microphone again where the user clicks.
TEST_F(BottomBarTest, MicrophoneSwitchTakesClicksOnItsIconAndLevelBar) {
    MainBottomView* bar = makeBar();
    setVoice(voice(7));
    manager->saveRecoderFile("");
    bar->signBtn()->click();  // no values: the kept take is checked at once, and the check fails
    drainEvents();
    ASSERT_TRUE(log.lines.contains("toast:The file data is empty"));
    ASSERT_FALSE(manager->isOpenMicrophone);
    log.take();

    auto at = [&](QWidget* view, QPoint point) { return view->mapTo(content(), point); };
    const QPoint icon = at(bar->voiceImageView(), bar->voiceImageView()->rect().center());
    click(icon);
    EXPECT_TRUE(manager->isOpenMicrophone);
    engine.completeResets();
    drainEvents();
    EXPECT_EQ(log.take().filter("Capture"), QStringList({"starCapture"}));

    NotificationCenter::defaultCenter().post("microphoneVolume", "90");
    drainEvents();
    click(at(bar->volumeView(), bar->volumeView()->rect().center()));
    EXPECT_FALSE(manager->isOpenMicrophone);
    EXPECT_EQ(log.take().filter("Capture"), QStringList({"stopCapture"}));
    click(icon);
    EXPECT_TRUE(manager->isOpenMicrophone);
}

TEST_F(BottomBarTest, LevelBarHeightFollowsTheLevel) {
    MainBottomView* bar = makeBar();
    const struct { QVariant level; double height; } cases[] = {
        {"39", 0}, {"40", 0}, {"41", 0.22}, {"90", 11}, {QString::number(INT_MIN), 0},
        {"90", 11}, {"loud", 11}, {"", 11}, {90, 11},  // not an integer text: unchanged
    };
    for (const auto& c : cases) {
        NotificationCenter::defaultCenter().post("microphoneVolume", c.level);
        EXPECT_NEAR(bar->levelHeight(), c.height, 1e-9) << c.level.toString().toStdString();
    }
    drainEvents();
    EXPECT_EQ(bar->volumeView()->height(), 11);
    EXPECT_EQ(bar->volumeView()->width(), 7);
    EXPECT_EQ(bar->volumeView()->graphicsEffect(), nullptr) << "each level repaints without an offscreen rendering";
}

TEST_F(BottomBarTest, ShowsTheVoiceAndTheProBubble) {
    MainBottomView* bar = makeBar();
    setVoice(std::make_shared<Voice>(7, "Aria", ""));
    EXPECT_EQ(bar->titleTextField()->text(), "Aria");
    EXPECT_EQ(bar->iconImageView()->imageName(), "speaker_placeholder_icon");

    EXPECT_TRUE(bar->showProImageView()->isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(bar->proImageView(), &enter);
    EXPECT_TRUE(bar->showProImageView()->isVisible());
    EXPECT_EQ(bar->proImageView()->iconImageView()->imageName(), "main_bottom_pro2");
    screenshot(bar, "bottom-bar");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar->proImageView(), &leave);
    EXPECT_TRUE(bar->showProImageView()->isHidden());
    EXPECT_TRUE(Image::missingNames().isEmpty()) << Image::missingNames().join(", ").toStdString();
}

// Until a voice is current (the start-up pick failed, or is still under way) the voice slot says
// that no voice is ready, within the slot, before the switches; the first voice applied replaces it.
TEST_F(BottomBarTest, TheVoiceSlotSaysSoWhileNoVoiceIsReady) {
    MainBottomView* bar = makeBar();
    EXPECT_EQ(bar->titleTextField()->text(), MainBottomView::noVoiceText);
    EXPECT_TRUE(bar->iconImageView()->image().isNull());
    EXPECT_LT(bar->titleTextField()->geometry().right(), bar->erVoiceImageView()->geometry().left() - 20);
    screenshot(bar, "bottom-bar-no-voice");

    setVoice(std::make_shared<Voice>(7, "Aria", ""));
    EXPECT_EQ(bar->titleTextField()->text(), "Aria");
    bar->deleteLater();
    drainEvents();
    EXPECT_EQ(makeBar()->titleTextField()->text(), "Aria") << "a bar made with a voice current shows it";
}

TEST_F(BottomBarTest, PopoverOpensOverTheBarAndEveryWayOutRestoresTheIcon) {
    MainBottomView* bar = makeBar();
    bar->voiceBtn()->click();
    EXPECT_EQ(bar->volumeImageView()->imageName(), "main_bottom_volume1");
    ASSERT_TRUE(popover());
    drainEvents();
    const QRect card = popover()->contentView()->geometry();
    EXPECT_EQ(card, QRect(936 - 40 - 225, 300 - 60 - 220, 225, 220));
    screenshot(window, "quick-audio-settings");

    click(card.topLeft() + QPoint(100, 100));  // inside the card: stays
    EXPECT_TRUE(popover());
    click(QPoint(10, 10));  // anywhere else: closes
    drainEvents();
    EXPECT_FALSE(popover());
    EXPECT_EQ(bar->volumeImageView()->imageName(), "main_bottom_volume");

    QObject owner;
    int settings = 0;
    NotificationCenter::defaultCenter().addObserver(&owner, "SelectSetting", [&](const QVariant&) { ++settings; });
    bar->voiceBtn()->click();
    popover()->settingBtn()->click();
    drainEvents();
    EXPECT_EQ(settings, 1);
    EXPECT_FALSE(popover());
    EXPECT_EQ(bar->volumeImageView()->imageName(), "main_bottom_volume");
}

TEST_F(BottomBarTest, PopoverVolumesRoundTripThroughTheDevices) {
    auto* panel = make<AudioSettingAlertView>();
    panel->show();
    const AudioDevice mic = *manager->defaultInputDevice, speakers = *manager->defaultOutputDevice;
    const struct { float volume; int shown; } reads[] = {{0.125f, 13}, {0.375f, 38}, {0.494f, 49}, {0, 0}, {1, 100}};
    for (const auto& c : reads) {
        devices.setVolume(speakers, c.volume);  // changed in the system while the panel is open
        Scheduler::shared().advance(0.15);      // and reported once the change has settled
        EXPECT_EQ(panel->hearMyself()->slider()->integerValue(), c.shown) << c.volume;
        EXPECT_EQ(panel->hearMyself()->field()->text(), QString::number(c.shown));
    }

    TextField* field = panel->input()->field();
    field->selectAll();
    QTest::keyClicks(field, "75");
    EXPECT_FLOAT_EQ(*devices.volume(mic), 0.75f);
    EXPECT_EQ(panel->input()->slider()->integerValue(), 75);
    EXPECT_EQ(field->text(), "75");

    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);  // cleared: 0
    EXPECT_EQ(*devices.volume(mic), 0.0f);
    EXPECT_EQ(field->text(), "0");

    field->setText("-20");  // pasted past the formatter
    emit field->textEdited(field->text());
    EXPECT_EQ(*devices.volume(mic), 0.0f);
    EXPECT_EQ(field->text(), "0");

    // No microphone in use: only the slider and the field move.
    manager->defaultInputDevice.reset();
    field->selectAll();
    QTest::keyClicks(field, "40");
    EXPECT_EQ(panel->input()->slider()->integerValue(), 40);
    EXPECT_EQ(*devices.volume(mic), 0.0f);
}
