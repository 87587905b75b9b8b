/*
 * Checks the manager singleton's answers to refused calls, catalogue lookups, block conversion,
 * calibration and environment changes. A test installs a catalogue as JSON text, marks files as
 * present by putting them in the cache, and then asks the manager or the singletons behind it. The
 * engine is a test double that records its calls and whose loaded flag and calibration outcome are
 * set by hand, so no real voice is needed. Several checks read a callback's effect on the very
 * next line, so those callbacks must run before the call returns.
 */
#include "AppConfig.h"
#include "CannedServer.h"
#include "SdkFixture.h"
#include "ZVRtvcManager.h"
#include "support/EventLoop.h"

#include <QJsonArray>

namespace {
// The entries cover the awkward cases: a model URL with a query, one that does not parse, a file
// entry without a URL, two voices with id 28, two voices sharing one speaker-info URL, a voice
// without that URL, and a bare number in place of a voice.
const char* catalogue = R"({
  "binFiles": [
    {"id": 1, "file": "https://f.example/m/decoder.bin"},
    {"id": 2, "file": "https://f.example/m/encoder.bin?v=2"},
    {"file": "http://bad host/m/vocoder.bin"},
    {"id": 4},
    {"id": 5, "file": "https://f.example/m/cached.bin"}
  ],
  "speakers": [
    {"id": 28, "speakerInfo": "https://f.example/s/28", "name": "first"},
    {"id": 28, "speakerInfo": "https://f.example/s/other", "name": "second"},
    {"id": 29, "speakerInfo": "https://f.example/s/shared"},
    {"id": 30, "speakerInfo": "https://f.example/s/shared"},
    {"id": 31},
    {"id": 32, "speakerInfo": "https://f.example/s/32"},
    7
  ]})";

}  // namespace

class ManagerTest : public SdkTest {
protected:
    ZVRtvcManager& sdk = ZVRtvcManager::shared();
};

// The order of the checks matters: login is tested before the catalogue, so voice 28 first fails
// as not logged in, and only after the flag is set as having no current voice.
TEST_F(ManagerTest, RefusalsAtOnceWithoutARequest) {
    CannedServer server;
    AppConfig::setTestOrigin(server.origin());
    std::vector<QString> messages;
    auto record = [&](const QString& message) { messages.push_back(message); };
    sdk.getSpeakerList([] { FAIL(); }, record);
    sdk.setSpeaker(28, 48000, [](const QString&) { FAIL(); }, record);
    // Setting the flag directly skips the login request, which would otherwise show up in the
    // server's log.
    ZVRtvcInfoManager::shared().isLogin = true;
    sdk.setSpeaker(28, 48000, [](const QString&) { FAIL(); }, record);  // no catalogue
    setCatalogue(catalogue);
    sdk.setSpeaker(99, 48000, [](const QString&) { FAIL(); }, record);
    EXPECT_EQ(messages, (std::vector<QString>{"User not logged in", "User not logged in", "No current voice",
                                              "No current voice"}));
    // A request may only leave once the event loop runs, so the loop is drained before the log is
    // read; otherwise an empty log would prove nothing.
    drainEvents();
    EXPECT_TRUE(server.log.isEmpty());
}

