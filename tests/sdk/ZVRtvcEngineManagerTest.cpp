#include "MainQueue.h"
#include "SdkFixture.h"
#include "ZVRtvcManager.h"
#include "support/EventLoop.h"

#include <atomic>

namespace {
// Files 1–3 (bid 30, 10, 20) and a second vocoder 4; voices 1 {1,2,3}, 2 {1,2,3}, 3 {1,2,3,4},
// 4 {2,3,4}, 5 without binFileIds, 6 without speakerInfo, 7 {1,2}.
const char* catalogue = R"({
  "binFiles": [
    {"id": 1, "bid": 30, "file": "https://f.example/m/vocoder.bin", "size": 3},
    {"id": 2, "bid": 10, "file": "https://f.example/m/decoder.bin"},
    {"id": 3, "bid": 20, "file": "https://f.example/m/encoder.bin"},
    {"id": 4, "bid": 30, "file": "https://f.example/m/vocoder-b.bin"}
  ],
  "speakers": [
    {"id": 1, "binFileIds": [1, 2, 3], "speakerInfo": "https://f.example/s/1"},
    {"id": 2, "binFileIds": [3, 2, 1], "speakerInfo": "https://f.example/s/2"},
    {"id": 3, "binFileIds": [1, 2, 3, 4], "speakerInfo": "https://f.example/s/3"},
    {"id": 4, "binFileIds": [2, 3, 4], "speakerInfo": "https://f.example/s/4"},
    {"id": 5, "speakerInfo": "https://f.example/s/5"},
    {"id": 6, "binFileIds": [1, 2, 3]},
    {"id": 7, "binFileIds": [1, 2], "speakerInfo": "https://f.example/s/7"}
  ]})";

const QString decoder = "https://f.example/m/decoder.bin", encoder = "https://f.example/m/encoder.bin",
              vocoder = "https://f.example/m/vocoder.bin", vocoderB = "https://f.example/m/vocoder-b.bin";

}  // namespace

class EngineControlTest : public SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        setCatalogue(catalogue);
        for (const auto& url : {decoder, encoder, vocoder, vocoderB})
            putInCache(url, "model");
        for (int id = 1; id <= 7; ++id)
            putInCache(QString("https://f.example/s/%1").arg(id), speakerInfo(id * 100));
    }

    struct Outcome {
        std::optional<QString> success, failure;
    };

    Outcome switchTo(qint64 id) {
        ZVRtvcSpeakerItemRef item;
        for (const auto& candidate : *ZVRtvcInfoManager::shared().speakerListModel->speakers)
            if (candidate->id == id)
                item = candidate;
        Outcome outcome;
        engine->calls.clear();
        ZVRtvcEngineManager::shared().switchSpeaker(
            item, 48000, [&](const QString& text) { outcome.success = text; },
            [&](const QString& message) { outcome.failure = message; });
        return outcome;
    }

    std::string startCall(const QString& a, const QString& b, const QString& c, int style) const {
        return "start " + fileTag(a) + " " + fileTag(b) + " " + fileTag(c) + " 48000 style " + std::to_string(style);
    }
};

TEST_F(EngineControlTest, StartRestyleAndRestartDecisions) {
    using Calls = std::vector<std::string>;
    // Stopped engine: start with the files in ascending bid and the style.
    auto first = switchTo(1);
    EXPECT_EQ(first.success, "id1:2  id2:3  id3:1");
    EXPECT_EQ(engine->calls, (Calls{startCall(decoder, encoder, vocoder, 100)}));
    EXPECT_EQ(ZVRtvcInfoManager::shared().currSpeaker->id, 1);

    // Same files in another order, then a superset: restyle only.
    EXPECT_EQ(switchTo(2).success, "id1:2  id2:3  id3:1");
    EXPECT_EQ(engine->calls, (Calls{"style 200"}));
    EXPECT_EQ(switchTo(3).success, "id1:2  id2:3  id3:1");
    EXPECT_EQ(engine->calls, (Calls{"style 300"}));

    // A voice without the running vocoder: its files and style take the running voice's place.
    auto restart = switchTo(4);
    EXPECT_EQ(restart.success, "id1:2  id2:3  id3:4");
    EXPECT_EQ(engine->calls, (Calls{startCall(decoder, encoder, vocoderB, 400)}));
    EXPECT_EQ(ZVRtvcEngineManager::shared().ids, (QList<qint64>{2, 3, 4}));

    // From {2,3,4} to {1,2,3,4}: every running file is listed, so restyle only.
    EXPECT_TRUE(switchTo(3).success);
    EXPECT_EQ(engine->calls, (Calls{"style 300"}));
    // A voice without binFileIds on a running engine keeps the files.
    EXPECT_TRUE(switchTo(5).success);
    EXPECT_EQ(engine->calls, (Calls{"style 500"}));
}

