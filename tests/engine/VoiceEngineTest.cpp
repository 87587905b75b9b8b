// The streaming engine on a generated voice: chunk timing, prefill, pull before and after the
// first output, reset, prefill setting, and an output stream independent of the block size.

#include "TestSignal.h"
#include "TestVoice.h"
#include "VoiceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class VoiceEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        voice_ = new enginetest::TestVoice(enginetest::makeVoice());
        style_ = new std::vector<float>(enginetest::makeStyle());
    }
    static void TearDownTestSuite() {
        delete voice_;
        delete style_;
    }
    static std::unique_ptr<VoiceEngine> make(int inputRate, int outputRate) {
        auto blob = [](const std::vector<float>& v) { return ModelBlob{v.data(), static_cast<int64_t>(v.size())}; };
        auto engine = std::make_unique<VoiceEngine>(blob(voice_->decoder), blob(voice_->encoder), blob(voice_->vocoder),
                                                    inputRate, outputRate);
        engine->setStyle(style_->data());
        return engine;
    }
    // Pushes `count` samples of the signal from `at`, returning each push's result.
    static int32_t pushSpan(VoiceEngine& engine, const std::vector<int16_t>& signal, size_t at, size_t count) {
        float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
        return engine.push(signal.data() + at, static_cast<uint32_t>(count), 0, params);
    }
    static bool allZero(const std::vector<int16_t>& v) {
        return std::all_of(v.begin(), v.end(), [](int16_t s) { return s == 0; });
    }

    static enginetest::TestVoice* voice_;
    static std::vector<float>* style_;
};

enginetest::TestVoice* VoiceEngineTest::voice_ = nullptr;
std::vector<float>* VoiceEngineTest::style_ = nullptr;

TEST_F(VoiceEngineTest, ChunkTimingPrefillPullAndReset) {
    auto engine = make(16'000, 48'000);
    const auto signal = enginetest::voiceSignal(16'000, 1.0);
    std::vector<int16_t> out(20'000, 7);

    // Before the first output a pull is a full block of silence.
    EXPECT_EQ(engine->pull(out.data(), 100), 100);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 100, [](int16_t s) { return s == 0; }));

    // Nothing until 2,000 samples; then the prefill (960) and the first chunk (7,680), all silent.
    EXPECT_EQ(pushSpan(*engine, signal, 0, 1000), 0);
    EXPECT_EQ(pushSpan(*engine, signal, 1000, 999), 0);
    EXPECT_FALSE(engine->started());
    EXPECT_EQ(pushSpan(*engine, signal, 1999, 1), 7680);
    EXPECT_TRUE(engine->started());
    std::vector<int16_t> first(960 + 7680, 1);
    EXPECT_EQ(engine->pull(first.data(), static_cast<int32_t>(first.size())), static_cast<int32_t>(first.size()));
    EXPECT_TRUE(allZero(first));
    // Underrun after the start: -1, zero-filled, nothing removed.
    EXPECT_EQ(engine->pull(out.data(), 1), -1);
    EXPECT_EQ(out[0], 0);

    // Then one chunk per 2,560 input samples, converted.
    EXPECT_EQ(pushSpan(*engine, signal, 2000, 2559), 0);
    EXPECT_EQ(pushSpan(*engine, signal, 4559, 1), 7680);
    std::vector<int16_t> second(7680);
    EXPECT_EQ(engine->pull(second.data(), 7680), 7680);
    EXPECT_FALSE(allZero(second));

    // A reset mid-stream discards the queued output and the half-filled chunk and starts over.
    EXPECT_EQ(pushSpan(*engine, signal, 4560, 2559), 0);
    EXPECT_EQ(pushSpan(*engine, signal, 7119, 1), 7680);
    EXPECT_EQ(pushSpan(*engine, signal, 7120, 1000), 0);
    engine->reset();
    EXPECT_FALSE(engine->started());
    EXPECT_EQ(engine->pull(out.data(), 50), 50);
    EXPECT_EQ(engine->setPrefill(40), 16);
    EXPECT_EQ(engine->setPrefill(0), 16);
    EXPECT_EQ(pushSpan(*engine, signal, 8120, 1999), 0);
    EXPECT_EQ(pushSpan(*engine, signal, 10119, 1), 7680);
    std::vector<int16_t> restarted(16 * 480 + 7680, 1);
    EXPECT_EQ(engine->pull(restarted.data(), static_cast<int32_t>(restarted.size())), static_cast<int32_t>(restarted.size()));
    EXPECT_TRUE(allZero(restarted));
    EXPECT_EQ(engine->pull(out.data(), 1), -1);
}

