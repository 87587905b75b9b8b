/*
 * Covers changing the voice, from the request through lookup, download and confirmation to the
 * applied voice or the error message. voices->changeSpeaker() sends the request to the simulated
 * engine, and the test then answers as the engine would, with speakerSuccess() or
 * speakerFailure(). Until that answer arrives, voice and switches must stay as they are. Answers
 * may come from another thread, so drainEvents() has to run before their effects can be checked.
 */
#include "ControlFixture.h"

class AudioManagerTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        start({in("Mic"), out("Speakers")}, "Mic", "Speakers");
        log.take();
    }
    int completions = 0;
    // Passed as the completion, so that tests can tell a confirmed switch from one that is pending
    // or has failed.
    std::function<void()> count = [this] { ++completions; };
};

// Nothing touches the engine or the voice changer before the switch is confirmed; then the voice
// changer comes on and the engine is reset (the old voice fades out) before the voice is set.
TEST_F(AudioManagerTest, CachedVoiceSwitchesTheVoiceChangerOnWhenConfirmed) {
    // With this entry, voice 5 goes straight to "setSpeaker". An id without an entry makes the
    // catalogue reload first.
    engine.states[5] = 1;
    const auto chosen = voice(5);
    manager->isChangeOfVoice = false;
    voices->changeSpeaker(chosen, count);
    EXPECT_FALSE(manager->isChangeOfVoice);
    EXPECT_EQ(log.take(), (QStringList{"setSpeaker:5@48000"}));
    // The request is out, but the chosen voice is not yet the current one: that waits for the
    // confirmation.
    EXPECT_EQ(voices->speakerModel(), nullptr);

    // The confirmation may come from the engine's queue.
    std::thread([&] { engine.speakerSuccess("id1:a"); }).join();
    drainEvents();
    EXPECT_TRUE(manager->isChangeOfVoice);
    EXPECT_EQ(voices->speakerModel(), chosen);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(manager->isCanOfVoice);
    EXPECT_EQ(log.take(), (QStringList{"reset", "post:changeOfVoice", "canVoice:1", "post:SpeakerChange"}));
}

// A failed switch shows its message and leaves the voice, the engine and the voice changer as
// they were.
TEST_F(AudioManagerTest, FailedSwitchShowsTheMessageAndTouchesNothing) {
    engine.states[5] = 1;
    // Run with the voice changer off and on, since a failure has to preserve either state and not
    // simply leave it off.
    for (bool changerOn : {false, true}) {
        SCOPED_TRACE(changerOn);
        manager->isChangeOfVoice = changerOn;
        voices->changeSpeaker(voice(5), count);
        std::thread([&] { engine.speakerFailure("Switching voice failed:busy"); }).join();
        drainEvents();
        EXPECT_EQ(voices->speakerModel(), nullptr);
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(manager->isChangeOfVoice, changerOn);
        EXPECT_EQ(log.take(), (QStringList{"setSpeaker:5@48000", "toast:Switching voice failed:busy"}));
    }
}

TEST_F(AudioManagerTest, MissingFilesAreDownloadedThroughTheDialogFirst) {
    engine.states[6] = 2;
    engine.missingFiles = true;
    voices->changeSpeaker(voice(6), count);
    EXPECT_EQ(log.take(), QStringList{"downloadDialog"});
    ASSERT_TRUE(downloadDialog->dismiss);
    // missingFiles is still true here, as after a download that failed. Closing the dialog sends
    // the request regardless and leaves it to the engine to accept or refuse it.
    downloadDialog->dismiss();  // also after a failed download
    EXPECT_EQ(log.take(), (QStringList{"setSpeaker:6@48000"}));

    engine.missingFiles = false;
    voices->changeSpeaker(voice(6), count);
    EXPECT_EQ(log.take(), (QStringList{"setSpeaker:6@48000"}));
}

TEST_F(AudioManagerTest, UnknownVoiceReloadsTheCatalogueOnce) {
    voices->changeSpeaker(voice(9), count);
    drainEvents();
    // The reload did not bring voice 9, so the search ends with a message. A second reload would
    // repeat the same answer.
    EXPECT_EQ(engine.catalogueReloads, 1);
    EXPECT_EQ(log.take(), (QStringList{"getSpeakerList", "toast:" + AudioManager::takenDownText}));

    // Fills in the voice during the reload, so the lookup afterwards succeeds and the same request
    // goes on to "setSpeaker".
    engine.onCatalogueReload = [&] { engine.states[9] = 1; };  // the reload brings the voice
    voices->changeSpeaker(voice(9), count);
    EXPECT_EQ(log.take(), (QStringList{"getSpeakerList", "setSpeaker:9@48000"}));

    // A failed reload says nothing about the voice itself, so the message gives the reload's error
    // and does not claim that the voice was taken down.
    engine.catalogueOk = false;
    voices->changeSpeaker(voice(10), count);
    drainEvents();
    EXPECT_EQ(log.take(), (QStringList{"getSpeakerList", "toast:Resource acquisition failed:offline"}));

    voices->changeSpeaker(voice(std::nullopt), count);  // no id: nothing
    voices->changeSpeaker(nullptr, count);
    EXPECT_TRUE(log.take().isEmpty());
}

// Whatever way a switch fails, `failed` runs once after the message, and the completion never.
TEST_F(AudioManagerTest, EveryFailedSwitchEndsInFailedOnce) {
    engine.states[5] = 1;
    struct Case {
        const char* name;
        VoiceRef voice;
        // sdkRefuses marks the row that gets as far as the engine and needs a failure sent by the
        // test. The other rows fail before a request goes out.
        bool catalogueOk, sdkRefuses;
        QString toast;
    } cases[] = {
        {"refused by the SDK", voice(5), true, true, "toast:Switching voice failed:busy"},
        {"taken down", voice(9), true, false, "toast:" + AudioManager::takenDownText},
        {"catalogue unreachable", voice(10), false, false, "toast:Resource acquisition failed:offline"},
        {"no id", voice(std::nullopt), true, false, {}},
        {"no voice", nullptr, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.catalogueOk = c.catalogueOk;
        completions = 0;
        voices->changeSpeaker(c.voice, count, [this] { log.add("failed"); });
        if (c.sdkRefuses)
            engine.speakerFailure("Switching voice failed:busy");
        drainEvents();
        // Keeps the message and the callback and drops the steps before them, which differ from
        // row to row.
        const QStringList ends = log.take().filter(QRegularExpression("^(toast|failed)"));
        // The rows without a usable voice have no message, so "failed" is expected alone.
        EXPECT_EQ(ends, c.toast.isEmpty() ? QStringList{"failed"} : QStringList({c.toast, "failed"}));
        EXPECT_EQ(completions, 0);
    }
}

TEST_F(AudioManagerTest, NoVoicePostsNothing) {
    VoiceRef seen;
    voices->clickChangeSpeakerClosure = [&](const VoiceRef& v) { seen = v; };
    voices->setSpeakerModel(voice(3));
    // The closure hears of the new voice when it is set. Clearing the voice afterwards posts
    // nothing and leaves isCanOfVoice as it was.
    EXPECT_EQ(seen->voiceId(), 3);
    log.take();
    voices->setSpeakerModel(nullptr);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_TRUE(manager->isCanOfVoice);
}