TEST_F(ManagerTest, CatalogueQueries) {
    // Without a catalogue the queries answer with 0, no item and false instead of failing.
    EXPECT_EQ(sdk.speakerResourceState(28), 0);
    EXPECT_FALSE(sdk.speakerItem(28));
    EXPECT_FALSE(sdk.prepareMissingDownloads());
    setCatalogue(catalogue);
    // Being in the cache is all that counts here; the content "x" is never decoded.
    putInCache("https://f.example/s/32", "x");
    putInCache("https://f.example/m/cached.bin", "x");

    // Of two voices with the same id the first one is found, unlike model files, where the later
    // entry with an id is used.
    EXPECT_EQ(sdk.speakerItem(28)->name, "first");
    // 2 means the speaker-info file has still to be downloaded, 1 that it is cached, and 0 that
    // the voice is unknown or names no such file.
    EXPECT_EQ(sdk.speakerResourceState(28), 2);
    EXPECT_EQ(sdk.speakerResourceState(31), 0);  // no speaker-info URL
    EXPECT_EQ(sdk.speakerResourceState(99), 0);
    EXPECT_EQ(sdk.speakerResourceState(32), 1);

    // Model files first, then speaker-info files, in catalogue order; a shared URL twice; a URL
    // that does not parse is always missing.
    const QStringList missing{"https://f.example/m/decoder.bin", "https://f.example/m/encoder.bin?v=2",
                              "http://bad host/m/vocoder.bin",   "https://f.example/s/28",
                              "https://f.example/s/other",       "https://f.example/s/shared",
                              "https://f.example/s/shared"};
    EXPECT_EQ(ZVRtvcDownFileManager::shared().missingFiles(), missing);
    // A leftover entry from an earlier round, to show that preparing a new round clears the
    // finished list.
    ZVRtvcDownFileManager::shared().downSucessStringArray = {"x"};
    EXPECT_TRUE(sdk.prepareMissingDownloads());
    EXPECT_EQ(ZVRtvcDownFileManager::shared().downStringArray, missing);
    EXPECT_TRUE(ZVRtvcDownFileManager::shared().downSucessStringArray.isEmpty());

    // Nothing missing: false, and the pending list stays.
    setCatalogue(R"({"binFiles": [], "speakers": [{"id": 32, "speakerInfo": "https://f.example/s/32"}]})");
    // The only voice left is 32, whose speaker-info file was cached above.
    EXPECT_EQ(ZVRtvcDownFileManager::shared().missingFiles(), QStringList{});
    EXPECT_FALSE(sdk.prepareMissingDownloads());
    EXPECT_EQ(ZVRtvcDownFileManager::shared().downStringArray, missing);
}

// The byte-array form must hand back a non-null array even when nothing is converted, so a caller
// can use the result without a null check.
TEST_F(ManagerTest, PerBlockEntryNeverAbsent) {
    const QByteArray block(8, '\0');
    const QByteArray idle = ZVRtvcManager::realTimeTranscribeData(block, 0, 0.f, 0.f);
    EXPECT_TRUE(idle.isEmpty());
    EXPECT_FALSE(idle.isNull());
    engine->loaded = true;
    // Eight bytes are four 16-bit samples. The input is all zeros, so the 4 found in the last
    // sample can only have come from the engine.
    const QByteArray converted = ZVRtvcManager::realTimeTranscribeData(block, 1, 2.f, 3.f);
    ASSERT_EQ(converted.size(), 8);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(converted.constData())[3], 4);

    // With no engine at all the span form still answers, with the same status as an engine that
    // has no voice loaded.
    ZVRtvcSharedEngine::replaceForTesting(nullptr);
    const int16_t samples[4] = {};
    EXPECT_EQ(ZVRtvcManager::realTimeTranscribeData(std::span<const int16_t>(samples), 0, 0.f, 0.f).status,
              ZorvaneEngine::BlockStatus::NotLoaded);
}

TEST_F(ManagerTest, CalibrationCheckAndReset) {
    std::vector<QString> messages;
    auto record = [&](const QString& message) { messages.push_back(message); };
    // Missing and empty files are turned down before the engine is asked, which the empty call
    // list below confirms.
    sdk.getSoundDataCheck(dir.path() + "/missing.wav", [](float, float) { FAIL(); }, record);
    QFile empty(dir.path() + "/empty.wav");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    sdk.getSoundDataCheck(empty.fileName(), [](float, float) { FAIL(); }, record);
    EXPECT_EQ(messages, (std::vector<QString>{"File data acquisition failed", "The file data is empty"}));
    EXPECT_TRUE(engine->calls.empty());

    QFile take(dir.path() + "/take.wav");
    ASSERT_TRUE(take.open(QIODevice::WriteOnly));
    // Any non-empty content passes the manager's own checks; the bytes are not a real recording,
    // as the test engine supplies the outcome.
    take.write(QByteArray(1000, '\1'));
    take.close();
    std::optional<std::pair<float, float>> values;
    sdk.getSoundDataCheck(take.fileName(), [&](float a, float b) { values = {a, b}; }, record);
    EXPECT_EQ(values, (std::pair{1.5f, 120.f}));
    // Every other outcome is a failure with its own text, never stale or default values.
    using Outcome = ZorvaneEngine::CheckOutcome;
    const std::pair<Outcome, QString> failures[] = {
        {Outcome::Unreadable, "File data acquisition failed"},
        {Outcome::Unsupported, "The recording's format is not supported"},
        {Outcome::Empty, "The file data is empty"},
        {Outcome::NotLoaded, "No voice is loaded"},
        {Outcome::NoVoice, "No voice was found in the recording"},
        {Outcome::NoSpread, "The recording's pitch does not vary enough to calibrate"},
    };
    for (const auto& [outcome, text] : failures) {
        engine->checkOutcome = outcome;
        sdk.getSoundDataCheck(take.fileName(), [](float, float) { FAIL(); }, record);
        // Each text differs from the one before it, so a round that reported nothing would leave
        // the previous text at the back and fail here.
        EXPECT_EQ(messages.back(), text);
    }

    bool reset = false;
    sdk.engineReset([&] { reset = true; });
    EXPECT_TRUE(reset);
    EXPECT_EQ(engine->calls.back(), "reset");
}