TEST_F(VoiceEngineTest, TwentyFourKilohertzOutputNeedsNoResampler) {
    auto engine = make(16'000, 24'000);
    const auto signal = enginetest::voiceSignal(16'000, 0.3);
    EXPECT_EQ(pushSpan(*engine, signal, 0, 2000), 3840);
    EXPECT_EQ(pushSpan(*engine, signal, 2000, 2560), 3840);
    std::vector<int16_t> out(480 + 3840 + 3840);
    EXPECT_EQ(engine->pull(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(out.size()));
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 480 + 3840, [](int16_t s) { return s == 0; }));
    EXPECT_FALSE(std::all_of(out.begin() + 480 + 3840, out.end(), [](int16_t s) { return s == 0; }));
}

// Feeds the signal as the capture thread does (pull one block, then push it) and returns the
// audio of the successful pulls, with the leading silence removed.
std::vector<int16_t> convert(VoiceEngine& engine, const std::vector<int16_t>& signal, size_t block) {
    std::vector<int16_t> stream, out(block);
    float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
    for (size_t at = 0; at + block <= signal.size(); at += block) {
        if (engine.pull(out.data(), static_cast<int32_t>(block)) == static_cast<int32_t>(block))
            stream.insert(stream.end(), out.begin(), out.end());
        engine.push(signal.data() + at, static_cast<uint32_t>(block), 0, params);
    }
    const auto firstSound = std::find_if(stream.begin(), stream.end(), [](int16_t s) { return s != 0; });
    return std::vector<int16_t>(firstSound, stream.end());
}

TEST_F(VoiceEngineTest, OutputIsTheSameWhateverTheBlockSize) {
    const auto signal = enginetest::voiceSignal(48'000, 1.3);
    auto reference = convert(*make(48'000, 48'000), signal, 480);
    ASSERT_GT(reference.size(), 3u * 7680);
    // Bit-exact across runs.
    EXPECT_EQ(convert(*make(48'000, 48'000), signal, 480), reference);
    for (size_t block : {160u, 1024u, 4410u}) {
        const auto stream = convert(*make(48'000, 48'000), signal, block);
        const size_t common = std::min(stream.size(), reference.size());
        ASSERT_GT(common, 2u * 7680) << block;
        EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + static_cast<long>(common), reference.begin())) << block;
    }
}

