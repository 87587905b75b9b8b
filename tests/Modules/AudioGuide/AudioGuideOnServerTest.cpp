// The audio guide on a private sound server, driving the real audio road on a first run (no
// voice ready before the guide): the device step lists the server's devices, the user hears
// the raw and then the converted voice, the ripples follow the spoken level and muting the
// monitor covers the page.
#include "AudioGuideController.h"
#include "AuthManager.h"
#include "NotificationCenter.h"
#include "Window.h"
#include "audiosettings/ManagedRoadFixture.h"

#include <QDir>
#include <climits>
#include <future>

using namespace SignalAnalysis;

class AudioGuideOnServerTest : public ManagedRoadFixture {
protected:
    void SetUp() override {
        services = AudioControlServices::current();
        AudioControlServices::current().feedback = feedback;
        ManagedRoadFixture::SetUp();
        AuthManager::shared().resetForTests();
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

    // The device step, then the test step with the guide voice set by the engine.
    AudioGuideSucessRightView* reachTestStep() {
        guide->showDeviceStep();
        EXPECT_TRUE(settle([&] { return road.captureState() == MiniAudioManager::Running; }));
        guide->showTestStep();
        EXPECT_TRUE(log.lines.contains("setSpeaker:28@48000"));
        engine.speakerSuccess("");
        engine.completeResets();
        drainEvents();
        return guide->audioGuideSucessRightView();
    }

    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>(log);
    AudioControlServices services;
    std::unique_ptr<Window> window;
    AudioGuideController* guide = nullptr;
};

TEST_F(AudioGuideOnServerTest, HearYourselfRawThenConvertedAndMuteOverlay) {
    EXPECT_TRUE(log.lines.contains("toast:sdkraToken不存在"));
    EXPECT_FALSE(manager->isCanOfVoice) << "a first run: no voice ready";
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

    // The test step: once the engine holds the guide voice, both outputs play it converted
    // (the inverted train peaks at 1.5 × 4000), never the raw voice.
    AudioGuideSucessRightView* page = reachTestStep();
    EXPECT_TRUE(manager->isCanOfVoice);
    pass = run(pulseTrain(1.0));
    ASSERT_GT(active(pass.headphones).size(), 4800u);
    ASSERT_GT(active(pass.virtualDevice).size(), 4800u);
    EXPECT_EQ(pulseHeight(active(pass.headphones)), 6000);
    EXPECT_EQ(pulseHeight(active(pass.virtualDevice)), 6000);

    // Muting the monitor device covers the page; unmuting uncovers it.
    ASSERT_TRUE(server_->pactl({"set-sink-mute", "test_headphones", "1"}));
    ASSERT_TRUE(processEventsUntil([&] { return page->audioGuideMuteRightView->isVisible(); }));
    ASSERT_TRUE(server_->pactl({"set-sink-mute", "test_headphones", "0"}));
    ASSERT_TRUE(processEventsUntil([&] { return !page->audioGuideMuteRightView->isVisible(); }));

    guide->showEndStep();
    EXPECT_FALSE(manager->isOpenMicrophone);
    ASSERT_TRUE(settle([&] { return road.captureState() != MiniAudioManager::Running; }));
}

TEST_F(AudioGuideOnServerTest, RipplesFollowTheSpokenLevel) {
    AudioGuideSucessRightView* page = reachTestStep();
    int loudest = INT_MIN;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "microphoneVolume", [&](const QVariant& level) {
        loudest = std::max(loudest, level.toString().toInt());
    });
    EXPECT_FALSE(page->isAnimation);

    // A tone into the test microphone starts the ripples while it plays.
    auto playing = std::async(std::launch::async, [] { return server_->play("test_microphone_feed", sine(3.0, 440, 8000)); });
    const bool rippled = processEventsUntil([&] { return page->isAnimation; }, 10000);
    EXPECT_TRUE(rippled) << "loudest level that reached the page: " << loudest;
    if (rippled) {
        EXPECT_TRUE(page->animationLayer->hasAnimation());
        processEventsUntil([] { return false; }, 1200);  // two copies of the circle under way
        QDir().mkpath("screenshots");
        EXPECT_TRUE(page->grab().save("screenshots/AudioGuideSucessRightView-rippling.png"));
    }
    EXPECT_TRUE(playing.get());

    // The silence after it stops them.
    EXPECT_TRUE(processEventsUntil([&] { return !page->isAnimation; }, 10000));
    EXPECT_FALSE(page->animationLayer->hasAnimation());
}
