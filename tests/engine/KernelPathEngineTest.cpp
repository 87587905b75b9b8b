// The three models and the whole engine on every kernel path: each stage within float rounding of
// the plain C++ path (fed the same input) and the same bits as the path that rounds its terms the
// same way, weights repacked in place computing what packed copies compute, every stage the same
// bits split over a pool, and mode 2 calibration values that do not depend on the path or the
// thread count.

#include "ContentEncoder.h"
#include "ConversionDecoder.h"
#include "FeatureExtractor.h"
#include "Kernels.h"
#include "TestSignal.h"
#include "TestVoice.h"
#include "Vocoder.h"
#include "VoiceEngine.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace {

using Floats = std::vector<float>;

double relError(const Floats& y, const Floats& ref) {
    double num = 0, den = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        num += (static_cast<double>(y[i]) - ref[i]) * (static_cast<double>(y[i]) - ref[i]);
        den += static_cast<double>(ref[i]) * ref[i];
    }
    return std::sqrt(num / (den > 0 ? den : 1));
}

Floats floatsOf(const nn::Tensor& t) { return Floats(t.data, t.data + t.size); }

const nn::KernelPath kPaths[] = {nn::KernelPath::Plain, nn::KernelPath::Sse2, nn::KernelPath::Avx2,
                                 nn::KernelPath::Avx512};

// The earlier path that rounds every product the same way (before adding it, or fused with it).
nn::KernelPath twinOf(nn::KernelPath path) {
    return path == nn::KernelPath::Sse2 ? nn::KernelPath::Plain : path == nn::KernelPath::Avx512 ? nn::KernelPath::Avx2 : path;
}

// Restores the process-wide path when a test ends.
struct PathGuard {
    nn::KernelPath saved = nn::kernelPath();
    ~PathGuard() { nn::setKernelPath(saved); }
};

}  // namespace

class KernelPathEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        voice_ = new enginetest::TestVoice(enginetest::makeVoice());
        style_ = new Floats(enginetest::makeStyle());
    }
    static void TearDownTestSuite() {
        delete voice_;
        delete style_;
    }
    static enginetest::TestVoice* voice_;
    static Floats* style_;
};

enginetest::TestVoice* KernelPathEngineTest::voice_ = nullptr;
Floats* KernelPathEngineTest::style_ = nullptr;

