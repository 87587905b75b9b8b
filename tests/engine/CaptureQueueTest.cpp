// The capture thread pulls and pushes blocks without pause while the queue loads, resets, stops
// and restarts the engine. Meant to run under ThreadSanitizer too.

#include "EngineFiles.h"
#include "SerialQueue.h"
#include "TestSignal.h"
#include "ZorvaneEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Two cycles of start, reset and stop run while the capture thread keeps counting blocks; the
// closing checks need only that both loaded and unloaded replies turned up, since exact counts
// depend on timing.
TEST(CaptureQueueTest, CaptureThreadPullsWhileTheQueueChangesTheEngine) {
    const auto voice = enginetest::EngineFiles::shared().voiceA();
    ZorvaneEngine engine([](ZorvaneEngine::Task task) { task(); });
    const auto signal = enginetest::voiceSignal(48'000, 1.0);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0}, audio{0}, notLoaded{0};
    std::thread capture([&] {
        size_t at = 0;
        while (running.load()) {
            const auto result = engine.getRealTimeSoundTransferData(std::span(signal).subspan(at, 480), 0, 4.622f, 138.813f);
            // Wrapping at size - 480 keeps a full block available at every offset: with 48,000
            // samples the last start is 47,040, and the next wraps to 0.
            at = (at + 480) % (signal.size() - 480);
            blocks.fetch_add(1);
            if (result.status == ZorvaneEngine::BlockStatus::Audio) {
                EXPECT_EQ(result.audio.size(), 480u);
                audio.fetch_add(1);
            } else if (result.status == ZorvaneEngine::BlockStatus::NotLoaded) {
                notLoaded.fetch_add(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // faster than real time
        }
    });

    // The empty sync returns once work queued earlier is done; the 30 further blocks then make the
    // capture thread meet the new state before the next change.
    auto settle = [&] {
        engine.engineQueue()->sync([] {});
        const int seen = blocks.load();
        while (blocks.load() < seen + 30) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        engine.startEngine(voice.decoder, voice.encoder, voice.vocoder, 48'000);
        settle();
        engine.engineReset(nullptr);
        settle();
        // No settle here, so the stop follows right behind this reset.
        engine.engineReset(nullptr);
        engine.stopEngine(nullptr);
        settle();
    }
    engine.startEngine(voice.decoder, voice.encoder, voice.vocoder, 48'000);
    settle();
    // Cleared before the join, or the capture loop would never end.
    running.store(false);
    capture.join();
    EXPECT_TRUE(engine.getEngineStatus());
    EXPECT_GT(audio.load(), 0);
    EXPECT_GT(notLoaded.load(), 0);
}

}  // namespace
