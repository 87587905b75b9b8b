// The whole road with the real engine: a generated test voice served by the stand-in service is
// downloaded, set, and converts pushed blocks.
#include "MainQueue.h"
#include "SdkFixture.h"
#include "ZVRtvcManager.h"
#include "support/DevService.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>

namespace {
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

}  // namespace

class EndToEndTest : public SdkTest {
protected:
    std::optional<DevService> service;
    ZVRtvcManager& sdk = ZVRtvcManager::shared();

    void SetUp() override {
        SdkTest::SetUp();
        ZVRtvcSharedEngine::replaceForTesting(
            std::make_unique<ZorvaneEngine>([](ZorvaneEngine::Task task) { MainQueue::async(std::move(task)); }));
        service.emplace(QStringList{"--voice-dir", ZV_TEST_VOICES "/default"});
    }

    QString url(const QString& path) const { return service->origin() + path; }

    void signIn() {
        int done = 0;
        const QString token = service->control("signin").toObject().value("sdkraToken").toString();
        sdk.login(token, [&] { ++done; }, [&](const QString& m) { ADD_FAILURE() << m.toStdString(); ++done; });
        ASSERT_TRUE(processEventsUntil([&] { return done == 1; }, 30000));
    }

    std::optional<bool> downloadMissing() {
        std::optional<bool> downloaded;
        if (!sdk.prepareMissingDownloads())
            return downloaded;
        sdk.downloadMissing({}, [&](bool ok) { downloaded = ok; });
        processEventsUntil([&] { return downloaded.has_value(); }, 60000);
        return downloaded;
    }

    // The switch's text, or "failed: " and its message, while blocks go on being converted at about
    // real time; `interrupted`: blocks meanwhile that found no voice loaded.
    QString setSpeakerWhileConverting(qint64 id, int& interrupted) {
        std::optional<QString> outcome;
        auto report = [&outcome](const QString& text) { outcome = text; };
        sdk.setSpeaker(id, 48000, report, [report](const QString& m) { report("failed: " + m); });
        interrupted = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; !outcome && clock.elapsed() < 60000; ++i) {
            const auto result = ZVRtvcManager::realTimeTranscribeData(vowelBlock(i), 0, 0.f, 0.f);
            interrupted += result.status == ZorvaneEngine::BlockStatus::NotLoaded;
            processEventsUntil([] { return false; }, 10);
        }
        return outcome.value_or("no answer");
    }

    // The switch's text, or "failed: " and its message. The callbacks may come from the engine's queue.
    QString setSpeaker(qint64 id) {
        std::optional<QString> outcome;
        auto report = [&outcome](const QString& text) { MainQueue::async([&outcome, text] { outcome = text; }); };
        sdk.setSpeaker(id, 48000, report, [report](const QString& m) { report("failed: " + m); });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.has_value(); }, 60000));
        return outcome.value_or("no answer");
    }

    // The next download fetches `refused` alone, and the voice 33 then switches and converts.
    void expectRefetchedAndConverting(const QString& refused) {
        ASSERT_EQ(downloadMissing(), true);
        EXPECT_EQ(ZVRtvcDownFileManager::shared().downStringArray, QStringList{refused});
        EXPECT_EQ(setSpeaker(33), "id1:1  id2:2  id3:4");
        expectConverts();
    }

    // Pushes blocks at about real time until converted, non-silent audio comes back (a loaded
    // machine converts slower, so the limit is generous).
    void expectConverts() {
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
        EXPECT_GE(bestRms, 300) << audioBlocks << " blocks with audio, "
                                << ZVRtvcSharedEngine::current()->droppedBlocks() << " dropped";
    }
};

