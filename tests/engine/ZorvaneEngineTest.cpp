// The facade's result codes and the wrapper: queue order, the per-block entry, style text,
// and the calibration check with its completion through the main poster.

#include "CalibrationTake.h"
#include "EngineFiles.h"
#include "ModelFiles.h"
#include "VoiceEngine.h"
#include "SerialQueue.h"
#include "TestSignal.h"
#include "TestVoice.h"
#include "WavFile.h"
#include "ZorvaneEngine.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

using enginetest::EngineFiles;
using enginetest::VoiceFiles;

namespace {

// Stands in for the main queue: tasks wait until the test runs them.
class MainPoster {
public:
    ZorvaneEngine::Poster poster() {
        return [this](ZorvaneEngine::Task task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            posted_.notify_all();
        };
    }
    // Runs posted tasks until one arrives within the timeout.
    bool runOne(int timeoutMs = 60'000) {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !tasks_.empty(); }))
            return false;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<ZorvaneEngine::Task> tasks_;
};

void start(ZorvaneEngine& engine, const VoiceFiles& voice) {
    engine.startEngine(voice.decoder, voice.encoder, voice.vocoder, 48'000);
}
void waitForQueue(ZorvaneEngine& engine) { engine.engineQueue()->sync([] {}); }

TEST(ZVSoundLibraryTest, ResultCodes) {
    ZVSoundLibrary library;
    int16_t samples[480] = {};
    float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
    const float style[192] = {};

    // Nothing loaded: push, pull and prefill answer 20001; style, reset and stop do nothing.
    EXPECT_EQ(library.pushAudio(samples, 480, 0, params), 20001);
    EXPECT_EQ(library.pullAudio(samples, 480), 20001);
    EXPECT_EQ(library.setPrefillCount(3), 20001);
    EXPECT_EQ(library.setSpeakerStyle(style), 10000);
    EXPECT_EQ(library.resetEngine(), 10000);
    EXPECT_EQ(library.stopEngine(), 10000);
    EXPECT_FALSE(library.getStatus());

    const VoiceFiles a = EngineFiles::shared().voiceA();
    EXPECT_EQ(library.loadModel(a.decoder.c_str(), "/nonexistent/encoder.bin", a.vocoder.c_str(), 48'000), 20001);
    EXPECT_FALSE(library.getStatus());
    EXPECT_EQ(library.loadModel(a.decoder.c_str(), a.encoder.c_str(), a.vocoder.c_str(), 48'000), 10000);
    EXPECT_TRUE(library.getStatus());
    // Loaded already: done at once, nothing read.
    EXPECT_EQ(library.loadModel("/nonexistent/1", "/nonexistent/2", "/nonexistent/3", 48'000), 10000);
    EXPECT_TRUE(library.getStatus());

    EXPECT_EQ(library.setSpeakerStyle(style), 10000);
    EXPECT_EQ(library.setPrefillCount(3), 10000);
    // The engine thread count: the default, a setting applied at once, the default again.
    EXPECT_EQ(library.engine()->workerThreads(), nn::WorkerPool::defaultThreads());
    EXPECT_EQ(library.setEngineThreads(2), nn::WorkerPool::clampThreads(2));
    EXPECT_EQ(library.engine()->workerThreads(), nn::WorkerPool::clampThreads(2));
    EXPECT_EQ(library.setEngineThreads(0), nn::WorkerPool::defaultThreads());
    EXPECT_EQ(library.pullAudio(samples, 480), 480);  // silence before the first output
    EXPECT_EQ(library.pushAudio(samples, 480, 0, params), 0);
    EXPECT_EQ(library.resetEngine(), 10000);
    EXPECT_EQ(library.stopEngine(), 10000);
    EXPECT_FALSE(library.getStatus());
    EXPECT_EQ(library.pullAudio(samples, 480), 20001);
}

class ZorvaneEngineTest : public ::testing::Test {
protected:
    MainPoster main_;
    ZorvaneEngine engine_{main_.poster()};
};

TEST_F(ZorvaneEngineTest, StateChangesRunInQueueOrder) {
    const VoiceFiles a = EngineFiles::shared().voiceA();
    start(engine_, a);
    EXPECT_FALSE(engine_.getEngineStatus());  // the load is only queued
    waitForQueue(engine_);
    EXPECT_TRUE(engine_.getEngineStatus());

    // A second start keeps the first voice. Each start reports whether a voice is loaded and
    // which file could not be.
    using Refused = std::array<bool, 3>;
    std::vector<std::pair<bool, Refused>> results;
    auto note = [&](ZorvaneEngine::StartResult result) { results.emplace_back(result.loaded, result.refused); };
    engine_.startEngine("/nonexistent/1", "/nonexistent/2", "/nonexistent/3", 48'000, note);
    waitForQueue(engine_);
    EXPECT_TRUE(engine_.getEngineStatus());

    // Stop then start with a file that cannot be read: the first voice is gone, nothing is loaded.
    bool stopRanOnQueue = false;
    engine_.stopEngine([&] { stopRanOnQueue = engine_.engineQueue()->isCurrent(); });
    engine_.startEngine(a.decoder, "/nonexistent/2", a.vocoder, 48'000, note);
    waitForQueue(engine_);
    EXPECT_TRUE(stopRanOnQueue);
    EXPECT_FALSE(engine_.getEngineStatus());
    EXPECT_EQ(results, (std::vector<std::pair<bool, Refused>>{{true, {}}, {false, {false, true, false}}}));
    engine_.stopEngine(nullptr);
    start(engine_, a);
    bool resetRanOnQueue = false;
    engine_.engineReset([&] { resetRanOnQueue = engine_.engineQueue()->isCurrent(); });
    waitForQueue(engine_);
    EXPECT_TRUE(resetRanOnQueue);
    EXPECT_TRUE(engine_.getEngineStatus());
}

// A block handed over after a state change was queued is converted after it: here the blocks
// that arrive while a start waits in the queue reach the loaded engine instead of none.
TEST_F(ZorvaneEngineTest, BlocksNeverOvertakeAStateChangeQueuedBeforeThem) {
    std::promise<void> release;
    engine_.engineQueue()->async([future = release.get_future().share()] { future.wait(); });
    start(engine_, EngineFiles::shared().voiceA());
    const auto signal = enginetest::voiceSignal(48'000, 0.5);
    for (size_t at = 0; at + 4800 <= signal.size(); at += 4800)
        engine_.getRealTimeSoundTransferData(std::span(signal).subspan(at, 4800), 0, 4.622f, 138.813f);
    release.set_value();
    waitForQueue(engine_);
    waitForQueue(engine_);  // the blocks' turn comes right after the start
    EXPECT_GT(engine_.queuedOutputSamples(), 0);

    // Likewise behind a reset: the blocks after it are converted, not dropped with the ones before.
    std::promise<void> again;
    engine_.engineQueue()->async([future = again.get_future().share()] { future.wait(); });
    engine_.engineReset(nullptr);
    for (size_t at = 0; at + 4800 <= signal.size(); at += 4800)
        engine_.getRealTimeSoundTransferData(std::span(signal).subspan(at, 4800), 0, 4.622f, 138.813f);
    again.set_value();
    waitForQueue(engine_);
    waitForQueue(engine_);
    EXPECT_GT(engine_.queuedOutputSamples(), 0);
}

// A voice replaces another only once its files passed: refused files, or a stop issued after the
// call, leave the loaded voice converting. The new voice takes over the stream heard: the old
// voice fades out across the swap (the moment of the swap is a shortfall, never a step to zero).
TEST_F(ZorvaneEngineTest, ReplacingTheVoiceTouchesNothingUntilTheNewOnePassed) {
    const VoiceFiles a = EngineFiles::shared().voiceA(), b = EngineFiles::shared().varied();
    const std::vector<float> style(192, 0.1f);
    auto replace = [&](const VoiceFiles& voice) {
        std::promise<ZorvaneEngine::StartResult> answered;
        engine_.replaceEngine(voice.decoder, voice.encoder, voice.vocoder, 48'000, style,
                              [&](ZorvaneEngine::StartResult result) { answered.set_value(result); });
        return answered.get_future().get();
    };
    const auto signal = enginetest::voiceSignal(48'000, 3.0);
    size_t at = 0;
    auto speak = [&](size_t blocks, std::vector<ZorvaneEngine::BlockStatus>* statuses = nullptr,
                     std::vector<int16_t>* heard = nullptr) {
        for (size_t i = 0; i < blocks; ++i, at = (at + 480) % (signal.size() - 480)) {
            const auto result = engine_.getRealTimeSoundTransferData(std::span(signal).subspan(at, 480), 0, 4.622f, 138.813f);
            waitForQueue(engine_);
            if (statuses)
                statuses->push_back(result.status);
            if (heard && result.status == ZorvaneEngine::BlockStatus::Audio)
                heard->insert(heard->end(), result.audio.begin(), result.audio.end());
        }
    };
    EXPECT_TRUE(replace(a).loaded);
    speak(100);

    const auto refused = replace({a.decoder, "/nonexistent/encoder.bin", a.vocoder});
    EXPECT_FALSE(refused.loaded);
    EXPECT_EQ(refused.refused, (std::array<bool, 3>{false, true, false}));
    std::vector<ZorvaneEngine::BlockStatus> statuses;
    speak(20, &statuses);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), ZorvaneEngine::BlockStatus::Audio), 20)
        << "the kept voice was interrupted";

    std::vector<int16_t> heard;
    EXPECT_TRUE(replace(b).loaded);
    speak(10, nullptr, &heard);
    ASSERT_GE(heard.size(), 480u);
    EXPECT_FALSE(std::all_of(heard.begin(), heard.begin() + 480, [](int16_t s) { return s == 0; }))
        << "the old voice stepped to silence at the swap";

    // A stop issued after the call overtakes it.
    std::promise<bool> overtaken;
    engine_.replaceEngine(a.decoder, a.encoder, a.vocoder, 48'000, style,
                          [&](ZorvaneEngine::StartResult result) { overtaken.set_value(result.loaded); });
    engine_.stopEngine(nullptr);
    EXPECT_FALSE(overtaken.get_future().get());
    waitForQueue(engine_);
    EXPECT_FALSE(engine_.getEngineStatus());
}

// Holds the first task a pool worker takes once armed, until released: the chunk that task
// belongs to then stays split over the pool for as long as the test needs.
class HeldChunk {
public:
    HeldChunk() {
        instance_ = this;
        nn::WorkerPool::setWorkerProbe(&HeldChunk::probe);
    }
    ~HeldChunk() {
        nn::WorkerPool::setWorkerProbe(nullptr);
        release();
    }
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // After a block was handed over: true when its conversion is held on a worker, false when
    // the queue got through it without one.
    bool heldAfter(ZorvaneEngine& engine) {
        // The marker runs after this returns when the chunk is held: it must not write to this frame.
        auto passed = std::make_shared<bool>(false);
        engine.engineQueue()->async([this, passed] {
            std::lock_guard lock(mutex_);
            *passed = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_ || *passed; });
        return held_ && !*passed;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    static void probe() {
        HeldChunk* self = instance_;
        std::unique_lock lock(self->mutex_);
        if (!self->armed_)
            return;
        self->armed_ = false;
        self->held_ = true;
        self->changed_.notify_all();
        self->changed_.wait(lock, [&] { return self->released_; });
    }
    static inline HeldChunk* instance_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false, held_ = false, released_ = false;
};

enum class Change { Style, Reset, Stop };
// When a change is queued relative to the chunk that the block at `at` completes.
enum class When { WhileSplit, After, Before };

struct Fed {
    std::vector<int16_t> output;  // every block's result; NoAudio and NotLoaded as a marker value
    int chunkBlock = -1;          // the block whose chunk was held
    bool ranWhileHeld = false;    // the change had run (or the engine stopped) while the chunk was held
    bool loadedAtEnd = false;
};

// Blocks fed after the chunk with the change: the refill after a reset (18 blocks) and a whole
// chunk (16), so that a change before that chunk is heard.
constexpr int kBlocksAfterChange = 40;

// Feeds 10 ms blocks one at a time, each converted before the next, with the change queued
// relative to the chunk completed by block `at` (WhileSplit: the first chunk from block `at` on
// that a worker took, which can be a later one on a busy machine), until kBlocksAfterChange
// blocks after that chunk.
Fed feedWithChange(Change change, When when, int at) {
    const auto signal = enginetest::voiceSignal(48'000, 3.0);
    ZorvaneEngine engine(nullptr);
    engine.setEngineThreads(2);
    start(engine, EngineFiles::shared().voiceA());
    engine.setSpeakersStyle(enginetest::makeStyle(5));
    waitForQueue(engine);
    std::atomic<bool> changed{false};
    auto queueChange = [&] {
        if (change == Change::Style) {
            engine.setSpeakersStyle(enginetest::makeStyle(6));
            engine.engineQueue()->async([&] { changed = true; });
        } else if (change == Change::Reset) {
            engine.engineReset([&] { changed = true; });
        } else {
            engine.stopEngine([&] { changed = true; });
        }
    };
    Fed fed;
    HeldChunk held;
    for (int i = 0; (i + 1) * 480 <= static_cast<int>(signal.size()); ++i) {
        const int chunkBlock = when == When::WhileSplit ? fed.chunkBlock : at;
        if (chunkBlock >= 0 && i > chunkBlock + kBlocksAfterChange) break;
        if (when == When::Before && i == at) queueChange();
        if (when == When::WhileSplit && i == at) held.arm();
        const auto result = engine.getRealTimeSoundTransferData(std::span(signal).subspan(i * 480, 480), 0, 4.622f, 138.813f);
        if (result.status == ZorvaneEngine::BlockStatus::Audio)
            fed.output.insert(fed.output.end(), result.audio.begin(), result.audio.end());
        else
            fed.output.push_back(-12345);
        if (when == When::WhileSplit && i >= at && fed.chunkBlock < 0 && held.heldAfter(engine)) {
            fed.chunkBlock = i;
            queueChange();
            engine.engineQueue()->async([] {});  // a little more behind the change
            fed.ranWhileHeld = changed || !engine.getEngineStatus();
            held.release();
        }
        waitForQueue(engine);
        waitForQueue(engine);  // the block's turn comes after the queue's next item
        if (when == When::After && i == at) {
            queueChange();
            waitForQueue(engine);
        }
    }
    waitForQueue(engine);
    fed.loadedAtEnd = engine.getEngineStatus();
    EXPECT_TRUE(changed);
    return fed;
}

// A reset, style change or stop queued while a chunk is split over the pool's threads takes
// effect after that chunk, exactly as when it is queued once the chunk is done.
TEST(EngineChangesDuringAChunk, TakeEffectAfterTheChunkSplitOverThePool) {
    if (nn::WorkerPool::clampThreads(2) < 2)
        GTEST_SKIP() << "one core: no chunk is split";
    for (Change change : {Change::Style, Change::Reset, Change::Stop}) {
        SCOPED_TRACE(change == Change::Style ? "style" : change == Change::Reset ? "reset" : "stop");
        const Fed held = feedWithChange(change, When::WhileSplit, 20);
        ASSERT_GE(held.chunkBlock, 20) << "no chunk was held on a worker";
        EXPECT_FALSE(held.ranWhileHeld);
        const Fed after = feedWithChange(change, When::After, held.chunkBlock);
        EXPECT_EQ(held.output, after.output);
        EXPECT_EQ(held.loadedAtEnd, change != Change::Stop);
        if (change != Change::Stop) {
            // The change before that chunk is heard: the comparison can tell the two apart.
            const Fed before = feedWithChange(change, When::Before, held.chunkBlock);
            EXPECT_NE(before.output, after.output);
        }
    }
}

TEST_F(ZorvaneEngineTest, PerBlockEntryKeepsStatusApartFromTheSampleCount) {
    std::vector<int16_t> block(480, 100);
    EXPECT_EQ(engine_.getRealTimeSoundTransferData(block, 0, 4.622f, 138.813f).status,
              ZorvaneEngine::BlockStatus::NotLoaded);
    EXPECT_EQ(engine_.getRealTimeSoundTransferData({}, 0, 0, 0).status, ZorvaneEngine::BlockStatus::Refused);
    std::vector<int16_t> tooLong(ZorvaneEngine::kResultSamples + 1);
    EXPECT_EQ(engine_.getRealTimeSoundTransferData(tooLong, 0, 0, 0).status, ZorvaneEngine::BlockStatus::Refused);

    start(engine_, EngineFiles::shared().voiceA());
    waitForQueue(engine_);
    // 20,001 samples of silence before the first output are audio, not "not loaded".
    std::vector<int16_t> odd(20'001, 5);
    auto result = engine_.getRealTimeSoundTransferData(odd, 0, 4.622f, 138.813f);
    EXPECT_EQ(result.status, ZorvaneEngine::BlockStatus::Audio);
    EXPECT_EQ(result.audio.size(), 20'001u);
    engine_.engineReset(nullptr);
    waitForQueue(engine_);

    // Silence until the first output; then a block longer than the converted audio waiting is an
    // underrun (no audio); then converted audio.
    const auto signal = enginetest::voiceSignal(48'000, 1.5);
    auto feed = [&](size_t at, size_t count) {
        auto r = engine_.getRealTimeSoundTransferData(std::span(signal).subspan(at, count), 0, 4.622f, 138.813f);
        waitForQueue(engine_);
        return r;
    };
    for (size_t at : {0u, 4800u}) {
        result = feed(at, 4800);
        EXPECT_EQ(result.status, ZorvaneEngine::BlockStatus::Audio);
        EXPECT_TRUE(std::all_of(result.audio.begin(), result.audio.end(), [](int16_t s) { return s == 0; }));
    }
    EXPECT_EQ(feed(9600, 20'000).status, ZorvaneEngine::BlockStatus::NoAudio);
    bool heardSound = false;
    for (size_t at = 29'600; at + 4800 <= signal.size(); at += 4800) {
        result = feed(at, 4800);
        EXPECT_NE(result.status, ZorvaneEngine::BlockStatus::NotLoaded);
        if (result.status == ZorvaneEngine::BlockStatus::Audio)
            heardSound |= std::any_of(result.audio.begin(), result.audio.end(), [](int16_t s) { return s != 0; });
    }
    EXPECT_TRUE(heardSound);
}

TEST(StyleTextTest, ParsesLikeTheServiceWritesIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string text;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"0.5,-1.25,3", {0.5f, -1.25f, 3.f}},
        {" 0.5,\t-1.25 ,\n3e-2", {0.5f, -1.25f, 0.03f}},  // leading white space skipped, trailing ignored
        {"+2,abc,,1.5xyz,.5", {2.f, 0.f, 0.f, 1.5f, 0.5f}},  // no number: 0; the longest numeric prefix
        {"", {0.f}},
        {"1e40,-1e40,1e-50", {inf, -inf, 0.f}},
        {"nan,0", {nan, 0.f}},
        // Out of float's range by the size of the number, not by the sign of its exponent.
        {"0." + std::string(50, '0') + "1", {0.f}},
        {"1" + std::string(60, '0') + "e-1", {inf}},
        {"-3" + std::string(90, '0') + "e-50", {-inf}},
        {"1e-40,-1e-45", {1e-40f, -1e-45f}},  // subnormal, as strtof gives them
        {"-abc,- 1,+-1,0x10", {0.f, 0.f, 0.f, 0.f}},  // no number is +0; no hexadecimal form
    };
    for (const Case& c : cases) {
        const auto values = ZorvaneEngine::getSpeakersInfo(c.text);
        ASSERT_EQ(values.size(), c.values.size()) << c.text;
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan(values[i])) << c.text;
            else
                EXPECT_EQ(std::bit_cast<uint32_t>(values[i]), std::bit_cast<uint32_t>(c.values[i])) << c.text << " #" << i;
        }
    }
}

TEST(StyleTextTest, IgnoresADecimalCommaLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            switched = true;
            break;
        }
    const auto values = ZorvaneEngine::getSpeakersInfo("0.75, 1.5");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(values, (std::vector<float>{0.75f, 1.5f}));
    if (!switched)
        GTEST_SKIP() << "no decimal-comma locale installed; parsed in the C locale only";
}

TEST_F(ZorvaneEngineTest, StyleNeeds192FiniteValues) {
    std::vector<float> style(192, 0.25f);
    EXPECT_TRUE(engine_.setSpeakersStyle(style));
    std::vector<float> longer(300, 0.25f);
    longer[250] = std::numeric_limits<float>::quiet_NaN();  // beyond the 192 the engine reads
    EXPECT_TRUE(engine_.setSpeakersStyle(longer));
    EXPECT_FALSE(engine_.setSpeakersStyle(std::span(style).first(191)));
    style[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(engine_.setSpeakersStyle(style));
    style[7] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(engine_.setSpeakersStyle(style));
    auto parsed = ZorvaneEngine::getSpeakersInfo("1,2,3");
    EXPECT_FALSE(engine_.setSpeakersStyle(parsed));
    // A value too large for float, even for double, is infinite and refused.
    std::string text = "1e400";
    for (int i = 1; i < 192; ++i)
        text += ",0.5";
    EXPECT_FALSE(engine_.setSpeakersStyle(ZorvaneEngine::getSpeakersInfo(text)));
    EXPECT_TRUE(engine_.setSpeakersStyle(ZorvaneEngine::getSpeakersInfo("1e-400" + text.substr(5))));
}

TEST_F(ZorvaneEngineTest, ResultAccessorsSetAndRead) {
    engine_.setResultFloat({1.f, 2.f, 3.f, 4.f, 5.f, 6.f});
    EXPECT_EQ(engine_.resultFloat()[5], 6.f);
    auto buffer = std::make_unique<int16_t[]>(ZorvaneEngine::kResultSamples);
    int16_t* raw = buffer.get();
    engine_.setResultShort(std::move(buffer));
    EXPECT_EQ(engine_.resultShort(), raw);
}

using Outcome = ZorvaneEngine::CheckOutcome;

struct CheckResult {
    bool called = false;
    Outcome outcome = Outcome::Calibrated;
    float fluctuation = -1, offset = -1;
    bool ok() const { return outcome == Outcome::Calibrated; }
};

class CalibrationTest : public ZorvaneEngineTest {
protected:
    CheckResult check(const std::string& path) {
        CheckResult result;
        engine_.getSoundDataCheck(path, [&](Outcome outcome, float fluctuation, float offset) {
            result = {true, outcome, fluctuation, offset};
        });
        EXPECT_TRUE(main_.runOne());
        return result;
    }
    // A newly loaded engine fed the recording's 980-sample pieces in mode 2 from the default
    // parameters: the values it leaves in them.
    static CheckResult referenceCheck(const std::vector<int16_t>& samples) {
        const VoiceFiles a = EngineFiles::shared().varied();
        nn::ModelSet models;
        EXPECT_TRUE(models.load(a.decoder, a.encoder, a.vocoder, nullptr));
        auto blob = [](const nn::ModelBuffer& b) { return ModelBlob{b.floats(), b.floatCount()}; };
        VoiceEngine engine(blob(models.decoder), blob(models.encoder), blob(models.vocoder), 48'000, 48'000);
        auto params = ZorvaneEngine::kDefaultParams;
        for (size_t at = 0; at < samples.size(); at += 980) {
            const size_t n = std::min<size_t>(980, samples.size() - at);
            engine.push(samples.data() + at, static_cast<uint32_t>(n), 2, params.data());
            engine.dropOutputWhileIdle();
        }
        return {true, engine.calibrationMeasured() ? Outcome::Calibrated : Outcome::NoVoice, params[1], params[2]};
    }
    // Converts audio through the per-block entry, 100 ms blocks each waited for.
    void hear(const std::vector<int16_t>& signal, int mode) {
        for (size_t at = 0; at + 4800 <= signal.size(); at += 4800) {
            engine_.getRealTimeSoundTransferData(std::span(signal).subspan(at, 4800), mode, 3.f, 120.f);
            waitForQueue(engine_);
        }
    }
    static std::string recording(const std::string& name, const std::vector<int16_t>& samples) {
        return takeFile(name, bytesOf(samples));
    }
    static std::string takeFile(const std::string& name, const std::string& bytes) {
        const std::string path = EngineFiles::shared().path(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    template <typename T>
    static std::string bytesOf(const std::vector<T>& values) {
        return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)};
    }
    // WAV files put together chunk by chunk, so that a test can write any header.
    static std::string riffChunk(std::string_view id, const std::string& body) {
        const auto size = static_cast<uint32_t>(body.size());
        std::string chunk(id);
        chunk.append(reinterpret_cast<const char*>(&size), 4).append(body);
        if (body.size() % 2 != 0)
            chunk.push_back('\0');
        return chunk;
    }
    static std::string fmtChunk(uint16_t encoding, uint16_t channels, uint32_t rate, uint16_t bits) {
        const auto align = static_cast<uint16_t>(channels * bits / 8);
        const uint32_t bytesPerSecond = rate * align;
        std::string body;
        auto put = [&body](const auto& value) { body.append(reinterpret_cast<const char*>(&value), sizeof value); };
        put(encoding);
        put(channels);
        put(rate);
        put(bytesPerSecond);
        put(align);
        put(bits);
        return riffChunk("fmt ", body);
    }
    static std::string riffWave(std::initializer_list<std::string> chunks) {
        std::string body = "WAVE";
        for (const std::string& chunk : chunks)
            body += chunk;
        return riffChunk("RIFF", body);
    }
};

// A recorded take without samples (its WAV header alone) is empty too; a WAV file that cannot be
// read is refused.
TEST_F(CalibrationTest, EmptyOrUnreadableFileReportsZerosOnTheMainQueue) {
    start(engine_, EngineFiles::shared().voiceA());
    const std::string headerOnly = EngineFiles::shared().path("empty.wav");
    ASSERT_TRUE(WavWriter().open(headerOnly, 48'000, 1));
    const std::string dataFirst =
        takeFile("data-first.wav", riffWave({riffChunk("data", "abcd"), fmtChunk(1, 1, 48'000, 16)}));
    const std::pair<std::string, Outcome> cases[] = {
        {recording("empty.raw", {}), Outcome::Empty},
        {headerOnly, Outcome::Empty},
        {dataFirst, Outcome::Unsupported},
    };
    for (const auto& [path, outcome] : cases) {
        SCOPED_TRACE(path);
        const CheckResult result = check(path);
        EXPECT_TRUE(result.called);
        EXPECT_EQ(result.outcome, outcome);
        EXPECT_EQ(result.fluctuation, 0.f);
        EXPECT_EQ(result.offset, 0.f);
    }
}

// A take is read as 48 kHz mono 16-bit samples whatever its WAV encoding, rate and channels; a
// file that says RIFF/WAVE but cannot be read is refused, never fed as raw bytes; any other file
// is raw samples, never decoded as another format.
TEST_F(CalibrationTest, TakesAreReadAs48kHzMonoSamplesOrRefused) {
    // Half a second of two tones, sampled at any rate.
    auto tones = [](int rate) {
        std::vector<int16_t> out(size_t(rate / 2));
        for (size_t n = 0; n < out.size(); ++n) {
            const double t = double(n) / rate;
            out[n] = int16_t(std::lrint(6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 1230 * t)));
        }
        return out;
    };
    const auto mono = tones(48'000);
    const std::string pcm = fmtChunk(1, 1, 48'000, 16), samples = riffChunk("data", bytesOf(mono));
    std::vector<int16_t> stereo;
    std::vector<float> floats;
    for (size_t i = 0; i < mono.size(); ++i) {
        const auto apart = static_cast<int16_t>(int(i % 7) * 100 - 300);
        stereo.insert(stereo.end(), {int16_t(mono[i] + apart), int16_t(mono[i] - apart)});
        floats.push_back(float(mono[i]) / 32768.f);
    }
    std::vector<int16_t> stereo44k;
    for (int16_t sample : tones(44'100))
        stereo44k.insert(stereo44k.end(), {sample, sample});
    // Zeros with an MP3 frame header every 417 bytes: MP3 frames to a decoder that guesses.
    std::string framed(4800, '\0');
    for (size_t at = 0; at + 4 <= framed.size(); at += 417)
        framed.replace(at, 4, "\xFF\xFB\x90\x64");
    std::vector<int16_t> framedSamples(framed.size() / 2);
    std::memcpy(framedSamples.data(), framed.data(), framed.size());

    const struct {
        const char* take;
        std::string bytes;
        std::optional<std::vector<int16_t>> samples;  // absent: refused
        bool converted;  // to another rate
    } cases[] = {
        {"the recorder's 48 kHz mono 16-bit take", riffWave({pcm, samples}), mono, false},
        {"a chunk before the samples", riffWave({pcm, riffChunk("LIST", "INFOISFT"), samples}), mono, false},
        {"stereo", riffWave({fmtChunk(1, 2, 48'000, 16), riffChunk("data", bytesOf(stereo))}), mono, false},
        {"float", riffWave({fmtChunk(3, 1, 48'000, 32), riffChunk("data", bytesOf(floats))}), mono, false},
        {"mu-law", riffWave({fmtChunk(7, 1, 48'000, 8), riffChunk("data", std::string("\x00\x80\xFF\x7F", 4))}),
         std::vector<int16_t>{-32124, 32124, 0, 0}, false},
        {"16 kHz", riffWave({fmtChunk(1, 1, 16'000, 16), riffChunk("data", bytesOf(tones(16'000)))}), mono, true},
        {"44.1 kHz stereo", riffWave({fmtChunk(1, 2, 44'100, 16), riffChunk("data", bytesOf(stereo44k))}), mono, true},
        {"raw samples", bytesOf(mono), mono, false},
        {"raw samples that start like MP3 frames", framed, framedSamples, false},
        {"data before fmt", riffWave({samples, pcm}), std::nullopt, false},
        {"no channels", riffWave({fmtChunk(1, 0, 48'000, 16), samples}), std::nullopt, false},
        {"0 Hz", riffWave({fmtChunk(1, 1, 0, 16), samples}), std::nullopt, false},
        {"two data chunks", riffWave({pcm, samples, samples}), std::nullopt, false},
        {"no chunks at all", riffWave({}), std::nullopt, false},
        {"4 kHz", riffWave({fmtChunk(1, 1, 4'000, 16), samples}), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.take);
        const CalibrationTake take = CalibrationTake::read(takeFile("take", c.bytes));
        if (!c.samples) {
            EXPECT_EQ(take.status, CalibrationTake::Status::Unsupported);
            continue;
        }
        EXPECT_EQ(take.status, CalibrationTake::Status::Read);
        EXPECT_EQ(take.samples.size(), c.samples->size());
        if (take.samples.size() != c.samples->size())
            continue;
        // A converted take matches within rounding, away from the resampler's edges (2 ms).
        const size_t edge = c.converted ? 96 : 0;
        int worst = 0;
        for (size_t i = edge; i + edge < take.samples.size(); ++i)
            worst = std::max(worst, std::abs(take.samples[i] - (*c.samples)[i]));
        EXPECT_LE(worst, c.converted ? 3 : 0);
    }
    EXPECT_EQ(CalibrationTake::read(EngineFiles::shared().path("missing")).status, CalibrationTake::Status::Unreadable);
}

// A check runs from the engine's reset state: the same take gives the same values whatever the
// engine converted before it, and those of a newly loaded engine.
TEST_F(CalibrationTest, TheSameTakeGivesTheSameValuesWhateverWasHeardBefore) {
    const auto signal = enginetest::voiceSignal(48'000, 1.0);
    const auto voice = recording("voice.raw", signal);
    const CheckResult reference = referenceCheck(signal);
    EXPECT_EQ(check(voice).outcome, Outcome::NotLoaded);
    start(engine_, EngineFiles::shared().varied());
    const CheckResult first = check(voice);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(std::isfinite(first.fluctuation));
    EXPECT_TRUE(std::isfinite(first.offset));
    EXPECT_EQ(first.fluctuation, reference.fluctuation);
    EXPECT_EQ(first.offset, reference.offset);
    EXPECT_NE(first.offset, ZorvaneEngine::kDefaultParams[2]);
    // The same take as a stereo float WAV file gives the same values.
    std::vector<float> stereo;
    for (int16_t sample : signal)
        stereo.insert(stereo.end(), 2, float(sample) / 32768.f);
    const CheckResult fromWav =
        check(takeFile("voice.wav", riffWave({fmtChunk(3, 2, 48'000, 32), riffChunk("data", bytesOf(stereo))})));
    EXPECT_EQ(fromWav.fluctuation, first.fluctuation);
    EXPECT_EQ(fromWav.offset, first.offset);

    const auto other = enginetest::voiceSignal(44'100, 0.9);  // played at 48 kHz: a higher voice
    for (int mode : {0, 1}) {
        hear(other, mode);
        const CheckResult again = check(voice);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.fluctuation, first.fluctuation) << "after audio in mode " << mode;
        EXPECT_EQ(again.offset, first.offset) << "after audio in mode " << mode;
    }
}

TEST_F(CalibrationTest, RecordingWithoutVoicedFramesIsAFailure) {
    start(engine_, EngineFiles::shared().unvoiced());
    const CheckResult result = check(recording("silence.raw", std::vector<int16_t>(48'000)));
    EXPECT_TRUE(result.called);
    EXPECT_EQ(result.outcome, Outcome::NoVoice);
    EXPECT_EQ(result.fluctuation, 0.f);
    EXPECT_EQ(check(EngineFiles::shared().path("missing.raw")).outcome, Outcome::Unreadable);
}

// A voice whose pitch never varies gives no spread to scale by: a failure, never default values.
// Stopping it and starting another voice switches: the second voice's pitch varies.
TEST_F(CalibrationTest, SteadyPitchIsNoSpreadAndStopThenStartSwitchesVoices) {
    const auto voice = recording("voice.raw", enginetest::voiceSignal(48'000, 1.0));
    start(engine_, EngineFiles::shared().voiceA());
    const CheckResult steady = check(voice);
    EXPECT_EQ(steady.outcome, Outcome::NoSpread);
    EXPECT_EQ(steady.fluctuation, 0.f);
    EXPECT_EQ(steady.offset, 0.f);
    engine_.stopEngine(nullptr);
    start(engine_, EngineFiles::shared().varied());
    EXPECT_TRUE(check(voice).ok());
}

// After a check the road starts as after a reset: the audio converted before it is gone and the
// next block is silence until the first chunk of new audio.
TEST_F(CalibrationTest, ACheckLeavesTheRoadAsAfterAReset) {
    start(engine_, EngineFiles::shared().voiceA());
    hear(enginetest::voiceSignal(48'000, 0.5), 0);
    ASSERT_GT(engine_.queuedOutputSamples(), 0);
    check(recording("piece.raw", std::vector<int16_t>(500, 0)));
    EXPECT_EQ(engine_.queuedOutputSamples(), 0);
    const auto block = enginetest::voiceSignal(48'000, 0.1);
    const auto result = engine_.getRealTimeSoundTransferData(block, 0, 4.622f, 138.813f);
    EXPECT_EQ(result.status, ZorvaneEngine::BlockStatus::Audio);
    EXPECT_TRUE(std::all_of(result.audio.begin(), result.audio.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