// Blocks worth more than one chunk convert every chunk they complete: the output keeps pace with
// the input instead of leaving chunks waiting for later pushes.
TEST_F(VoiceEngineTest, LongBlocksLeaveNoBacklog) {
    const auto signal = enginetest::voiceSignal(48'000, 3.2);
    auto converted = [&](size_t block) {
        auto engine = make(48'000, 48'000);
        std::vector<int16_t> out(VoiceEngine::kOutputFifoBytes / 2);
        int64_t total = 0;
        for (size_t at = 0; at + block <= signal.size(); at += block) {
            total += pushSpan(*engine, signal, at, block);
            engine->pull(out.data(), engine->queuedOutput());
        }
        return total;
    };
    const int64_t reference = converted(480);
    ASSERT_GT(reference, 15 * 7680);
    for (size_t block : {9'600u, 15'360u})
        EXPECT_EQ(converted(block), reference) << block;
}

// Nobody pulls: of the chunk that does not fit, the FIFO keeps what fits and the push says 0;
// once pulled, conversion goes on.
TEST_F(VoiceEngineTest, OutputFifoOverflowKeepsWhatFitsAndGoesOn) {
    auto engine = make(16'000, 48'000);
    const auto signal = enginetest::voiceSignal(16'000, 1.5);
    EXPECT_EQ(pushSpan(*engine, signal, 0, 2000), 7680);  // prefill 960 + the first chunk
    EXPECT_EQ(pushSpan(*engine, signal, 2000, 2560), 7680);
    EXPECT_EQ(engine->queuedOutput(), 960 + 2 * 7680);
    EXPECT_EQ(pushSpan(*engine, signal, 4560, 2560), 0);  // 24,000 > 23,040
    EXPECT_EQ(engine->queuedOutput(), VoiceEngine::kOutputFifoBytes / 2);
    std::vector<int16_t> out(VoiceEngine::kOutputFifoBytes / 2);
    EXPECT_EQ(engine->pull(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(out.size()));
    EXPECT_EQ(pushSpan(*engine, signal, 7120, 2560), 7680);
}

TEST_F(VoiceEngineTest, ShortModelBlobIsRefused) {
    auto shortBlob = ModelBlob{voice_->decoder.data(), static_cast<int64_t>(voice_->decoder.size()) - 1};
    auto full = [](const std::vector<float>& v) { return ModelBlob{v.data(), static_cast<int64_t>(v.size())}; };
    EXPECT_THROW(VoiceEngine(shortBlob, full(voice_->encoder), full(voice_->vocoder), 48'000, 48'000), nn::WeightError);
}

}  // namespace

namespace {

// Latency control, with the delay injected by the order of calls rather than by time: a slow
// first chunk is played back as the capture thread sees it, blocks queued behind the chunk and
// pushed back to back once it is done, and no pull in between.
TEST_F(VoiceEngineTest, ExcessDelayAfterASlowFirstChunkIsDropped) {
    auto engine = make(48'000, 48'000);
    const auto signal = enginetest::voiceSignal(48'000, 3.0);
    std::vector<int16_t> out(480);
    size_t at = 0;
    auto push = [&] {
        const int32_t produced = pushSpan(*engine, signal, at, 480);
        at += 480;
        return produced;
    };
    while (push() == 0) {}
    // 300 ms of capture waited behind the first chunk.
    for (int i = 0; i < 30; ++i) push();
    // The level just before each append, in the capture thread's rhythm of pull, then push.
    std::vector<int32_t> levels;
    int underruns = 0;
    while (at + 480 <= signal.size()) {
        if (engine->pull(out.data(), 480) < 0) ++underruns;
        const int32_t before = engine->queuedOutput();
        if (push() > 0) levels.push_back(before);
    }
    ASSERT_GE(levels.size(), 8u);
    EXPECT_GT(engine->trimmedSamples(), 0);
    EXPECT_EQ(underruns, 0);
    // Within two chunks the level is back at the prefill (960) plus one block, and stays there.
    for (size_t i = 2; i < levels.size(); ++i) EXPECT_LE(levels[i], 960 + 2 * 480) << "chunk " << i;
    for (size_t i = 2; i < levels.size(); ++i) EXPECT_GE(levels[i], 960 - 480) << "chunk " << i;
}

TEST_F(VoiceEngineTest, RegularPullsAreNeverTrimmedWhateverTheBlockSize) {
    const auto signal = enginetest::voiceSignal(48'000, 2.0);
    for (size_t block : {160u, 480u, 1024u, 4410u}) {
        auto engine = make(48'000, 48'000);
        convert(*engine, signal, block);
        EXPECT_EQ(engine->trimmedSamples(), 0) << block;
    }
}

}  // namespace
