// The audio settings tab: device pickers that follow the system, volumes, the level meter and
// the calibration entry.
#include "AudioSettingAlertView.h"
#include "AudioSetupView.h"
#include "AudioViewFixture.h"
#include "Colors.h"
#include "Configuration.h"
#include "DevicePicker.h"

#include <QFile>
#include <climits>

class SettingsTabTest : public AudioViewTest {
protected:
    void SetUp() override {
        AudioViewTest::SetUp();
        window->setContentSize(QSize(620, 620));
        tab = make<AudioSetupView>();
        tab->setParent(content());
        Anchors(tab).edges();
        tab->show();
        drainEvents();
        panel = tab->audioSetupLeftView();
    }
    static QStringList titles(const Menu* menu) {
        QStringList list;
        for (const auto& item : menu->items)
            list << (item.isEnabled ? "" : "(off)") + item.title + (menu->selectedId == item.id ? " *" : "");
        return list;
    }

    AudioSetupView* tab = nullptr;
    AudioSetupLeftView* panel = nullptr;
};

TEST_F(SettingsTabTest, ListsFollowTheSystemAndAChoiceSticks) {
    DevicePicker* input = panel->inputPicker();
    EXPECT_EQ(titles(input->menu()),
              QStringList({"Follow system (Built-in Microphone) *", "Built-in Microphone", "USB Mic"}));
    EXPECT_EQ(input->titleLabel()->text(), "Follow system (Built-in Microphone)");
    EXPECT_EQ(titles(panel->outputPicker()->menu()), QStringList({"Follow system (Speakers) *", "Speakers"}));
    screenshot(window, "audio-settings-tab");

    // Choosing the marked first entry again changes nothing.
    log.take();
    input->menu()->items[0].action();
    EXPECT_TRUE(log.lines.isEmpty());

    devices.setVolume(FakeAudioDevices::input("USB Mic", "usb"), 0.6f);
    input->menu()->items[2].action();
    EXPECT_EQ(input->titleLabel()->text(), "USB Mic");
    EXPECT_EQ(manager->defaultInputDevice->name, "USB Mic");
    EXPECT_FALSE(manager->isSelectDefaultInputDevice);
    EXPECT_TRUE(log.lines.contains("setCapture:USB Mic"));
    EXPECT_EQ(panel->inputVolume()->field()->text(), "60");
    panel->reloadInput();
    EXPECT_EQ(titles(input->menu()), QStringList({"Follow system (Built-in Microphone)", "Built-in Microphone", "USB Mic *"}));

    // A new system default changes nothing while a device is chosen; following it again does.
    devices.setDefaultInput("USB Mic");
    EXPECT_EQ(input->titleLabel()->text(), "USB Mic");
    input->menu()->items[0].action();
    EXPECT_TRUE(manager->isSelectDefaultInputDevice);
    EXPECT_EQ(input->titleLabel()->text(), "Follow system (USB Mic)");
    devices.setDefaultInput("Built-in Microphone");
    EXPECT_EQ(manager->defaultInputDevice->name, "Built-in Microphone");
    EXPECT_EQ(titles(input->menu()).first(), "Follow system (Built-in Microphone) *");
}

TEST_F(SettingsTabTest, PluggingAndUnpluggingRebuildsTheLists) {
    DevicePicker* input = panel->inputPicker();
    devices.addDevice(FakeAudioDevices::input("Headset", "bluetooth"));
    EXPECT_EQ(titles(input->menu()).last(), "Headset");
    input->menu()->items.last().action();

    // The chosen device goes: it leaves the list at once, and the manager moves to the first
    // other device (the panel shows it with the next device notification).
    devices.removeDevice("Headset", AudioDevice::Direction::Input);
    EXPECT_FALSE(titles(input->menu()).join(",").contains("Headset"));
    EXPECT_EQ(manager->defaultInputDevice->name, "Built-in Microphone");
    panel->reloadData();
    EXPECT_EQ(input->titleLabel()->text(), "Built-in Microphone");

    // The virtual device as the system default: listed only as a dimmed first entry.
    devices.setDefaultOutput("Zorvane Virtual Device");
    EXPECT_EQ(titles(panel->outputPicker()->menu()), QStringList({"(off)Follow system (Zorvane Virtual Device)", "Speakers *"}));
    EXPECT_EQ(titles(panel->outputPicker()->menu()).filter("Zorvane").size(), 1);
}

TEST_F(SettingsTabTest, WithoutASystemDefaultTheBoxNamesTheDeviceInUse) {
    // The system loses its default microphone: the manager keeps the device it uses.
    devices.setDefaultInput("");
    ASSERT_EQ(manager->defaultInputDevice->name, "Built-in Microphone");
    const auto freshPicker = [&] {
        auto* picker = make<DevicePicker>(AudioDevice::Direction::Input, std::make_shared<MenuConfig>());
        picker->setParent(content());
        picker->setGeometry(20, 20, 300, 40);
        picker->setVisible(true);
        picker->reload();
        return picker;
    };
    DevicePicker* picker = freshPicker();
    EXPECT_EQ(titles(picker->menu()), QStringList({"Built-in Microphone", "USB Mic"}));
    EXPECT_EQ(picker->titleLabel()->text(), "Built-in Microphone");
    screenshot(picker, "device-picker-no-system-default");

    // A chosen device is named as well; with no "Follow system" entry nothing is marked.
    picker->menu()->items[1].action();
    picker = freshPicker();
    EXPECT_EQ(picker->titleLabel()->text(), "USB Mic");
    EXPECT_EQ(titles(picker->menu()), QStringList({"Built-in Microphone", "USB Mic"}));
}

