// The bottom bar's switches and the settings tab's pickers on a private sound server,
// driving the real audio road: what reaches the virtual device and the monitor, and how the
// lists follow devices that come, go and become the default.
#include "AudioSetupLeftView.h"
#include "MainBottomView.h"
#include "audiosettings/ManagedRoadFixture.h"

using namespace SignalAnalysis;

using AudioViewsOnServerTest = ManagedRoadFixture;

TEST_F(AudioViewsOnServerTest, SwitchesChangeWhatTheVirtualDeviceAndTheMonitorPlay) {
    // A voice is ready and the microphone is on, as after the first voice is applied.
    manager->isCanOfVoice = true;
    route.changeCanVoiceStatus(true);
    manager->isOpenMicrophoneDidSet();
    ASSERT_TRUE(settle([&] { return road.captureState() == MiniAudioManager::Running; }));
    std::unique_ptr<MainBottomView> bar(make<MainBottomView>());

    // Converted, the train's -4000 floor becomes its positive peak: 1.5 × 4000; raw it is 1.5 × 16000.
    Pass pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.virtualDevice).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 6000);

    bar->switchVoice()->click();
    pass = run(pulseTrain(1.0));
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 24000);

    bar->switchVoice()->click();  // on again once the engine has been reset
    engine.completeResets();
    drainEvents();
    pass = run(pulseTrain(1.0));
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 6000);

    // Hear myself: the monitor's stream keeps running; the switch silences it and brings it back.
    bar->erBtn()->click();
    pass = run(pulseTrain(1.0));
    EXPECT_EQ(peak(pass.headphones), 0);
    EXPECT_GT(active(pass.virtualDevice).size(), 4800u);
    bar->erBtn()->click();
    pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.headphones).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.headphones)), 6000);
}

TEST_F(AudioViewsOnServerTest, PickersFollowDevicesAndTheDefault) {
    std::unique_ptr<AudioSetupLeftView> panel(make<AudioSetupLeftView>());
    DevicePicker* input = panel->inputPicker();
    auto titles = [&] {
        QStringList list;
        for (const auto& item : input->menu()->items)
            list << item.title;
        return list;
    };
    EXPECT_EQ(titles(), QStringList({"Follow system (Test Microphone)", "Test Microphone"}));
    EXPECT_EQ(panel->outputPicker()->titleLabel()->text(), "Follow system (Test Headphones)");

    QString module;
    ASSERT_TRUE(server_->pactl({"load-module", "module-remap-source", "source_name=second_mic",
                               "master=test_microphone_feed.monitor",
                               "source_properties=\"device.description='Second Mic'\""},
                              &module));
    ASSERT_TRUE(processEventsUntil([&] { return titles().contains("Second Mic"); }));

    // The system default moves: the first entry and the microphone follow it.
    ASSERT_TRUE(server_->pactl({"set-default-source", "second_mic"}));
    ASSERT_TRUE(processEventsUntil([&] { return input->titleLabel()->text() == "Follow system (Second Mic)"; }));
    EXPECT_EQ(manager->defaultInputDevice->name, "Second Mic");

    // Chosen explicitly, then unplugged: the list drops it and the microphone falls back to the
    // first other device.
    input->menu()->items[titles().indexOf("Second Mic")].action();
    EXPECT_FALSE(manager->isSelectDefaultInputDevice);
    ASSERT_TRUE(server_->pactl({"unload-module", module.trimmed()}));
    ASSERT_TRUE(processEventsUntil([&] { return !titles().contains("Second Mic"); }));
    ASSERT_TRUE(processEventsUntil([&] { return manager->defaultInputDevice && manager->defaultInputDevice->name == "Test Microphone"; }));
    panel->reloadInput();
    EXPECT_EQ(input->titleLabel()->text(), "Test Microphone");
}