TEST_F(EngineControlTest, FailureMessages) {
    EXPECT_EQ(switchTo(5).failure, "The current voice binFileIds does not exist");
    EXPECT_EQ(switchTo(7).failure, "An error occurred");  // two ids and no file without an id
    EXPECT_EQ(switchTo(6).failure, "Voice setting failed, unable to obtain resources");
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_FALSE(engine->loaded);

    // A deleted model file fails the start after currIds has already changed.
    QFile::remove(*cache().filePath(vocoderB));
    EXPECT_EQ(switchTo(4).failure, "An error occurred");
    EXPECT_EQ(ZVRtvcEngineManager::shared().currIds, "id1:2  id2:3  id3:4");

    // A running voice whose switch fails before any load keeps converting, and currIds stays its own.
    ASSERT_TRUE(switchTo(1).success);
    EXPECT_EQ(switchTo(4).failure, "An error occurred");
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_TRUE(engine->loaded);
    EXPECT_EQ(ZVRtvcEngineManager::shared().currIds, "id1:2  id2:3  id3:1");

    // A speaker-info file that does not decrypt, or whose style holds a value no trained voice
    // holds, is refused before anything reaches the engine, and leaves the cache so that the next
    // use downloads it again; the running voice stays, whether the voice shares its files (2) or
    // not (4).
    putInCache(vocoderB, "model");
    auto styleWith = [](const QString& value) {
        QStringList values;
        for (int i = 0; i < 192; ++i)
            values << (i == 100 ? value : QString::number(i * 0.001));
        return ZVRtvcCipher::encryptBody(values.join(','))->toUtf8();
    };
    const QByteArray bodies[] = {"<html>not base64</html>\n", styleWith("3e38"), styleWith("1e6"), styleWith("-100")};
    for (int id : {2, 4})
        for (const QByteArray& body : bodies) {
            SCOPED_TRACE(id);
            SCOPED_TRACE(body.left(20).toStdString());
            const QString info = QString("https://f.example/s/%1").arg(id);
            putInCache(info, body);
            EXPECT_EQ(switchTo(id).failure, "Voice setting failed, unable to obtain resources");
            EXPECT_TRUE(engine->calls.empty());
            EXPECT_TRUE(engine->loaded);
            EXPECT_FALSE(cache().isCached(info));
            EXPECT_EQ(ZVRtvcManager::shared().speakerResourceState(id), 2);
        }
    // The trained styles' range passes.
    putInCache("https://f.example/s/2", styleWith("-5.5"));
    EXPECT_TRUE(switchTo(2).success);
}

// Files the engine refuses fail the switch, whether a voice converts or not, and each leaves the
// cache, so that the voice manager downloads the voice again before using it. The voice that
// converts is never touched: it goes on as it was last restyled.
TEST_F(EngineControlTest, RefusedModelFilesFailTheSwitchAndLeaveTheCache) {
    using Calls = std::vector<std::string>;
    ASSERT_TRUE(switchTo(1).success);
    ASSERT_TRUE(switchTo(2).success);  // same files: a restyle
    engine->refused = {false, false, true};
    const auto restart = switchTo(4);
    EXPECT_EQ(restart.failure, "An error occurred");
    EXPECT_FALSE(restart.success);
    EXPECT_EQ(engine->calls, (Calls{startCall(decoder, encoder, vocoderB, 400)}));
    EXPECT_FALSE(cache().isCached(vocoderB));
    EXPECT_TRUE(engine->loaded);
    EXPECT_EQ(engine->lastStyle[0], 2.f);
    auto& manager = ZVRtvcEngineManager::shared();
    EXPECT_EQ(ZVRtvcInfoManager::shared().currSpeaker->id, 2);
    EXPECT_EQ(manager.ids, (QList<qint64>{1, 2, 3}));  // the files' voice
    EXPECT_EQ(manager.currIds, "id1:2  id2:3  id3:1");
    EXPECT_EQ(switchTo(1).success, "id1:2  id2:3  id3:1");  // the kept files: a restyle again
    EXPECT_EQ(engine->calls, (Calls{"style 100"}));

    manager.stopEngine();
    engine->refused = {true, true, false};
    const auto start = switchTo(1);
    EXPECT_EQ(start.failure, "An error occurred");
    EXPECT_FALSE(start.success);
    EXPECT_EQ(engine->calls, (Calls{startCall(decoder, encoder, vocoder, 100)}));
    EXPECT_FALSE(cache().isCached(decoder));
    EXPECT_FALSE(cache().isCached(encoder));
    EXPECT_TRUE(cache().isCached(vocoder));
    EXPECT_FALSE(engine->loaded);
    EXPECT_EQ(ZVRtvcManager::shared().speakerResourceState(1), 2);
}