TEST_F(SettingsTabTest, TheBoxIgnoresClicksWhileItsListIsOpen) {
    DevicePicker* input = panel->inputPicker();
    input->button()->click();
    ASSERT_TRUE(input->menu()->window());
    EXPECT_FALSE(input->button()->isEnabled());
    input->menu()->dismiss(false);
    Scheduler::shared().advance(0.2);
    EXPECT_FALSE(input->button()->isEnabled());
    Scheduler::shared().advance(0.1);
    EXPECT_TRUE(input->button()->isEnabled());
}

TEST_F(SettingsTabTest, VolumeFieldsWriteTheDeviceInUse) {
    TextField* field = panel->inputVolume()->field();
    field->selectAll();
    QTest::keyClicks(field, "75");
    EXPECT_FLOAT_EQ(*devices.volume(*manager->defaultInputDevice), 0.75f);
    EXPECT_EQ(panel->inputVolume()->slider()->integerValue(), 75);
    EXPECT_EQ(field->text(), "75");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(*devices.volume(*manager->defaultInputDevice), 0.0f);
    EXPECT_EQ(field->text(), "0");
}

// A cleared field reads "0" and the formatter refuses "05": the "0" is left selected, so the
// next digits replace it, also once the device has reported the new volume back and the views
// have reloaded. The quick settings popover and the audio guide share the same control.
TEST_F(SettingsTabTest, DigitsTypedAfterClearingAVolumeFieldAreTaken) {
    auto* popover = make<AudioSettingAlertView>();
    popover->show();
    const auto settle = [this] {  // the device's report of the change, then the reload it causes
        Scheduler::shared().advance(1.5);
        drainEvents();
    };
    const struct {
        const char* name;
        VolumeControl* volume;
        AudioDevice device;
    } views[] = {{"settings panel, input", panel->inputVolume(), *manager->defaultInputDevice},
                 {"settings panel, monitor", panel->outputVolume(), *manager->defaultOutputDevice},
                 {"popover, input", popover->input(), *manager->defaultInputDevice},
                 {"popover, monitor", popover->hearMyself(), *manager->defaultOutputDevice}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        TextField* field = view.volume->field();
        field->selectAll();
        QTest::keyClicks(field, "50");
        settle();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->text(), "0");
        settle();
        EXPECT_EQ(field->selectedText(), "0");
        QTest::keyClicks(field, "7");
        EXPECT_EQ(field->text(), "7");
        EXPECT_FLOAT_EQ(*devices.volume(view.device), 0.07f);
        settle();
        QTest::keyClicks(field, "2");
        EXPECT_EQ(field->text(), "72");
        EXPECT_FLOAT_EQ(*devices.volume(view.device), 0.72f);

        field->setText("-20");  // pasted past the formatter
        emit field->textEdited(field->text());
        settle();
        QTest::keyClicks(field, "3");
        EXPECT_EQ(field->text(), "3");
        EXPECT_FLOAT_EQ(*devices.volume(view.device), 0.03f);
    }
}

TEST_F(SettingsTabTest, RecordTurnsIntoRecordAgainOnceATakeIsSaved) {
    EXPECT_TRUE(panel->rightBtn()->isVisible());
    EXPECT_FALSE(panel->leftBtn()->isVisible());
    panel->rightBtn()->click();
    EXPECT_TRUE(log.lines.contains("recorderDialog"));
    manager->saveRecoderFile("take");
    EXPECT_FALSE(panel->rightBtn()->isVisible());
    EXPECT_TRUE(panel->leftBtn()->isVisible());

    // The header has one entry; clicking it changes nothing.
    tab->voiceBtn()->click();
    EXPECT_EQ(tab->currSelectType, 0);
    EXPECT_EQ(tab->line()->geometry(), QRect(20, 44, 26, 1));
}

TEST_F(SettingsTabTest, LevelMeterLightsDotsFromTheLeft) {
    AudioVolumeView* meter = panel->volumeView();
    ASSERT_EQ(meter->viewsArray.size(), 35);
    const int bottom = meter->height() - 10;
    EXPECT_EQ(meter->viewsArray[34]->geometry(), QRect(340, bottom - 5, 5, 5));
    const struct { QVariant level; int lit; } cases[] = {
        {"40", 0}, {"41", 0}, {"42", 1}, {"43", 1}, {"60", 10}, {"109", 34}, {"110", 35}, {"500", 35},
        {"60", 10}, {"x", 10}, {"", 10}, {QString::number(INT_MIN), 0},
    };
    for (const auto& c : cases) {
        NotificationCenter::defaultCenter().post("microphoneVolume", c.level);
        EXPECT_EQ(meter->litCount(), c.lit) << c.level.toString().toStdString();
    }
    NotificationCenter::defaultCenter().post("microphoneVolume", "60");
    EXPECT_EQ(meter->viewsArray[9]->layerBackgroundColor(), QColor("#4D58FE"));
    EXPECT_EQ(meter->viewsArray[10]->layerBackgroundColor(), hexColor("#94919E", 0.3));
    EXPECT_EQ(meter->viewsArray[9]->graphicsEffect(), nullptr) << "each level repaints without an offscreen rendering";
    NotificationCenter::defaultCenter().post("isOpenMicrophone", "1");  // on: unchanged
    EXPECT_EQ(meter->litCount(), 10);
    manager->isOpenMicrophone = false;
    manager->isOpenMicrophoneDidSet();
    EXPECT_EQ(meter->litCount(), 0);
}
