// The audio guide on a private sound server, driving the real audio road: the device step
// lists the server's devices, the user hears the raw and then the converted voice on the
// monitor and muting the monitor covers the page.
#include "AudioGuideController.h"
#include "AuthManager.h"
#include "NotificationCenter.h"
#include "Window.h"
#include "audiosettings/ManagedRoadFixture.h"

using namespace SignalAnalysis;

class AudioGuideOnServerTest : public ManagedRoadFixture {
protected:
    void SetUp() override {
        services = AudioControlServices::current();
        AudioControlServices::current().feedback = feedback;
        ManagedRoadFixture::SetUp();
        AuthManager::shared().resetForTests();
        // A voice is ready, as once the engine holds one.
        manager->isCanOfVoice = true;
        route.changeCanVoiceStatus(true);
        window = std::make_unique<Window>(Window::Titled);
        window->setContentSize(QSize(936, 666));
        guide = new AudioGuideController;
        window->setContentViewController(guide);
        window->show();
        drainEvents();
    }

    void TearDown() override {
        window.reset();
        ManagedRoadFixture::TearDown();
        AudioControlServices::current() = services;
        AuthManager::shared().resetForTests();
        drainEvents();
    }

    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>(log);
    AudioControlServices services;
    std::unique_ptr<Window> window;
    AudioGuideController* guide = nullptr;
};

TEST_F(AudioGuideOnServerTest, HearYourselfRawThenConvertedAndMuteOverlay) {
    EXPECT_TRUE(log.lines.contains("toast:sdkraToken不存在"));
    guide->showDeviceStep();
    QStringList titles;
    for (const auto& item : guide->audioGuideListView()->input().picker->menu()->items)
        titles << item.title;
    EXPECT_EQ(titles, QStringList({"Follow system (Test Microphone)", "Test Microphone"}));
    EXPECT_EQ(guide->audioGuideListView()->output().picker->titleLabel()->text(), "Follow system (Test Headphones)");
    ASSERT_TRUE(settle([&] { return road.captureState() == MiniAudioManager::Running; }));

    // Raw: the train's 16000 peak reaches the monitor as 1.5 × 16000.
    Pass pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.headphones).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.headphones)), 24000);

    // The test step: the guide voice is asked of the engine and the monitor plays converted.
    guide->showTestStep();
    EXPECT_TRUE(log.lines.contains("setSpeaker:28@48000"));
    engine.completeResets();
    drainEvents();
    AudioGuideSucessRightView* page = guide->audioGuideSucessRightView();
    pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.headphones).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.headphones)), 6000);

    // Muting the monitor device covers the page; unmuting uncovers it.
    ASSERT_TRUE(server_->pactl({"set-sink-mute", "test_headphones", "1"}));
    ASSERT_TRUE(processEventsUntil([&] { return page->audioGuideMuteRightView->isVisible(); }));
    ASSERT_TRUE(server_->pactl({"set-sink-mute", "test_headphones", "0"}));
    ASSERT_TRUE(processEventsUntil([&] { return !page->audioGuideMuteRightView->isVisible(); }));

    guide->showEndStep();
    EXPECT_FALSE(manager->isOpenMicrophone);
    ASSERT_TRUE(settle([&] { return road.captureState() != MiniAudioManager::Running; }));
}