TEST_F(ManagerTest, EnvironmentStartsAtProduction) {
    // The two flags run in opposite directions: production true goes with hosts(false), and
    // production false with hosts(true).
    ZVRtvcEnvironment::setProduction(true);
    EXPECT_EQ(ZVRtvcEnvironment::sdkServiceKey(), AppConfig::hosts(false).sdkKey);
    EXPECT_EQ(ZVRtvcEnvironment::sdkBaseURL(), AppConfig::hosts(false).console);
    sdk.setEnvironment(false);
    EXPECT_EQ(ZVRtvcEnvironment::sdkServiceKey(), "abcdefghijklmnopqrstuvwxyz012345");
    EXPECT_EQ(ZVRtvcEnvironment::sdkBaseURL(), AppConfig::hosts(true).console);
}

// Parsing is lenient field by field: a value of the wrong type makes that field absent but keeps
// the voice and its other fields.
TEST_F(ManagerTest, CatalogueParseAndSpeakerInfoFiles) {
    setCatalogue(R"({
      "speakers": [
        {"id": 1, "binFileIds": [1, "2", 3], "name": 5, "coverImage": "c"},
        7,
        {"id": 2.0, "binFileIds": [4.0, 5]},
        {"id": 2.5}
      ],
      "binFiles": {"not": "a list"}})");
    const auto model = ZVRtvcInfoManager::shared().speakerListModel;
    ASSERT_EQ(model->speakers->size(), 4);
    const auto& s = *model->speakers;
    EXPECT_EQ(s[0]->id, 1);
    EXPECT_FALSE(s[0]->binFileIds);  // one element is text
    EXPECT_FALSE(s[0]->name);
    EXPECT_EQ(s[0]->coverImage, "c");
    EXPECT_FALSE(s[1]->id);  // a number still yields an item, with every field absent
    // A number written as 2.0 counts as the integer 2, while 2.5 further down is not rounded and
    // leaves the id absent.
    EXPECT_EQ(s[2]->id, 2);
    EXPECT_EQ(s[2]->binFileIds, (QList<qint64>{4, 5}));
    EXPECT_FALSE(s[3]->id);
    EXPECT_FALSE(model->binFiles);

    // Not an object: the catalogue stays.
    ZVRtvcRequestAPIManager::parseSpeakerList(QJsonValue(QJsonArray{}));
    EXPECT_EQ(ZVRtvcInfoManager::shared().speakerListModel, model);

    // A speaker-info file is one line of base64 without a trailing newline.
    const QByteArray sealed = ZVRtvcCipher::encryptBody("1.5,2,3")->toUtf8();
    for (const auto& [content, expected] : {std::pair{sealed, std::optional<QString>("1.5,2,3")},
                                            std::pair{sealed + "\n", std::optional<QString>()}}) {
        // Both rounds write to the same path, so the file is truncated to keep the first content
        // out of the second.
        QFile file(dir.path() + "/info");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(ZVRtvcRequestAPIManager::readSpeakerInfo(file.fileName()), expected);
    }
    // An absent file gives no value, just like one that cannot be decoded.
    EXPECT_FALSE(ZVRtvcRequestAPIManager::readSpeakerInfo(dir.path() + "/absent"));
}