namespace {

// Stage outputs of a few chunks; each stage is fed the reference's input when one is given.
struct StageOutputs {
    std::vector<Floats> content, frames, pitch, samples;
};

StageOutputs runStages(const enginetest::TestVoice& voice, const Floats& style, const StageOutputs* reference,
                       bool repackInPlace, nn::WorkerPool* pool = nullptr) {
    // Each run builds its models from its own copy of the blobs, packed in place or copied.
    Floats decoderBlob = voice.decoder, encoderBlob = voice.encoder, vocoderBlob = voice.vocoder;
    auto reader = [&](Floats& blob, nn::ModelKind kind) {
        return repackInPlace ? nn::WeightReader::repacking(blob.data(), static_cast<int64_t>(blob.size()), &nn::modelLayout(kind))
                             : nn::WeightReader(blob.data(), static_cast<int64_t>(blob.size()), &nn::modelLayout(kind));
    };
    nn::WeightReader decoderReader = reader(decoderBlob, nn::ModelKind::Decoder);
    ConversionDecoder decoder(decoderReader);
    nn::WeightReader encoderReader = reader(encoderBlob, nn::ModelKind::Encoder);
    ContentEncoder encoder(encoderReader);
    nn::WeightReader vocoderReader = reader(vocoderBlob, nn::ModelKind::Vocoder);
    Vocoder vocoder(vocoderReader);
    decoder.condition(style.data());

    nn::FeatureExtractor frontEnd;
    const auto signal = enginetest::voiceSignal(16'000, 0.6);
    for (size_t at = 0; at < signal.size(); at += 1600)
        frontEnd.push(signal.data() + at, static_cast<int32_t>(std::min<size_t>(1600, signal.size() - at)));
    StageOutputs out;
    std::vector<int16_t> samples(Vocoder::kSamples);
    const nn::WorkerPool::Scope split(pool);
    for (size_t chunk = 0; frontEnd.chunkCount() > 0 && chunk < 3; ++chunk) {
        const auto mel = frontEnd.popChunk();
        encoder.forward(*mel);
        out.content.push_back(floatsOf(encoder.content()));
        nn::Tensor& content = encoder.content();
        if (reference) std::copy(reference->content[chunk].begin(), reference->content[chunk].end(), content.data);
        float params[6] = {0, 4.622f, 138.813f, 0.1f, 2000, 0};
        decoder.forward(content, encoder.side(), 0, params);
        out.frames.push_back(floatsOf(content));
        out.pitch.push_back(floatsOf(decoder.pitchHz()));
        nn::Tensor frames(1, 1, 16, 100), pitch(1, 1, 16, 1);
        std::copy_n(reference ? reference->frames[chunk].data() : content.data, frames.size, frames.data);
        std::copy_n(reference ? reference->pitch[chunk].data() : decoder.pitchHz().data, pitch.size, pitch.data);
        vocoder.forward(frames, pitch, samples.data());
        out.samples.emplace_back(samples.begin(), samples.end());
    }
    return out;
}

}  // namespace

TEST_F(KernelPathEngineTest, EveryPathAgreesWithThePlainPathStageByStage) {
    PathGuard guard;
    nn::setKernelPath(nn::KernelPath::Plain);
    const StageOutputs plain = runStages(*voice_, *style_, nullptr, false);
    ASSERT_EQ(plain.content.size(), 3u);
    std::map<nn::KernelPath, StageOutputs> runs;
    for (nn::KernelPath path : kPaths) {
        if (!nn::setKernelPath(path)) {
            std::printf("[  SKIPPED ] %s: not supported by this processor\n", nn::kernelPathName(path));
            continue;
        }
        // The fastest path also runs on weights repacked in place.
        const bool inPlace = path == nn::bestKernelPath();
        const StageOutputs& run = runs[path] = runStages(*voice_, *style_, &plain, inPlace);
        if (const auto twin = runs.find(twinOf(path)); twin != runs.end() && twin->first != path) {
            SCOPED_TRACE(std::string(nn::kernelPathName(path)) + " against " + nn::kernelPathName(twin->first));
            EXPECT_EQ(run.content, twin->second.content) << "encoder";
            EXPECT_EQ(run.frames, twin->second.frames) << "decoder";
            EXPECT_EQ(run.pitch, twin->second.pitch) << "pitch";
            EXPECT_EQ(run.samples, twin->second.samples) << "vocoder";
        }
        for (size_t chunk = 0; chunk < plain.content.size(); ++chunk) {
            SCOPED_TRACE(std::string(nn::kernelPathName(path)) + ", chunk " + std::to_string(chunk));
            EXPECT_LT(relError(run.content[chunk], plain.content[chunk]), 1e-6) << "encoder";
            EXPECT_LT(relError(run.frames[chunk], plain.frames[chunk]), 1e-6) << "decoder";
            EXPECT_LT(relError(run.pitch[chunk], plain.pitch[chunk]), 1e-6) << "pitch";
            // Samples are truncated to integers: a rounding difference can move one by a step.
            float largest = 0;
            for (size_t i = 0; i < plain.samples[chunk].size(); ++i)
                largest = std::max(largest, std::abs(run.samples[chunk][i] - plain.samples[chunk][i]));
            EXPECT_LE(largest, 1.0f) << "vocoder";
            EXPECT_LT(relError(run.samples[chunk], plain.samples[chunk]), 1e-5) << "vocoder";
        }
    }
}

// Split over a pool of any size, every stage gives the bits it gives on one thread.
TEST_F(KernelPathEngineTest, EveryStageGivesTheSameBitsSplitOverAPool) {
    const StageOutputs alone = runStages(*voice_, *style_, nullptr, false);
    for (int threads : {2, 3, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        nn::WorkerPool pool(threads);
        const StageOutputs split = runStages(*voice_, *style_, nullptr, false, &pool);
        EXPECT_EQ(split.content, alone.content) << "encoder";
        EXPECT_EQ(split.frames, alone.frames) << "decoder";
        EXPECT_EQ(split.pitch, alone.pitch) << "pitch";
        EXPECT_EQ(split.samples, alone.samples) << "vocoder";
    }
}

int threadsOfThisProcess() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

TEST_F(KernelPathEngineTest, CalibrationValuesDoNotDependOnPathOrThreads) {
    PathGuard guard;
    const int threadsBefore = threadsOfThisProcess();
    // The voice with pitches that follow the input, so that the take has a spread to measure.
    Floats decoder = voice_->decoder;
    enginetest::craftPitchStacks(decoder, {.pitchVariation = 8.f});
    const auto recording = enginetest::voiceSignal(48'000, 2.0);
    const std::array<float, 6> given{0.f, 4.622f, 138.813f, 0.1f, 2000.f, 0.f};
    auto calibrate = [&](nn::KernelPath path, int threads) {
        nn::setKernelPath(path);
        auto blob = [](const Floats& v) { return ModelBlob{v.data(), static_cast<int64_t>(v.size())}; };
        VoiceEngine engine(blob(decoder), blob(voice_->encoder), blob(voice_->vocoder), 48'000, 48'000);
        engine.setStyle(style_->data());
        EXPECT_EQ(engine.setWorkerThreads(threads), nn::WorkerPool::clampThreads(threads));
        std::array<float, 6> params = given;
        for (size_t at = 0; at + 1960 <= recording.size(); at += 1960) {
            engine.push(recording.data() + at, 1960, 2, params.data());
            engine.dropOutputWhileIdle();
        }
        EXPECT_TRUE(engine.calibrationSpread()) << "the take has no spread: nothing derived";
        return std::pair{params[1], params[2]};
    };
    const auto reference = calibrate(nn::bestKernelPath(), 1);
    ASSERT_NE(reference, std::pair(given[1], given[2])) << "the take derived no values";
    EXPECT_EQ(calibrate(nn::bestKernelPath(), 4), reference) << "4 threads";
    EXPECT_EQ(calibrate(nn::bestKernelPath(), 3), reference) << "3 threads";
    // Paths that fuse each multiply-add and paths that round the product first give different
    // floats, which the spreads (float sums of squares, less their squared mean) magnify: on takes
    // of 2 to 20 s with two test voices the two kinds differed by up to 0.009 semitones in the
    // pitch change and 0.06 Hz in the offset, more where the spread is small; relative to the
    // values, up to 0.7 % of a pitch change near zero. The tolerances are about twice that, and
    // far below what an ear can tell (some 5 cents, 0.05 semitones).
    for (nn::KernelPath path : kPaths) {
        if (!nn::kernelPathSupported(path)) continue;
        const auto values = calibrate(path, 2);
        if (twinOf(path) == twinOf(nn::bestKernelPath())) {
            EXPECT_EQ(values, reference) << nn::kernelPathName(path);
        } else {
            EXPECT_NEAR(values.first, reference.first, 0.02) << nn::kernelPathName(path);
            EXPECT_NEAR(values.second, reference.second, 0.1) << nn::kernelPathName(path);
        }
    }
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "an engine left a worker thread behind";
}