TEST_F(EngineControlTest, CatalogueLookupsAndKeptStyle) {
    // Two entries with id 2: the later one is used; a file without an id completes a short list.
    setCatalogue(R"({
      "binFiles": [
        {"id": 2, "bid": 10, "file": "https://f.example/m/old.bin"},
        {"id": 2, "bid": 10, "file": "https://f.example/m/decoder.bin"},
        {"id": 1, "bid": 30, "file": "https://f.example/m/vocoder.bin"},
        {"bid": 20, "file": "https://f.example/m/encoder.bin"}
      ],
      "speakers": [{"id": 7, "binFileIds": [1, 2], "speakerInfo": "https://f.example/s/7"}]})");
    auto outcome = switchTo(7);
    EXPECT_EQ(outcome.success, "id1:2  id2:0  id3:1");
    EXPECT_EQ(engine->calls[0], startCall(decoder, encoder, vocoder, 700));

    // The style is decoded once and kept on the item; the engine gets its own copy.
    QFile::remove(*cache().filePath("https://f.example/s/7"));
    EXPECT_TRUE(switchTo(7).success);
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"style 700"}));
    ASSERT_EQ(engine->lastStyle.size(), 192u);
    EXPECT_FLOAT_EQ(engine->lastStyle[191], 0.191f);

    // A new catalogue drops the kept style with its items.
    setCatalogue(R"({"speakers": [{"id": 7, "speakerInfo": "https://f.example/s/7"}]})");
    EXPECT_EQ(switchTo(7).failure, "Voice setting failed, unable to obtain resources");
}

// Switches run one at a time: one that comes while a start is under way waits for its outcome, so
// that the voice kept through failed switches is the last one that converted, and the last choice
// wins. A (1) converts; B (4, another vocoder) is starting when C is chosen.
TEST_F(EngineControlTest, ASwitchWaitsForTheStartUnderWay) {
    struct Case {
        const char* name;
        bool bAccepted;
        qint64 c;
        bool cAccepted;
        qint64 current;  // the voice shown as current in the end, and whose style converts
    };
    const Case cases[] = {
        {"B refused, then B again: A goes on", false, 4, true, 1},
        {"B refused, C shares A's files: a restyle of A's files", false, 2, true, 2},
        {"B taken, C lists B's files: a restyle of B's files", true, 3, true, 3},
        {"B taken, C needs A's vocoder and is refused: B goes on", true, 1, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(switchTo(1).success);
        engine->holdStarts = true;
        engine->refused = {false, false, !c.bAccepted};
        std::vector<QString> outcomes;
        auto note = [&](const QString& text) { outcomes.push_back(text); };
        for (qint64 id : {qint64(4), c.c})
            ZVRtvcEngineManager::shared().switchSpeaker(
                *std::find_if(ZVRtvcInfoManager::shared().speakerListModel->speakers->begin(),
                              ZVRtvcInfoManager::shared().speakerListModel->speakers->end(),
                              [&](const auto& item) { return item->id == id; }),
                48000, note, note);
        ASSERT_EQ(engine->held.size(), 1u) << "C did not wait for B's start";
        EXPECT_TRUE(outcomes.empty());
        engine->refused = {false, false, !c.cAccepted};
        for (size_t answered = 0; answered < engine->held.size(); ++answered)
            engine->held[answered]();
        EXPECT_EQ(outcomes.size(), 2u);
        EXPECT_TRUE(engine->loaded);
        EXPECT_EQ(ZVRtvcInfoManager::shared().currSpeaker->id, c.current);
        EXPECT_EQ(RecordingEngine::tag(engine->lastStyle), std::to_string(c.current * 100));
    }
}
