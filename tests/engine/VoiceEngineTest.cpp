// The streaming engine on a generated voice: chunk timing, prefill, pull before and after the
// first output, reset, prefill setting, and an output stream independent of the block size.

#include "TestSignal.h"
#include "TestVoice.h"
#include "VoiceEngine.h"
#include "WorkerPool.h"
#include "ZorvaneEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>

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
    // Pulled just before the reset, so that a slow conversion above (a sanitizer build) cannot
    // make the reset take the stream for one nobody hears.
    std::vector<int16_t> heard(480);
    EXPECT_EQ(engine->pull(heard.data(), 480), 480);
    engine->reset();
    EXPECT_FALSE(engine->started());
    // The voice heard before the reset fades out by 50 ms (never a step to zero), then silence.
    std::vector<int16_t> fading(2400 + 50);
    EXPECT_EQ(engine->pull(fading.data(), 2400), 2400);
    EXPECT_FALSE(allZero({fading.begin(), fading.begin() + 480}));
    EXPECT_EQ(engine->pull(fading.data() + 2400, 50), 50);
    EXPECT_TRUE(allZero({fading.end() - 50, fading.end()}));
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

// A chunk runs on the engine's thread alone while it has time in hand; one that starts short of
// time (the FIFO below the hold target) is split over the pool. The margin here is some 300 ms
// for a chunk that takes tens of milliseconds.
TEST_F(VoiceEngineTest, ThePoolJoinsOnlyAChunkShortOfTime) {
    if (nn::WorkerPool::clampThreads(2) < 2)
        GTEST_SKIP() << "one core: no chunk is split";
    static std::atomic<int> workerTasks{0};
    nn::WorkerPool::setWorkerProbe([] { workerTasks.fetch_add(1); });
    struct Restore {
        ~Restore() { nn::WorkerPool::setWorkerProbe(nullptr); }
    } restore;
    auto engine = make(48'000, 48'000);
    ASSERT_EQ(engine->setWorkerThreads(2), 2);
    const auto signal = enginetest::voiceSignal(48'000, 1.2);
    std::vector<int16_t> out(VoiceEngine::kOutputFifoBytes / 2);
    size_t at = 0;
    // Feeds blocks until one completes a chunk; the tasks the pool's worker took for it.
    auto chunk = [&] {
        workerTasks = 0;
        while (at + 480 <= signal.size() && pushSpan(*engine, signal, at, 480) == 0)
            at += 480;
        at += 480;
        return workerTasks.load();
    };
    chunk();  // the first, behind the prefill
    engine->pull(out.data(), 480);
    chunk();
    engine->pull(out.data(), 480);
    ASSERT_EQ(engine->queuedOutput(), 960 + 2 * 7680 - 2 * 480);
    const auto& times = engine->lastTimes();
    if (times.encoder + times.decoder + times.vocoder > 0.2)
        GTEST_SKIP() << "a chunk takes longer than 200 ms here: 300 ms are no time in hand";
    EXPECT_EQ(chunk(), 0) << "a chunk with 300 ms in hand was split";
    ASSERT_TRUE(engine->pull(out.data(), engine->queuedOutput()) > 0);
    EXPECT_GT(chunk(), 0) << "a chunk with nothing left to play ran on one thread";
}

// Nobody pulls: of the chunk that does not fit, the FIFO keeps what fits and the push says 0;
// once pulled, conversion goes on.
// Chunks that come faster than anybody reads, also right after a reset, before the first pull:
// what would overflow the FIFO is cut from the chunk where it is quietest, each chunk is kept
// otherwise, and nothing behind it is dropped. Only a FIFO too full to take even the cut's
// cross-fade refuses a chunk.
TEST_F(VoiceEngineTest, OutputFifoOverflowIsCutNotLost) {
    const auto signal = enginetest::voiceSignal(16'000, 2.0);
    constexpr int32_t kCapacity = VoiceEngine::kOutputFifoBytes / 2;
    for (bool afterReset : {false, true}) {
        SCOPED_TRACE(afterReset);
        auto engine = make(16'000, 48'000);
        size_t at = 0;
        if (afterReset) {
            EXPECT_EQ(pushSpan(*engine, signal, 0, 4560), 2 * 7680);
            std::vector<int16_t> out(4800);
            EXPECT_EQ(engine->pull(out.data(), 4800), 4800);
            engine->reset();
            engine->dropOutputWhileIdle();  // as the facade resets
            at = 4560;
        }
        EXPECT_EQ(pushSpan(*engine, signal, at, 2000), 7680);  // prefill 960 + the first chunk
        EXPECT_EQ(pushSpan(*engine, signal, at + 2000, 2560), 7680);
        EXPECT_EQ(engine->queuedOutput(), 960 + 2 * 7680);
        const int64_t trimmed = engine->trimmedSamples();
        EXPECT_EQ(pushSpan(*engine, signal, at + 4560, 2560), 7680);  // 24,000 > 23,040: 960 cut
        EXPECT_EQ(engine->queuedOutput(), kCapacity);
        EXPECT_EQ(engine->trimmedSamples() - trimmed, 960);
        EXPECT_TRUE(engine->started());
        // Full to the brim: even a cut's cross-fade does not fit, and the chunk is refused.
        EXPECT_EQ(pushSpan(*engine, signal, at + 7120, 2560), 0);
        std::vector<int16_t> out(kCapacity);
        EXPECT_EQ(engine->pull(out.data(), kCapacity), kCapacity);
        EXPECT_EQ(pushSpan(*engine, signal, at + 9680, 2560), 7680);
    }
}

// The capture order (pull a block, then push it), with underruns injected by extra pulls: a pull
// that finds too little answers -1 with silence, for the road to conceal where the gap is heard
// (once: the engine does not conceal it too); the first sound after the start fades in. A reset
// fades the voice out without a step, the pause is silent, and the next voice fades in.
TEST_F(VoiceEngineTest, UnderrunsAreLeftToTheRoadAndTheFirstSoundFadesIn) {
    auto engine = make(48'000, 48'000);
    const auto signal = enginetest::voiceSignal(48'000, 3.0);
    constexpr int32_t kBlock = 480;
    std::vector<int16_t> stream, out(kBlock);
    size_t at = 0;
    auto pull = [&] {
        const int32_t result = engine->pull(out.data(), kBlock);
        stream.insert(stream.end(), out.begin(), out.end());
        return result;
    };
    auto periods = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, at += kBlock) {
            pull();
            pushSpan(*engine, signal, at, kBlock);
        }
    };
    auto meanMagnitude = [&](size_t from, size_t n) {
        double sum = 0;
        for (size_t i = from; i < from + n; ++i)
            sum += std::abs(stream[i]);
        return sum / double(n);
    };
    // The first quarter of the fade-in is far quieter than the voice that follows it.
    const size_t join = GapConcealer::joinLength(48'000);
    auto fadesInAfter = [&](size_t from) {
        const auto first = std::find_if(stream.begin() + long(from), stream.end(), [](int16_t s) { return s != 0; });
        const size_t f = size_t(first - stream.begin());
        return f + join + kBlock <= stream.size() && meanMagnitude(f, join / 4) < meanMagnitude(f + join, kBlock) / 4;
    };

    periods(60);
    ASSERT_TRUE(engine->started());
    EXPECT_TRUE(fadesInAfter(0));
    const double level = meanMagnitude(stream.size() - kBlock, kBlock);
    ASSERT_GT(level, 1000);
    while (pull() == kBlock) {
    }
    EXPECT_TRUE(allZero({stream.end() - kBlock, stream.end()})) << "the engine concealed the underrun";
    EXPECT_EQ(pull(), -1);
    periods(30);
    EXPECT_FALSE(allZero({stream.end() - kBlock, stream.end()}));

    pull();  // the stream is being heard when the reset comes, however long the last chunk took
    engine->reset();
    const size_t resetAt = stream.size();
    periods(60);
    EXPECT_GT(meanMagnitude(resetAt, kBlock), level / 4) << "the voice is cut at the reset";
    const size_t faded = resetAt + 50 * 48;
    EXPECT_TRUE(allZero({stream.begin() + long(faded), stream.begin() + long(faded + 4 * kBlock)}));
    EXPECT_TRUE(fadesInAfter(faded));
}

TEST_F(VoiceEngineTest, ShortModelBlobIsRefused) {
    auto shortBlob = ModelBlob{voice_->decoder.data(), static_cast<int64_t>(voice_->decoder.size()) - 1};
    auto full = [](const std::vector<float>& v) { return ModelBlob{v.data(), static_cast<int64_t>(v.size())}; };
    EXPECT_THROW(VoiceEngine(shortBlob, full(voice_->encoder), full(voice_->vocoder), 48'000, 48'000), nn::WeightError);
}

}  // namespace

namespace {

// The road in the order its two threads meet, time counted in capture periods of 10 ms. Each
// period the capture thread pulls a block and hands one over; the engine queue keeps at most
// the wrapper's backlog waiting (dropping the oldest) and pushes them in order, but a block that completes a
// chunk (the 13th, then every 16th) is appended only after the chunk's compute time, so that
// many pulls come before its append.
class Road {
public:
    static constexpr size_t kBlock = 480;

    // compute(n): capture periods chunk n takes to convert.
    Road(VoiceEngine& engine, const std::vector<int16_t>& signal, std::function<int(int)> compute)
        : engine_(engine), signal_(signal), compute_(std::move(compute)) {}

    // One capture period; `held` > 1: the process stood still and the blocks the server held
    // meanwhile arrive at once.
    void period(int held = 1) {
        for (int i = 0; i < held; ++i)
            captureBlock();
        convertQueued();
        ++now_;
    }
    bool ended() const { return next_ + kBlock > signal_.size(); }
    size_t chunks() const { return levels.size(); }

    int underruns = 0;
    std::vector<int32_t> levels;   // the FIFO just before each chunk is appended
    std::vector<int32_t> targets;  // the hold target after each chunk
    std::vector<int> underrunsAt;  // underruns so far when each chunk is appended

private:
    void captureBlock() {
        if (engine_.pull(out_, kBlock) < 0)
            ++underruns;
        queue_.push_back(next_);
        next_ += kBlock;
    }
    void convertQueued() {
        for (;;) {
            if (converting_ && now_ < readyAt_)
                return;
            if (converting_)
                push(*converting_, true);
            converting_.reset();
            const size_t backlog = std::max<size_t>(ZorvaneEngine::kMinBacklogMs / 10,
                                                    (engine_.holdTarget() + ZorvaneEngine::kChunkMs * 48) / kBlock);
            while (queue_.size() > backlog)
                queue_.pop_front();
            if (queue_.empty())
                return;
            const size_t block = queue_.front();
            queue_.pop_front();
            if (pushed_ + 1 >= 13 && (pushed_ + 1 - 13) % 16 == 0) {
                converting_ = block;
                readyAt_ = now_ + compute_((pushed_ + 1 - 13) / 16);
            } else {
                push(block, false);
            }
        }
    }
    void push(size_t block, bool completes) {
        float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
        const int32_t before = engine_.queuedOutput();
        const int32_t appended = engine_.push(signal_.data() + block, kBlock, 0, params);
        EXPECT_EQ(appended > 0, completes) << "block " << pushed_;
        if (appended > 0) {
            levels.push_back(before);
            targets.push_back(engine_.holdTarget());
            underrunsAt.push_back(underruns);
        }
        ++pushed_;
    }

    VoiceEngine& engine_;
    const std::vector<int16_t>& signal_;
    std::function<int(int)> compute_;
    std::deque<size_t> queue_;
    std::optional<size_t> converting_;
    size_t next_ = 0;
    int pushed_ = 0, now_ = 0, readyAt_ = 0;
    int16_t out_[kBlock];
};

// Latency control on the road, with compute time and a stall injected by the order of calls.
// Whatever happened (a slow first chunk, a stall, chunks slower than the slack allows), the road
// runs dry only where it must. A late chunk raises the hold target a step, so the delay it brought
// is kept and the same lateness again finds more slack; after a stable stretch the target steps
// back, and a few chunks later the FIFO again holds the prefill (960) just before the slowest
// recent chunk is appended.
TEST_F(VoiceEngineTest, RoadDelayReturnsToThePrefillAndStaysThere) {
    const auto signal = enginetest::voiceSignal(48'000, 16.0);
    constexpr int kCompute = 1, kHeld = 38;
    struct Case {
        const char* name;
        int firstCompute;          // periods the first chunk takes
        std::vector<int> slowAt;   // chunks that take `slow` periods
        int slow;
        int stallAt;               // chunk before which the process stands still (0: none)
        int jitter;                // every third chunk takes this many periods more
        int underruns;             // outside a stall
        bool trims, grows;
    };
    const Case cases[] = {
        {"steady", kCompute, {}, 0, 0, 0, 0, false, false},
        {"slow first chunk", 40, {}, 0, 0, 0, 0, true, false},
        {"steady with slower chunks", kCompute + 2, {}, 0, 0, 2, 0, false, false},
        {"one chunk slower than the prefill allows", kCompute, {10}, kCompute + 4, 0, 0, 2, true, true},
        // The first late chunk leaves a step more slack (four pulls): the same lateness again needs none.
        {"the same late chunk again and again", kCompute, {10, 17, 24}, kCompute + 4, 0, 0, 2, true, true},
        {"stall", kCompute, {}, 0, 10, 0, 0, true, true},
        // Chunks that leave the FIFO nearly empty now and then, yet never dry, raise nothing, so
        // the burst after the stall is not held at a target no level ever reached.
        {"nearly dry now and then, then a stall", kCompute, {10, 18, 26, 34}, kCompute + 2, 40, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = make(48'000, 48'000);
        Road road(*engine, signal, [&c](int chunk) {
            if (chunk == 0)
                return c.firstCompute;
            if (std::find(c.slowAt.begin(), c.slowAt.end(), chunk) != c.slowAt.end())
                return c.slow;
            return kCompute + (chunk % 3 == 2 ? c.jitter : 0);
        });
        // Long enough to see the FIFO settle for a few windows; a raised target first steps back.
        const size_t needed = c.grows ? 95 : 50;
        int atStall = -1;
        while (!road.ended() && road.chunks() < needed) {
            if (c.stallAt > 0 && road.chunks() == static_cast<size_t>(c.stallAt) && atStall < 0) {
                const int before = road.underruns;
                road.period(kHeld);
                atStall = road.underruns - before;
            } else {
                road.period();
            }
        }
        ASSERT_GE(road.chunks(), needed);
        EXPECT_EQ(engine->trimmedSamples() > 0, c.trims);
        if (c.stallAt > 0) {
            // The blocks held while the process stood find the FIFO spent; after them the road
            // waits for one chunk's compute at most.
            EXPECT_GT(atStall, 0);
            EXPECT_LE(road.underruns - atStall, kCompute + 1);
        } else {
            EXPECT_EQ(road.underruns, c.underruns);
        }
        const int32_t highest = *std::max_element(road.targets.begin(), road.targets.end());
        EXPECT_EQ(highest > 960, c.grows) << "highest hold target " << highest;
        EXPECT_LE(highest, 960 + 2 * VoiceEngine::kHoldDryStepMs * 48);
        EXPECT_EQ(road.targets.back(), 960) << "the hold target stays raised";
        const int lastEvent = std::max(c.slowAt.empty() ? 0 : c.slowAt.back(), c.stallAt);
        const int stepsBack = (highest - 960) / (VoiceEngine::kHoldStepMs * 48);
        const size_t settled =
            static_cast<size_t>(lastEvent + (c.grows ? VoiceEngine::kHoldStretchChunks : 0) +
                                stepsBack * VoiceEngine::kHoldStepBackEveryChunks + VoiceEngine::kHoldChunks + 2);
        for (size_t i = settled; i + VoiceEngine::kHoldChunks <= road.chunks(); i += VoiceEngine::kHoldChunks)
            EXPECT_EQ(*std::min_element(road.levels.begin() + static_cast<long>(i),
                                        road.levels.begin() + static_cast<long>(i + VoiceEngine::kHoldChunks)),
                      960)
                << "chunks from " << i;
    }
}

// A chunk later than the slack allows leaves the reader without as many pulls as it was late, and
// each leaves the delay a pull (480) longer: the target rises by that delay, up to the larger step,
// so the same lateness again finds its slack. A chunk that came near the floor in time raises
// nothing.
TEST_F(VoiceEngineTest, ALateChunkRaisesTheHoldByTheDelayItsGapAdded) {
    const auto signal = enginetest::voiceSignal(48'000, 3.0);
    constexpr int kCompute = 1, kLateChunk = 10;
    struct Case {
        const char* name;
        int slow;  // periods the late chunk takes
        int underruns, raise;
    };
    const Case cases[] = {
        {"in time, the FIFO nearly empty", kCompute + 2, 0, 0},
        {"one pull without", kCompute + 3, 1, 480},
        {"two pulls without", kCompute + 4, 2, 960},
        {"five pulls without: at most the larger step", kCompute + 7, 5, VoiceEngine::kHoldDryStepMs * 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = make(48'000, 48'000);
        Road road(*engine, signal, [&c](int chunk) { return chunk == kLateChunk ? c.slow : kCompute; });
        while (!road.ended() && road.chunks() <= kLateChunk)
            road.period();
        ASSERT_GT(road.chunks(), size_t{kLateChunk});
        EXPECT_LT(road.levels[kLateChunk], 480);
        EXPECT_EQ(road.underruns, c.underruns);
        EXPECT_EQ(road.targets[kLateChunk - 1], 960);
        EXPECT_EQ(road.targets[kLateChunk], 960 + c.raise);
    }
}

// After a late chunk raised the target a pull (to 1440), chunks now and then slower than the rest
// leave the FIFO low before they are appended, never dry. Those that leave it a block or more
// allow the step back (the same chunk would still have been in time); those that leave it less
// hold the target where it is, and neither raises it.
TEST_F(VoiceEngineTest, ChunksNearTheFloorInTimeHoldTheTargetButNeverRaiseIt) {
    const auto signal = enginetest::voiceSignal(48'000, 12.0);
    constexpr int kCompute = 1, kLateChunk = 10;
    struct Case {
        const char* name;
        int dip;  // periods more the slower chunks take
        int32_t highest, last;
    };
    const Case cases[] = {
        {"dips to a block", 2, 1440, 960},
        {"dips below a block", 3, 1440, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = make(48'000, 48'000);
        Road road(*engine, signal, [&c](int chunk) {
            if (chunk == kLateChunk)
                return kCompute + 3;
            return kCompute + (chunk > kLateChunk + 3 && chunk % 6 == 2 ? c.dip : 0);
        });
        while (!road.ended() && road.chunks() < 60)
            road.period();
        ASSERT_GE(road.chunks(), 60u);
        EXPECT_EQ(road.underruns, 1);
        EXPECT_EQ(*std::max_element(road.targets.begin(), road.targets.end()), c.highest);
        EXPECT_EQ(road.targets.back(), c.last);
    }
}

// A machine that holds the engine up again and again: every fourth chunk comes 500 ms late,
// later than the cap allows. Each late chunk that finds the FIFO dry raises the target a step,
// up to its cap, and the input waiting meanwhile is kept, so the delay the gaps brought stays
// and later chunks as late leave a gap of what exceeds the cap only; the burst after each never
// overflows the FIFO. Once they stop, the target and the FIFO return to the prefill.
TEST_F(VoiceEngineTest, TheHoldGrowsToItsCapUnderLateChunksAndReturnsOnceTheyStop) {
    const auto signal = enginetest::voiceSignal(48'000, 24.0);
    constexpr int kLate = 50, kFirst = 12, kLast = 60;  // periods of compute; late chunks' range
    auto engine = make(48'000, 48'000);
    Road road(*engine, signal, [](int chunk) { return chunk >= kFirst && chunk < kLast && chunk % 4 == 0 ? kLate : 1; });
    while (!road.ended() && road.chunks() < 125)
        road.period();
    ASSERT_GE(road.chunks(), 125u);

    const auto gapBefore = [&](size_t chunk) { return road.underrunsAt[chunk] - road.underrunsAt[chunk - 1]; };
    const int capPulls = VoiceEngine::kHoldCapMs / 10;
    EXPECT_EQ(*std::max_element(road.targets.begin(), road.targets.end()), VoiceEngine::kHoldCapMs * 48);
    EXPECT_GE(gapBefore(kFirst), kLate - 3);  // the first finds the prefill only
    EXPECT_LE(gapBefore(kLast - 4), kLate - capPulls + 2);
    EXPECT_EQ(road.underrunsAt.back(), road.underrunsAt[kLast]) << "gaps after the late chunks stopped";
    EXPECT_EQ(road.targets.back(), 960);
    EXPECT_EQ(*std::min_element(road.levels.end() - VoiceEngine::kHoldChunks, road.levels.end()), 960);
}

// A load that slows the chunks step by step, then lets go. Each slower chunk leaves the reader a
// pull without, and the delay those pulls add stands in the FIFO, but the slower compute eats it:
// before each chunk the FIFO holds nothing. The target rises from what the FIFO held, not from a
// target it never reached, and a stretch without a gap brings it down to that level; so when the
// load ends the slack it leaves is trimmed within a few chunks, instead of standing until the
// target has stepped back from a height the FIFO never saw.
TEST_F(VoiceEngineTest, UnderALoadTheHoldFollowsTheFifoAndGivesItBackWhenTheLoadEnds) {
    const auto signal = enginetest::voiceSignal(48'000, 20.0);
    constexpr int kFirst = 10, kSlowest = 14;
    constexpr int32_t kStep = VoiceEngine::kHoldStepMs * 48;
    struct Case {
        const char* name;
        int every;    // chunks between two steps slower: a gap each time, closer than a stretch
        int plateau;  // chunks at the slowest before the load ends
        int32_t target;  // the most the target may stand at when the load ends
    };
    const Case cases[] = {
        {"gaps every chunk, then a steady load", 1, 2 * VoiceEngine::kHoldStretchChunks, 960},
        {"gaps every few chunks until the load ends", 3, 0, 960 + kStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int end = kFirst + kSlowest * c.every + c.plateau;
        auto engine = make(48'000, 48'000);
        Road road(*engine, signal, [&c, end](int chunk) {
            return chunk < kFirst || chunk >= end ? 1 : 2 + std::min((chunk - kFirst) / c.every, kSlowest - 1);
        });
        while (!road.ended() && road.chunks() < size_t(end) + 20)
            road.period();
        ASSERT_GE(road.chunks(), size_t(end) + 20);

        const auto recent = road.levels.begin() + end - VoiceEngine::kHoldChunks;
        const int32_t held = *std::max_element(recent, recent + VoiceEngine::kHoldChunks);
        EXPECT_LE(held, kStep) << "the load leaves the FIFO more than the test means";
        EXPECT_GE(road.underrunsAt[size_t(end) - 1], kSlowest - 3) << "the load leaves fewer gaps than the test means";
        EXPECT_LE(road.targets[size_t(end) - 1], c.target) << "a target the FIFO never reached";
        EXPECT_EQ(road.underrunsAt.back(), road.underrunsAt[size_t(end) - 1]) << "gaps after the load";
        for (int chunk = end + VoiceEngine::kHoldChunks + 1; chunk < end + 20; ++chunk)
            EXPECT_LE(road.levels[size_t(chunk)], 960 + kStep) << "chunk " << chunk;
    }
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
