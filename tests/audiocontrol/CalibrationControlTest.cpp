/*
 * Covers the calibration of a voice from a user's recording: storing the two values, validating
 * them, and running the check. Values are kept under a key made of user, voice and a suffix, in
 * memory and in UserDefaults, so changing the user or the voice changes which values count. A
 * recording likewise belongs to the user who made it. The check runs with the microphone closed,
 * and its result arrives through the event loop, so drainEvents() must come before the result is
 * examined.
 */
#include "ControlFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

class CalibrationControlTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        start({in("Mic"), out("Speakers")}, "Mic", "Speakers");
        // User "u1" and voice 7 are in place before every test, so values saved without further
        // changes get keys starting with "u1-7-".
        user->current = "u1";
        voices->setSpeakerModel(voice(7));
        log.take();
    }

    // Creates missing parent folders, since opening a file for writing does not. A failed
    // ASSERT_TRUE leaves just this helper, not the calling test.
    static void writeFile(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

TEST_F(CalibrationControlTest, ValuesAreKeptPerUserAndVoice) {
    manager->finishSignCheck(0.5f, -2.0f);
    EXPECT_EQ(manager->speakerSignData.value("u1-7-singproA"), 0.5f);
    EXPECT_EQ(manager->speakerSignData.value("u1-7-singproB"), -2.0f);
    EXPECT_TRUE(manager->hasSignData(voice(7)));
    EXPECT_FALSE(manager->hasSignData(voice(8)));
    // A voice without an id cannot form a key, so it counts as not calibrated, like no voice at
    // all.
    EXPECT_FALSE(manager->hasSignData(voice(std::nullopt)));
    EXPECT_FALSE(manager->hasSignData(nullptr));

    user->current = "u2";
    EXPECT_FALSE(manager->hasSignData(voice(7)));
    manager->saveSignData(1.0f, 3.0f);
    user->current.reset();
    EXPECT_FALSE(manager->hasSignData(voice(7)));
    manager->saveSignData(9.0f, 9.0f);  // nobody signed in: nothing stored
    // Two users with two values each for voice 7 make four entries. The save without a user has
    // added none.
    EXPECT_EQ(manager->speakerSignData.size(), 4);

    // Read back by the next launch.
    voices.reset();
    manager.reset();
    createManagers();
    user->current = "u1";
    EXPECT_TRUE(manager->hasSignData(voice(7)));
    EXPECT_EQ(manager->speakerSignData.value("u2-7-singproB"), 3.0f);

    manager->speakerSignData.remove("u1-7-singproB");  // one of the two is not enough
    // Both values are needed to apply a calibration, so half a pair counts as none.
    EXPECT_FALSE(manager->hasSignData(voice(7)));
}

TEST_F(CalibrationControlTest, StoredValuesSurviveASaveBeforeTheDevicesAreSetUp) {
    manager->finishSignCheck(0.5f, -2.0f);
    voices.reset();
    manager.reset();
    // A launch without a monitor device never runs the start-up load.
    devices.setSystem({in("Mic")}, "Mic", QString());
    createManagers();
    voices->setSpeakerModel(voice(9));
    manager->saveSignData(1.0f, 1.0f);
    // Two stored values for voice 7 and two new ones for voice 9. If the save wrote out a map that
    // had not been loaded first, the older pair would be overwritten and the size would be 2.
    EXPECT_EQ(UserDefaults::standard().dictionary("SpeakerSignArray")->size(), 4);
}

TEST_F(CalibrationControlTest, StoredValuesOfAnotherTypeAreIgnored) {
    manager->finishSignCheck(0.5f, -2.0f);
    const auto before = manager->speakerSignData;
    // One entry is a string, and that makes the whole dictionary unusable: the number stored for
    // voice 8 is not taken over either, and the values in memory stay.
    UserDefaults::standard().setDictionary("SpeakerSignArray", {{"u1-7-singproA", "high"}, {"u1-8-singproA", 1.0}});
    manager->loadSpeakerSignData();
    EXPECT_EQ(manager->speakerSignData, before);
    UserDefaults::standard().setString("SpeakerSignArray", "x");
    manager->loadSpeakerSignData();
    EXPECT_EQ(manager->speakerSignData, before);
}

// Values beyond the panel's ranges, stored by an older build, are dropped: that voice is
// calibrated again.
TEST_F(CalibrationControlTest, StoredValuesOutsideThePanelsRangesAreDropped) {
    // Each value is judged by itself. For voice 7, 32.4 is above 30 and goes, while -107.7 lies
    // within ±200 and stays. For voice 8, 6.9 stays and -782 goes. Voice 9 sits exactly on the
    // limits, -30 and 200, and keeps both, so it alone still counts as calibrated.
    UserDefaults::standard().setDictionary("SpeakerSignArray", {{"u1-7-singproA", 32.4}, {"u1-7-singproB", -107.7},
                                                                {"u1-8-singproA", 6.9}, {"u1-8-singproB", -782},
                                                                {"u1-9-singproA", -30}, {"u1-9-singproB", 200}});
    manager->loadSpeakerSignData();
    EXPECT_EQ(manager->speakerSignData.keys(),
              (QStringList{"u1-7-singproB", "u1-8-singproA", "u1-9-singproA", "u1-9-singproB"}));
    EXPECT_FALSE(manager->hasSignData(voice(7)));
    EXPECT_FALSE(manager->hasSignData(voice(8)));
    EXPECT_TRUE(manager->hasSignData(voice(9)));
}

// A take replaces its recorder's values only: another user, even one whose uid starts as this
// one's, keeps theirs and is not asked to record again.
TEST_F(CalibrationControlTest, NewRecordingReplacesOnlyItsUsersValues) {
    manager->finishSignCheck(0.5f, -2.0f);
    voices->setSpeakerModel(voice(8));
    manager->finishSignCheck(1.0f, 2.0f);
    // "u2-7" is the awkward neighbour: its key "u2-7-8-singproA" also starts with "u2-". Deleting
    // the values of "u2" by that prefix would take these along.
    for (const char* uid : {"u2", "u2-7"}) {
        user->current = uid;
        manager->finishSignCheck(3.0f, 4.0f);
    }
    log.take();
    // Stands in for the recorder, which leaves its take at the input path. saveRecoderFile() then
    // stores the data at the path used for calibration.
    writeFile(AudioDeviceManager::recoderInputFilePath(), "RIFF-take");
    const auto take = AudioDeviceManager::recoderInputData();
    ASSERT_TRUE(take);
    user->current = "u2";
    manager->saveRecoderFile(*take);
    EXPECT_TRUE(AudioDeviceManager::hasRecoderFile());
    QFile kept(AudioDeviceManager::recoderFilePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "RIFF-take");
    EXPECT_FALSE(manager->hasSignData(voice(8)));
    EXPECT_EQ(log.take(), (QStringList{"post:RecordSignProSucess", "post:SpeakerChange"}));
    const QStringList others = {"u1-7-singproA", "u1-7-singproB", "u1-8-singproA", "u1-8-singproB",
                                "u2-7-8-singproA", "u2-7-8-singproB"};
    // Eight values were saved, two each for "u1-7", "u1-8", "u2-8" and "u2-7-8". The new take
    // removes the pair of "u2", and the stored dictionary has to match the six left in memory.
    EXPECT_EQ(manager->speakerSignData.keys(), others);
    EXPECT_EQ(UserDefaults::standard().dictionary("SpeakerSignArray")->keys(), others);

    user->current = "u1";
    manager->isOpenSignMode = true;
    voices->setSpeakerModel(voice(7));
    // Sign mode is on, but voice 7 still has its values for "u1", so choosing it starts no check
    // and opens no recorder.
    EXPECT_EQ(log.take(), (QStringList{"canVoice:1", "post:SpeakerChange"}));
    EXPECT_TRUE(manager->isOpenMicrophone);
    EXPECT_EQ(manager->speakerSignData.value("u1-7-singproB"), -2.0f);
}

TEST_F(CalibrationControlTest, ModeOnWithoutRecordingOpensTheRecorder) {
    manager->isOpenSignMode = true;
    manager->checkSignMode();
    EXPECT_FALSE(manager->isOpenMicrophone);
    // Remembers that the microphone was open when the recorder closed it, so that a successful
    // calibration can open it again.
    EXPECT_TRUE(manager->isNeedOpenMicrophone);
    EXPECT_EQ(log.take(), (QStringList{"stopCapture", "post:isOpenMicrophone=0", "recorderDialog"}));

    manager->startSignCapture();
    // This microphone is not on Bluetooth, so the recorder starts at once without the overlay.
    EXPECT_EQ(log.take(), (QStringList{"recorder:Mic", "recorderStart"}));
}

TEST_F(CalibrationControlTest, VoiceWithoutValuesIsCheckedAtOnceWhenARecordingExists) {
    manager->saveRecoderFile("RIFF");
    log.take();
    manager->isOpenSignMode = true;
    engine.checkResult = std::pair(0.25f, 1.5f);
    voices->setSpeakerModel(voice(8));
    // The check is requested inside setSpeakerModel() already. Its result is what waits for
    // drainEvents().
    EXPECT_EQ(engine.checkedPath, AudioDeviceManager::recoderFilePath());
    drainEvents();
    settle();
    // SpeakerChange is posted between "check" and "loaded" because the voice change finishes while
    // the result is still queued. Once it arrives, the overlay goes before the message, and the
    // microphone opens again through the usual reset, which puts "starCapture" last.
    EXPECT_EQ(log.take(), (QStringList{"canVoice:1", "stopCapture", "post:isOpenMicrophone=0", "loading", "check",
                                       "post:SpeakerChange", "loaded", "toast:Automatic calibration successful",
                                       "post:isOpenMicrophone=1", "reset", "post:stopSignProCheck",
                                       "starCapture"}));
    EXPECT_TRUE(manager->hasSignData(voice(8)));
    EXPECT_TRUE(manager->isOpenMicrophone);
    // Cleared once the microphone is open again, otherwise a later calibration could open one that
    // the user had switched off.
    EXPECT_FALSE(manager->isNeedOpenMicrophone);

    voices->setSpeakerModel(voice(8));  // calibrated now: nothing more to do
    EXPECT_EQ(log.take(), (QStringList{"canVoice:1", "post:SpeakerChange"}));
}

// A take is its recorder's own: the next user to sign in is asked for a take of their own, never
// calibrated from it, and the recorder still has it on signing in again.
TEST_F(CalibrationControlTest, AnotherUsersTakeNeverCalibrates) {
    manager->saveRecoderFile("RIFF-take");
    manager->isOpenSignMode = true;
    engine.checkResult = std::pair(0.25f, 1.5f);
    user->current = "u2";
    log.take();
    voices->setSpeakerModel(voice(8));
    // The recording of "u1" still exists, but the check is not even requested for "u2": the
    // recorder opens instead.
    EXPECT_TRUE(engine.checkedPath.isEmpty());
    EXPECT_TRUE(log.take().contains("recorderDialog"));
    EXPECT_FALSE(AudioDeviceManager::hasRecoderFile());  // the settings offer "Record", not "Record Again"

    user->current = "u1";
    voices->setSpeakerModel(voice(9));
    EXPECT_EQ(engine.checkedPath, AudioDeviceManager::recoderFilePath());
    EXPECT_FALSE(log.take().contains("recorderDialog"));

    // A take kept without a uid, or before takes had owners, is nobody's.
    UserDefaults::standard().remove("RecoderOwner");
    // The file itself is still there. Without the owner entry it cannot be assigned to a user, so
    // it counts as missing.
    EXPECT_FALSE(AudioDeviceManager::hasRecoderFile());
    user->current.reset();
    manager->saveRecoderFile("RIFF-take");
    EXPECT_FALSE(AudioDeviceManager::hasRecoderFile());
    // Signing in afterwards does not make the ownerless take this user's own.
    user->current = "u1";
    EXPECT_FALSE(AudioDeviceManager::hasRecoderFile());
}

TEST_F(CalibrationControlTest, FailedCheckKeepsTheMicrophoneClosed) {
    manager->saveRecoderFile("");
    log.take();
    // The microphone is off beforehand, so the expected log has no "stopCapture", and
    // isNeedOpenMicrophone stays false.
    manager->isOpenMicrophone = false;
    manager->isOpenSignMode = true;
    manager->checkSignMode();
    drainEvents();
    EXPECT_EQ(log.take(), (QStringList{"loading", "check", "loaded", "toast:The file data is empty"}));
    EXPECT_FALSE(manager->isNeedOpenMicrophone);
    EXPECT_TRUE(manager->speakerSignData.isEmpty());

    // A microphone that was off before the calibration stays off after it.
    engine.checkResult = std::pair(0.1f, 0.2f);
    manager->checkRecoderFile();
    drainEvents();
    EXPECT_FALSE(manager->isOpenMicrophone);
    EXPECT_FALSE(log.lines.contains("post:isOpenMicrophone=1"));
}

// A result beyond what the panel takes (intonation ±30, pitch ±200) is a failed calibration:
// nothing is stored or applied, no success is shown and the microphone stays closed.
TEST_F(CalibrationControlTest, ResultOutsideThePanelsRangesIsAFailure) {
    manager->saveRecoderFile("RIFF-take");
    // Closes the open microphone and notes that it should come back. A refused result must leave
    // both as they are, so that a later success can still reopen it.
    manager->showRecoderView();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The first three break one limit each, the fourth both. NaN needs its own row because
    // comparisons with it are false: a test for "below the minimum or above the maximum" would let
    // it through.
    const std::pair<float, float> refused[] = {{30.5f, 0.f}, {-31.f, 0.f}, {0.f, 200.5f},
                                               {32.4f, -782.f}, {nan, 0.f}, {0.f, -inf}};
    for (const auto& result : refused) {
        SCOPED_TRACE(testing::PrintToString(result));
        engine.checkResult = result;
        log.take();
        manager->checkRecoderFile();
        drainEvents();
        EXPECT_EQ(log.take(),
                  (QStringList{"loading", "check", "loaded", "toast:" + AudioDeviceManager::outOfRangeText}));
        EXPECT_TRUE(manager->speakerSignData.isEmpty());
        EXPECT_FALSE(manager->isOpenMicrophone);
        EXPECT_TRUE(manager->isNeedOpenMicrophone);
    }
    // The ranges' ends are values the panel shows.
    engine.checkResult = std::pair(-30.f, 200.f);
    manager->checkRecoderFile();
    drainEvents();
    EXPECT_TRUE(log.take().contains("toast:Automatic calibration successful"));
    EXPECT_EQ(manager->speakerSignData.value("u1-7-singproB"), 200.f);
    // The request to reopen has survived the six refusals, so the first accepted result opens the
    // microphone.
    EXPECT_TRUE(manager->isOpenMicrophone);
}

TEST_F(CalibrationControlTest, FailedSaveKeepsTheValuesAndReportsIt) {
    manager->finishSignCheck(0.5f, -2.0f);
    log.take();
    QDir().mkpath(AudioDeviceManager::recoderFilePath());  // a folder where the file should go
    manager->saveRecoderFile("RIFF-take");
    // The old values may go only after the new take has been written. With the write failing,
    // nothing is posted, and both values remain in memory and in UserDefaults.
    EXPECT_EQ(log.take(), QStringList{"toast:Saving the recording failed"});
    EXPECT_TRUE(manager->hasSignData(voice(7)));
    EXPECT_EQ(UserDefaults::standard().dictionary("SpeakerSignArray")->size(), 2);
}
