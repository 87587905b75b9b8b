// The whole road with the real engine: a generated test voice served by the stand-in service is
// downloaded, set, and converts pushed blocks.
#include "MainQueue.h"
#include "SdkFixture.h"
#include "ZVRtvcManager.h"
#include "support/DevService.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cmath>

namespace {
QString makeVoice(const QString& dir) {
    QProcess generator;
    generator.start(ZV_MAKE_TEST_VOICE, {"--out", dir});
    generator.waitForFinished(120000);
    return generator.exitCode() == 0 ? dir : QString();
}

// 20 ms of a vowel-like sound at 48 kHz: harmonics of 150 Hz under a soft formant.
std::vector<int16_t> vowelBlock(int index) {
    std::vector<int16_t> block(960);
    for (size_t i = 0; i < block.size(); ++i) {
        const double t = double(index * 960 + int(i)) / 48000.0;
        double value = 0;
        for (int h = 1; h <= 12; ++h)
            value += std::sin(2 * M_PI * 150.0 * h * t) / (1.0 + std::abs(h * 150.0 - 700.0) / 300.0);
        block[i] = int16_t(3000.0 * value);
    }
    return block;
}

class EndToEndTest : public SdkTest {
protected:
    QTemporaryDir voiceDir;
    void SetUp() override {
        SdkTest::SetUp();
        ZVRtvcSharedEngine::replaceForTesting(
            std::make_unique<ZorvaneEngine>([](ZorvaneEngine::Task task) { MainQueue::async(std::move(task)); }));
    }
};
}  // namespace

TEST_F(EndToEndTest, GeneratedVoiceConvertsBlocks) {
    ASSERT_FALSE(makeVoice(voiceDir.path()).isEmpty());
    DevService service({"--voice-dir", voiceDir.path()});
    ZVRtvcManager& sdk = ZVRtvcManager::shared();

    int done = 0;
    const QString token = service.control("signin").toObject().value("sdkraToken").toString();
    sdk.login(token, [&] { ++done; }, [&](const QString& m) { ADD_FAILURE() << m.toStdString(); ++done; });
    ASSERT_TRUE(processEventsUntil([&] { return done == 1; }, 30000));
    ASSERT_TRUE(sdk.prepareMissingDownloads());
    std::optional<bool> downloaded;
    sdk.downloadMissing({}, [&](bool ok) { downloaded = ok; });
    ASSERT_TRUE(processEventsUntil([&] { return downloaded.has_value(); }, 60000));
    ASSERT_TRUE(*downloaded);

    std::optional<QString> ids;
    sdk.setSpeaker(28, 48000, [&](const QString& text) { ids = text; },
                   [&](const QString& m) { ADD_FAILURE() << m.toStdString(); ids = m; });
    ASSERT_TRUE(processEventsUntil([&] { return ids.has_value(); }, 30000));
    EXPECT_EQ(*ids, "id1:1  id2:2  id3:3");
    ZorvaneEngine& engine = *ZVRtvcSharedEngine::current();
    ASSERT_TRUE(processEventsUntil([&] { return engine.getEngineStatus(); }, 60000));

    // Push blocks at about real time until converted, non-silent audio comes back (a loaded
    // machine converts slower, so the limit is generous).
    double bestRms = 0;
    int audioBlocks = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; clock.elapsed() < 90000 && bestRms < 300; ++i) {
        const auto block = vowelBlock(i);
        const auto result = ZVRtvcManager::realTimeTranscribeData(block, 0, 0.f, 0.f);
        ASSERT_NE(result.status, ZorvaneEngine::BlockStatus::NotLoaded);
        ASSERT_NE(result.status, ZorvaneEngine::BlockStatus::Refused);
        if (result.status == ZorvaneEngine::BlockStatus::Audio) {
            ++audioBlocks;
            EXPECT_EQ(result.audio.size(), block.size());
            double sum = 0;
            for (int16_t s : result.audio)
                sum += double(s) * s;
            bestRms = std::max(bestRms, std::sqrt(sum / double(result.audio.size())));
        }
        QThread::msleep(20);
    }
    EXPECT_GE(bestRms, 300) << audioBlocks << " blocks with audio, " << engine.droppedBlocks() << " dropped";

    // A voice with other model files restarts the engine; its callbacks come from the engine's queue.
    std::atomic<int> thread{0};  // 1: main, 2: another
    auto note = [&](const QString&) { thread = MainQueue::isMainThread() ? 1 : 2; };
    sdk.setSpeaker(33, 48000, note, note);
    ASSERT_TRUE(processEventsUntil([&] { return thread != 0; }, 30000));
    EXPECT_EQ(thread, 2);
}
