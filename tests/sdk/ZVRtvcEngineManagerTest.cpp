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

    std::string startCall(const QString& a, const QString& b, const QString& c) const {
        return "start " + fileTag(a) + " " + fileTag(b) + " " + fileTag(c) + " 48000";
    }
};

TEST_F(EngineControlTest, StartRestyleAndRestartDecisions) {
    using Calls = std::vector<std::string>;
    const std::string start123 = startCall(decoder, encoder, vocoder);

    // Stopped engine: start with the files in ascending bid, then the style.
    auto first = switchTo(1);
    EXPECT_EQ(first.success, "id1:2  id2:3  id3:1");
    EXPECT_EQ(engine->calls, (Calls{start123, "style 100"}));
    EXPECT_EQ(ZVRtvcInfoManager::shared().currSpeaker->id, 1);

    // Same files in another order, then a superset: restyle only.
    EXPECT_EQ(switchTo(2).success, "id1:2  id2:3  id3:1");
    EXPECT_EQ(engine->calls, (Calls{"style 200"}));
    EXPECT_EQ(switchTo(3).success, "id1:2  id2:3  id3:1");
    EXPECT_EQ(engine->calls, (Calls{"style 300"}));

    // A voice without the running vocoder: stop, start with its files, style.
    auto restart = switchTo(4);
    EXPECT_EQ(restart.success, "id1:2  id2:3  id3:4");
    EXPECT_EQ(engine->calls, (Calls{"stop", startCall(decoder, encoder, vocoderB), "style 400"}));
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

    // A speaker-info file that does not decrypt is refused before anything reaches the engine, and
    // leaves the cache so that the next use downloads it again; the running voice stays, whether
    // the voice shares its files (2) or not (4).
    putInCache(vocoderB, "model");
    for (int id : {2, 4}) {
        SCOPED_TRACE(id);
        const QString info = QString("https://f.example/s/%1").arg(id);
        putInCache(info, "<html>not base64</html>\n");
        EXPECT_EQ(switchTo(id).failure, "Voice setting failed, unable to obtain resources");
        EXPECT_TRUE(engine->calls.empty());
        EXPECT_TRUE(engine->loaded);
        EXPECT_FALSE(cache().isCached(info));
        EXPECT_EQ(ZVRtvcManager::shared().speakerResourceState(id), 2);
    }
}

// Files the engine refuses fail the switch, whether the engine was stopped or had to restart, and
// each leaves the cache, so that the voice manager downloads the voice again before using it. A
// restart that fails loads the voice that converted before it again, as it was last restyled.
TEST_F(EngineControlTest, RefusedModelFilesFailTheSwitchAndLeaveTheCache) {
    using Calls = std::vector<std::string>;
    ASSERT_TRUE(switchTo(1).success);
    ASSERT_TRUE(switchTo(2).success);  // same files: a restyle
    engine->refused = {false, false, true};
    const auto restart = switchTo(4);
    drainEvents();
    EXPECT_EQ(restart.failure, "An error occurred");
    EXPECT_FALSE(restart.success);
    EXPECT_EQ(engine->calls, (Calls{"stop", startCall(decoder, encoder, vocoderB), "style 400",
                                    startCall(decoder, encoder, vocoder), "style 200"}));
    EXPECT_FALSE(cache().isCached(vocoderB));
    EXPECT_TRUE(engine->loaded);
    auto& manager = ZVRtvcEngineManager::shared();
    EXPECT_EQ(ZVRtvcInfoManager::shared().currSpeaker->id, 2);
    EXPECT_EQ(manager.ids, (QList<qint64>{1, 2, 3}));  // the files' voice
    EXPECT_EQ(manager.currIds, "id1:2  id2:3  id3:1");
    EXPECT_EQ(switchTo(1).success, "id1:2  id2:3  id3:1");  // the kept files: a restyle again
    EXPECT_EQ(engine->calls, (Calls{"style 100"}));

    manager.stopEngine();
    engine->refused = {true, true, false};
    const auto start = switchTo(1);
    drainEvents();
    EXPECT_EQ(start.failure, "An error occurred");
    EXPECT_FALSE(start.success);
    EXPECT_EQ(engine->calls, (Calls{startCall(decoder, encoder, vocoder), "style 100"}));  // nothing to go back to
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
    EXPECT_EQ(engine->calls[0], startCall(decoder, encoder, vocoder));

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

namespace {
// The real engine and its queue, with the SDK's commands recorded on the way in.
class QueuedRecordingEngine : public ZorvaneEngine {
public:
    QueuedRecordingEngine() : ZorvaneEngine([](Task task) { MainQueue::async(std::move(task)); }) {}
    std::vector<std::string> calls;
    void startEngine(const std::string& a, const std::string& b, const std::string& c, int rate,
                     StartCompletion completion) override {
        calls.push_back("start " + RecordingEngine::name(c));
        ZorvaneEngine::startEngine(a, b, c, rate, std::move(completion));
    }
    void stopEngine(Completion completion) override {
        calls.push_back("stop");
        ZorvaneEngine::stopEngine(std::move(completion));
    }
};
}  // namespace

// The first start is still queued when the second switch comes, yet the second switch must act
// on it: stop and restart for other files, a restyle for the same ones. The files are no models,
// so the queued start is refused, and both switches fail with the refused files gone.
TEST_F(EngineControlTest, QuickSecondSwitchSeesTheQueuedStart) {
    struct Case {
        qint64 second;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{4, {"start " + fileTag(vocoder), "stop", "start " + fileTag(vocoderB)}},
                          {2, {"start " + fileTag(vocoder)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        ZVRtvcEngineManager::shared().resetForTesting();
        for (const auto& url : {decoder, encoder, vocoder, vocoderB})
            putInCache(url, "model");
        auto owned = std::make_unique<QueuedRecordingEngine>();
        QueuedRecordingEngine& queued = *owned;
        ZVRtvcSharedEngine::replaceForTesting(std::move(owned));
        std::vector<QString> outcomes;  // callbacks may come from the engine's queue
        auto note = [&](const QString& text) { MainQueue::async([&, text] { outcomes.push_back(text); }); };
        for (qint64 id : {qint64(1), c.second}) {
            ZVRtvcEngineManager::shared().switchSpeaker(
                *std::find_if(ZVRtvcInfoManager::shared().speakerListModel->speakers->begin(),
                              ZVRtvcInfoManager::shared().speakerListModel->speakers->end(),
                              [&](const auto& item) { return item->id == id; }),
                48000, note, note);
        }
        EXPECT_EQ(queued.calls, c.calls);
        // A failed restart is told once the voice before it has been tried again.
        ASSERT_TRUE(processEventsUntil([&] { return outcomes.size() >= 2; }));
        std::atomic<bool> idle{false};
        queued.engineReset([&] { idle = true; });
        ASSERT_TRUE(processEventsUntil([&] { return idle.load(); }));
        drainEvents();
        EXPECT_EQ(outcomes, (std::vector<QString>{"An error occurred", "An error occurred"}));
        EXPECT_FALSE(cache().isCached(decoder));
    }
}