TEST_F(EndToEndTest, GeneratedVoiceConvertsBlocks) {
    signIn();
    ASSERT_EQ(downloadMissing(), true);
    EXPECT_EQ(setSpeaker(28), "id1:1  id2:2  id3:3");
    ASSERT_TRUE(ZVRtvcSharedEngine::current()->getEngineStatus());
    expectConverts();

    // A voice with other model files takes the first one's place; the answer comes on the main thread.
    std::atomic<int> thread{0};  // 1: main, 2: another
    auto note = [&](const QString&) { thread = MainQueue::isMainThread() ? 1 : 2; };
    sdk.setSpeaker(33, 48000, note, note);
    ASSERT_TRUE(processEventsUntil([&] { return thread != 0; }, 30000));
    EXPECT_EQ(thread, 1);
    expectConverts();
}

// A model file that came with a foreign body is refused by the engine: the switch fails, the file
// leaves the cache, and the next switch fetches it again and converts.
TEST_F(EndToEndTest, RefusedModelFileFailsTheSwitchAndIsFetchedAgain) {
    const QString vocoderB = url("/files/models/vocoder-b.bin");
    service->control("fault", {{"path", "/files/models/vocoder-b.bin"}, {"raw", "<html>error</html>"}, {"times", 1}});
    signIn();
    downloadMissing();
    const DownloadCache& files = ZVRtvcDownFileManager::shared().cache();

    EXPECT_EQ(setSpeaker(33), "failed: An error occurred");
    EXPECT_FALSE(files.isCached(vocoderB));
    const auto tasks = ZVRtvcDownFileManager::shared().sessionManager().tasks();
    const auto task = std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t.url == vocoderB; });
    ASSERT_NE(task, tasks.end());
    EXPECT_EQ(task->status, DownloadManager::Status::Failed);  // no longer listed as complete
    EXPECT_FALSE(ZVRtvcSharedEngine::current()->getEngineStatus());
    EXPECT_EQ(sdk.speakerResourceState(33), 2);  // the voice manager downloads before it switches
    // The voice beside it, whose files are whole, converts.
    EXPECT_EQ(setSpeaker(28), "id1:1  id2:2  id3:3");
    expectConverts();

    expectRefetchedAndConverting(vocoderB);
}

// A vocoder of the right size but all zeros converts to silence: it is refused like a foreign
// body, and the switch that met it never interrupts the voice that was converting. The next
// switch fetches the file again and converts.
TEST_F(EndToEndTest, FailedSwitchKeepsTheVoiceConvertingAndRecovers) {
    const QString vocoderB = url("/files/models/vocoder-b.bin");
    service->control("fault", {{"path", "/files/models/vocoder-b.bin"}, {"zeroed", true}, {"times", 1}});
    signIn();
    ASSERT_EQ(downloadMissing(), true);
    EXPECT_EQ(setSpeaker(28), "id1:1  id2:2  id3:3");
    expectConverts();

    int interrupted = 0;
    EXPECT_EQ(setSpeakerWhileConverting(33, interrupted), "failed: An error occurred");
    EXPECT_EQ(interrupted, 0) << "the kept voice was unloaded during the failed switch";
    EXPECT_FALSE(ZVRtvcDownFileManager::shared().cache().isCached(vocoderB));
    drainEvents();
    EXPECT_EQ(ZVRtvcInfoManager::shared().currSpeaker->id, 28);
    expectConverts();

    expectRefetchedAndConverting(vocoderB);
}

// A speaker-info file that came with a foreign body gives no style: the switch fails, the file
// leaves the cache, and the next switch fetches it again.
TEST_F(EndToEndTest, ForeignSpeakerInfoIsFetchedAgain) {
    const QString info = url("/files/speakers/33");
    service->control("fault", {{"path", "/files/speakers/33"}, {"raw", "<html>error</html>"}, {"times", 1}});
    signIn();
    downloadMissing();
    EXPECT_EQ(setSpeaker(33), "failed: Voice setting failed, unable to obtain resources");
    EXPECT_FALSE(ZVRtvcDownFileManager::shared().cache().isCached(info));
    EXPECT_EQ(sdk.speakerResourceState(33), 2);

    expectRefetchedAndConverting(info);
}
