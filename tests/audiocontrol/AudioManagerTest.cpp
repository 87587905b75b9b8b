#include "ControlFixture.h"

class AudioManagerTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        start({in("Mic"), out("Speakers")}, "Mic", "Speakers");
        log.take();
    }
    int completions = 0;
    std::function<void()> count = [this] { ++completions; };
};

TEST_F(AudioManagerTest, CachedVoiceSwitchesTheVoiceChangerOnAtOnceAndIsSetWhenConfirmed) {
    engine.states[5] = 1;
    const auto chosen = voice(5);
    manager->isChangeOfVoice = false;
    voices->changeSpeaker(chosen, count);
    EXPECT_TRUE(manager->isChangeOfVoice);
    EXPECT_EQ(log.take(), (QStringList{"setSpeaker:5@48000", "reset", "post:changeOfVoice"}));
    EXPECT_EQ(voices->speakerModel(), nullptr);

    // The confirmation may come from the engine's queue.
    std::thread([&] { engine.speakerSuccess("id1:a"); }).join();
    drainEvents();
    EXPECT_EQ(voices->speakerModel(), chosen);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(manager->isCanOfVoice);
    EXPECT_EQ(log.take(), (QStringList{"canVoice:1", "post:SpeakerChange"}));
}

TEST_F(AudioManagerTest, FailedSwitchShowsTheMessageAndKeepsTheVoice) {
    engine.states[5] = 1;
    voices->changeSpeaker(voice(5), count);
    std::thread([&] { engine.speakerFailure("Switching voice failed:busy"); }).join();
    drainEvents();
    EXPECT_EQ(voices->speakerModel(), nullptr);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(log.lines.contains("toast:Switching voice failed:busy"));
}

TEST_F(AudioManagerTest, MissingFilesAreDownloadedThroughTheDialogFirst) {
    engine.states[6] = 2;
    engine.missingFiles = true;
    voices->changeSpeaker(voice(6), count);
    EXPECT_EQ(log.take(), QStringList{"downloadDialog"});
    ASSERT_TRUE(downloadDialog->dismiss);
    downloadDialog->dismiss();  // also after a failed download
    EXPECT_EQ(log.take(), (QStringList{"setSpeaker:6@48000", "reset", "post:changeOfVoice"}));

    engine.missingFiles = false;
    voices->changeSpeaker(voice(6), count);
    EXPECT_EQ(log.take(), (QStringList{"setSpeaker:6@48000", "reset", "post:changeOfVoice"}));
}

TEST_F(AudioManagerTest, UnknownVoiceReloadsTheCatalogueOnce) {
    voices->changeSpeaker(voice(9), count);
    drainEvents();
    EXPECT_EQ(engine.catalogueReloads, 1);
    EXPECT_EQ(log.take(), (QStringList{"getSpeakerList", "toast:" + AudioManager::takenDownText}));

    engine.onCatalogueReload = [&] { engine.states[9] = 1; };  // the reload brings the voice
    voices->changeSpeaker(voice(9), count);
    EXPECT_EQ(log.take(), (QStringList{"getSpeakerList", "setSpeaker:9@48000", "reset", "post:changeOfVoice"}));

    engine.catalogueOk = false;
    voices->changeSpeaker(voice(10), count);
    drainEvents();
    EXPECT_EQ(log.take(), (QStringList{"getSpeakerList", "toast:Resource acquisition failed:offline"}));

    voices->changeSpeaker(voice(std::nullopt), count);  // no id: nothing
    voices->changeSpeaker(nullptr, count);
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(AudioManagerTest, NoVoicePostsNothing) {
    VoiceRef seen;
    voices->clickChangeSpeakerClosure = [&](const VoiceRef& v) { seen = v; };
    voices->setSpeakerModel(voice(3));
    EXPECT_EQ(seen->voiceId(), 3);
    log.take();
    voices->setSpeakerModel(nullptr);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_TRUE(manager->isCanOfVoice);
}
