// The three models on a generated voice: shapes, the pitch modes with crafted stacks, the
// vocoder's harmonic source and sample conversion.

#include "ContentEncoder.h"
#include "ConversionDecoder.h"
#include "TestVoice.h"
#include "Vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using enginetest::VoiceRecipe;

namespace {

// Added to a scaled normalised pitch, kBase makes normalised 0 convert to kBase Hz, not to 0 Hz.
// The tests rely on that difference to tell a pitch of 0 from an unvoiced frame.
constexpr double kScale = ConversionDecoder::kPitchScale;
constexpr double kBase = ConversionDecoder::kPitchBase;

float hz(float normalised) { return static_cast<float>(normalised * kScale + kBase); }

// A decoder with the blob it points into.
struct OwnedDecoder {
    std::vector<float> blob;
    // Declared after blob so that it is destroyed first, while the weights it points into still
    // exist.
    std::unique_ptr<ConversionDecoder> decoder;
    ConversionDecoder* operator->() { return decoder.get(); }
    ConversionDecoder& operator*() { return *decoder; }
};

// The blob moves into the result before the reader takes its address. Moving a vector keeps its
// heap buffer, so the decoder's pointers stay valid when the result is returned; copying an
// OwnedDecoder's blob elsewhere would not carry them along.
OwnedDecoder makeDecoder(std::vector<float> blob) {
    OwnedDecoder owned{std::move(blob), nullptr};
    nn::WeightReader reader(owned.blob.data(), static_cast<int64_t>(owned.blob.size()),
                            &nn::modelLayout(nn::ModelKind::Decoder));
    owned.decoder = std::make_unique<ConversionDecoder>(reader);
    return owned;
}

// Values lie between -1 and 1 and depend on the seed alone, so two runs with the same seed get the
// same input.
nn::Tensor randomRows(int32_t rows, int32_t cols, uint64_t seed) {
    nn::Tensor t(1, 1, rows, cols);
    enginetest::detail::Rng rng(seed);
    for (int32_t i = 0; i < t.size; ++i) t.data[i] = rng.uniform(1.f);
    return t;
}

struct DecoderRun {
    std::vector<float> frames, pitch;
    std::array<float, 6> params;
};

// One decoder forward on fixed random content and side rows.
DecoderRun runDecoder(ConversionDecoder& decoder, int mode, std::array<float, 6> params, uint64_t seed = 3) {
    nn::Tensor content = randomRows(16, 513, seed);
    nn::Tensor side = randomRows(16, 60, seed + 1);
    decoder.forward(content, side, mode, params.data());
    EXPECT_EQ(content.rows(), 16);
    EXPECT_EQ(content.cols(), 100);
    EXPECT_EQ(decoder.pitchHz().rows(), 16);
    // Copied out because content ends with this call and the pitch tensor belongs to the decoder,
    // whose next forward may overwrite it.
    DecoderRun run{{content.data, content.data + content.size},
                   {decoder.pitchHz().data, decoder.pitchHz().data + 16}, params};
    return run;
}

// As the tests use them: [0] picks the calibration method (0 by spread, 1 by ratio of means), [1]
// is the shift in semitones, [2] the offset in Hz and [3] the voicing threshold for shifting.
// Calibration writes its results to [1] and [2].
const std::array<float, 6> kParams{0.f, 4.622f, 138.813f, 0.1f, 2000.f, 0.f};

class DecoderTest : public ::testing::Test {
protected:
    // The random weights are generated once; each recipe only crafts the two stacks.
    static std::vector<float> blob(const VoiceRecipe& recipe) {
        static const std::vector<float> base = enginetest::detail::generate(nn::ModelKind::Decoder, VoiceRecipe{});
        // Crafting writes into the weights, so each caller gets a copy and the shared base stays
        // unchanged. The recipe's seed has no effect here, since the base is generated from the
        // default recipe.
        auto blob = base;
        enginetest::craftPitchStacks(blob, recipe);
        return blob;
    }
};

TEST_F(DecoderTest, ModeZeroUsesThePredictedPitch) {
    // The own pitch keeps its default of 0.15, so a decoder that read the wrong stack would miss
    // the expected 0.2.
    auto decoder = makeDecoder(blob({.targetPitch = 0.2f}));
    const DecoderRun run = runDecoder(*decoder, 0, kParams);
    for (float p : run.pitch) EXPECT_NEAR(p, hz(0.2f), 1e-3);
    EXPECT_EQ(run.params, kParams);
    for (float v : run.frames) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(DecoderTest, ModeOneShiftsTheOwnPitchOfVoicedFrames) {
    struct Case {
        float voicing, fluctuation, offset, threshold, expectedNormalised;
        bool voiced;
    };
    // Expected pitch is own pitch x 2^(semitones / 12) + offset / 525.04: 0.15 x 2 = 0.30, or 0.15
    // + 0.1 = 0.25. In the unvoiced row the threshold 0.01 lies below the voicing 0.05, so the
    // fixed limit of 0.1 decides. 1500 semitones is a ratio of 2^125, still a finite float, so
    // checking the ratio alone would not catch it.
    const Case cases[] = {
        {0.5f, 12.f, 0.f, 0.1f, 0.30f, true},           // one octave up doubles the normalised pitch
        {0.5f, 0.f, 52.504f, 0.1f, 0.25f, true},        // offset in Hz / 525.04
        {0.5f, 12.f, 0.f, 0.6f, 0.15f, true},           // threshold above the voicing: unshifted, still voiced
        {0.05f, 12.f, 0.f, 0.01f, 0.f, false},          // voicing below 0.1: unvoiced, 0 Hz
        {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.f, 0.1f, 0.15f, true},  // refused: unshifted
        // Finite values whose shifted pitch, or its 9th harmonic, overflows float: refused alike.
        {0.5f, 1500.f, 0.f, 0.1f, 0.15f, true},
        {0.5f, 1440.f, 0.f, 0.1f, 0.15f, true},
        {0.5f, 0.f, 3e38f, 0.1f, 0.15f, true},
    };
    for (const Case& c : cases) {
        auto decoder = makeDecoder(blob({.ownPitch = 0.15f, .voicing = c.voicing}));
        auto params = kParams;
        params[1] = c.fluctuation;
        params[2] = c.offset;
        params[3] = c.threshold;
        const DecoderRun run = runDecoder(*decoder, 1, params);
        for (float p : run.pitch)
            EXPECT_NEAR(p, c.voiced ? hz(c.expectedNormalised) : 0.f, 1e-2) << c.voicing << " " << c.fluctuation;
    }
}

TEST_F(DecoderTest, CalibrationWithoutVoicedTargetKeepsTheParameters) {
    auto decoder = makeDecoder(blob({.targetPitch = 0.f, .ownPitch = 0.15f, .voicing = 0.5f}));
    const DecoderRun run = runDecoder(*decoder, 2, kParams);
    EXPECT_EQ(run.params, kParams);
    // Normalised 0 converts to kBase, unlike the 0 Hz that mode 1 gives an unvoiced frame.
    for (float p : run.pitch) EXPECT_FLOAT_EQ(p, static_cast<float>(kBase));
    // A normalised pitch of 0 does not count as voiced, so the voice has no frames to calibrate
    // against, while all 16 of the user's rows count.
    EXPECT_EQ(decoder->statistics()[ConversionDecoder::TargetCount], 0.f);
    EXPECT_EQ(decoder->statistics()[ConversionDecoder::SourceCount], 16.f);
}

TEST_F(DecoderTest, CalibrationByRatioOfMeansGivesKnownValues) {
    struct Case {
        float target, own;
    };
    // The second case has equal pitches: the ratio is 1, so 0 semitones and an offset of 0 must
    // replace the given 4.622 and 138.813.
    for (const Case c : {Case{0.2f, 0.15f}, Case{0.15f, 0.15f}}) {
        auto decoder = makeDecoder(blob({.targetPitch = c.target, .ownPitch = c.own}));
        auto params = kParams;
        params[0] = 1.f;
        const DecoderRun run = runDecoder(*decoder, 2, params);
        const double scale = static_cast<double>(hz(c.target)) / hz(c.own);
        // With x = n * kScale + kBase, scaling x in Hz gives the normalised value scale * n +
        // (scale - 1) * kBase / kScale. The last term is the shift, which parameter [2] holds
        // multiplied by 525.04.
        const double shift = (scale - 1.0) * kBase / kScale;
        EXPECT_NEAR(run.params[1], 12.0 * std::log2(scale), 1e-3);
        EXPECT_NEAR(run.params[2], shift * 525.04, 1e-2);
        // The user's pitch is mapped onto the voice's: scale * x in Hz.
        for (float p : run.pitch) EXPECT_NEAR(p, hz(c.target), 0.05);
    }
}

// Method 0 against statistics computed here in double from the decoder's own pitch tracks (mode 0
// gives the voice's, mode 1 unshifted the user's) on the same input.
TEST_F(DecoderTest, CalibrationBySpreadGivesKnownValues) {
    const auto voice = blob({.pitchVariation = 0.5f});
    struct Moments {
        double n = 0, sum = 0, squares = 0;
        void add(double x) { n += 1, sum += x, squares += x * x; }
        double mean() const { return sum / n; }
        // Standard deviation as the root of the mean square less the squared mean.
        double spread() const { return std::sqrt(squares / n - mean() * mean()); }
    } target, source;
    // Three decoders with equal weights, so that no state from one run reaches another. Each run
    // uses the default seed and hence the same input, which makes the tracks measured here the
    // ones calibration sees.
    auto predicted = makeDecoder(voice), own = makeDecoder(voice), calibrating = makeDecoder(voice);
    auto unshifted = kParams;
    // Zero semitones is a ratio of 1, so mode 1 returns the user's pitch as it is.
    unshifted[1] = unshifted[2] = 0.f;
    for (float p : runDecoder(*predicted, 0, kParams).pitch)
        if (p > 0) target.add(p);
    for (float p : runDecoder(*own, 1, unshifted).pitch)
        if (p > 0) source.add(p);
    ASSERT_GT(target.n, 1);
    ASSERT_GT(source.n, 1);
    // Spreads above 1 Hz keep the ratio well conditioned and make the 1e-5 in its divisor
    // negligible.
    ASSERT_GT(target.spread(), 1.0);
    ASSERT_GT(source.spread(), 1.0);
    const double scale = target.spread() / (source.spread() + 1e-5);
    // Maps the source mean onto the target mean after scaling: target mean - scale * source mean,
    // both normalised.
    const double shift = (target.mean() - kBase) / kScale - (source.mean() - kBase) * scale / kScale;

    const DecoderRun run = runDecoder(*calibrating, 2, kParams);
    EXPECT_NEAR(run.params[1], 12.0 * std::log2(scale), 1e-2);
    EXPECT_NEAR(run.params[2], shift * 525.04, 0.05);
    EXPECT_TRUE(calibrating->spreadUsable());

    // A steady pitch has no spread: nothing is derived or written.
    auto steady = makeDecoder(blob({}));
    const DecoderRun none = runDecoder(*steady, 2, kParams);
    EXPECT_FALSE(steady->spreadUsable());
    EXPECT_EQ(none.params, kParams);
}

// The offset value is divided (mode 1) and multiplied (mode 2) by 525.04 in double, where the
// float constant would give another float for these values.
TEST(DecoderArithmetic, OffsetValuesUseTheDoubleConstant) {
    // Holds the float nearest to 525.04, widened to double, so the counts below show which values
    // the rounding of the constant affects.
    const double floatConstant = 525.04f;
    int multiplied = 0, divided = 0;
    for (float value : {138.813f, 1.f, 33.3f, 0.1f, -0.3f}) {
        const double v = value;
        EXPECT_EQ(ConversionDecoder::pitchOffset(value), static_cast<float>(v / 525.04));
        EXPECT_EQ(ConversionDecoder::calibratedOffset(value), static_cast<float>(v * 525.04));
        divided += static_cast<float>(v / 525.04) != static_cast<float>(v / floatConstant);
        multiplied += static_cast<float>(v * 525.04) != static_cast<float>(v * floatConstant);
    }
    // If neither constant changed a result, the exact comparisons above would pass with either
    // one.
    EXPECT_GT(divided, 0) << "no case tells the two constants apart";
    EXPECT_GT(multiplied, 0) << "no case tells the two constants apart";
    EXPECT_EQ(ConversionDecoder::pitchRatio(12.f), 2.f);
}

TEST_F(DecoderTest, AnyModeOtherThanZeroAndOneCalibrates) {
    const auto voice = blob({});
    auto two = makeDecoder(voice);
    auto five = makeDecoder(voice);
    const DecoderRun a = runDecoder(*two, 2, kParams);
    const DecoderRun b = runDecoder(*five, 5, kParams);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.pitch, b.pitch);
    EXPECT_EQ(a.params, b.params);
    EXPECT_EQ(two->statistics(), five->statistics());
    // Guards against the comparison above passing on two sets of empty statistics.
    EXPECT_GT(two->statistics()[ConversionDecoder::TargetCount], 0.f);
    two->reset();
    EXPECT_EQ(two->statistics(), (std::array<float, 8>{}));
}

TEST(ContentEncoderTest, ShapesAndRowLayout) {
    const auto blob = enginetest::detail::generate(nn::ModelKind::Encoder, {});
    nn::WeightReader reader(blob.data(), static_cast<int64_t>(blob.size()), &nn::modelLayout(nn::ModelKind::Encoder));
    ContentEncoder encoder(reader);
    // The reader must have consumed the encoder's whole layout, no more and no less.
    EXPECT_EQ(encoder.floatsUsed(), nn::kEncoderFloats);

    nn::Tensor chunk(1, 1, 19, 80);
    for (int32_t t = 0; t < 19; ++t)
        for (int32_t m = 0; m < 80; ++m) chunk.row(t)[m] = 10.f + 0.01f * m;  // identical rows
    encoder.forward(chunk);
    const nn::Tensor& content = encoder.content();
    const nn::Tensor& side = encoder.side();
    ASSERT_EQ(content.rows(), 16);
    ASSERT_EQ(content.cols(), 513);
    ASSERT_EQ(side.rows(), 16);
    ASSERT_EQ(side.cols(), 60);
    const float energy = side.row(0)[0];
    for (int32_t r = 0; r < 16; ++r) {
        EXPECT_EQ(std::vector<float>(side.row(r), side.row(r) + 60), std::vector<float>(side.row(0), side.row(0) + 60));
        // The energy appears twice: as the first side value and as the last content column, after
        // the 512 encoder features.
        EXPECT_EQ(content.row(r)[512], energy);
        // Rows 4m .. 4m+3 repeat encoder frame m.
        EXPECT_EQ(std::vector<float>(content.row(r), content.row(r) + 512),
                  std::vector<float>(content.row(r / 4 * 4), content.row(r / 4 * 4) + 512));
    }
    // Rows 0 and 4 come from different encoder frames. Without this check, one frame repeated over
    // all 16 rows would pass.
    EXPECT_NE(content.row(0)[0], content.row(4)[0]);
    // The row mean is 10 + 0.01 * 39.5 = 10.395, as m averages 39.5 over 0..79; normalised, the
    // energy is about -0.421.
    EXPECT_NEAR(energy, (10.395 - 12.5) * 0.2, 1e-5);
    for (int32_t i = 0; i < content.size; ++i) ASSERT_TRUE(std::isfinite(content.data[i]));
}

class VocoderTest : public ::testing::Test {
protected:
    // The blob must outlive the vocoder.
    static std::unique_ptr<Vocoder> make(const std::vector<float>& blob) {
        nn::WeightReader reader(blob.data(), static_cast<int64_t>(blob.size()), &nn::modelLayout(nn::ModelKind::Vocoder));
        return std::make_unique<Vocoder>(reader);
    }
    static nn::Tensor constantPitch(float value) {
        nn::Tensor pitch(1, 1, 16, 1);
        for (int i = 0; i < 16; ++i) pitch.data[i] = value;
        return pitch;
    }
    // GoogleTest builds a new fixture for each test, and a test's local vocoder is gone before
    // this member is destroyed. Tests that alter weights work on a copy.
    std::vector<float> blob_ = enginetest::detail::generate(nn::ModelKind::Vocoder, {});
    nn::Tensor frames_ = randomRows(16, 100, 9);
    std::vector<int16_t> out_ = std::vector<int16_t>(Vocoder::kSamples);
};

TEST_F(VocoderTest, ZeroPitchGivesTheSourceBias) {
    auto vocoder = make(blob_);
    // 16 pitch rows become 960 source rows, 60 each, and every source row yields 4 samples: 3840.
    EXPECT_EQ(vocoder->forward(frames_, constantPitch(0.f), out_.data()), 3840);
    ASSERT_EQ(vocoder->source().size, 960);
    for (int i = 0; i < 960; ++i) ASSERT_FLOAT_EQ(vocoder->source().data[i], std::tanh(Vocoder::kSourceBias));
    EXPECT_NEAR(std::tanh(Vocoder::kSourceBias), -0.01625f, 1e-5);
}

TEST_F(VocoderTest, HarmonicPhasesAdvanceByTheirStepAndSurviveAReset) {
    auto vocoder = make(blob_);
    // 110 Hz: harmonic h advances 110 h / 24000 cycle per row, 4.4 h cycles over 960 rows.
    EXPECT_EQ(vocoder->forward(frames_, constantPitch(110.f), out_.data()), 3840);
    for (int h = 1; h <= 9; ++h) {
        // Only the fraction of a cycle is kept: harmonic 3 advances 13.2 cycles and ends at 0.2.
        const double expected = std::fmod(0.4 * h, 1.0);
        const double got = vocoder->phases()[h - 1];
        // Distance around the circle: harmonic 5 should end at 0, and a phase of 0.999 is then
        // 0.001 away, not 0.999.
        EXPECT_NEAR(std::min(std::fabs(got - expected), 1 - std::fabs(got - expected)), 0.0, 2e-3) << h;
    }
    const auto before = vocoder->phases();
    vocoder->reset();
    // Reset leaves the phases where they were.
    EXPECT_EQ(vocoder->phases(), before);
    // A pitch that is not a number neither stops the stream nor poisons the phases.
    EXPECT_EQ(vocoder->forward(frames_, constantPitch(std::numeric_limits<float>::quiet_NaN()), out_.data()), 3840);
    for (float p : vocoder->phases()) EXPECT_TRUE(std::isfinite(p));
}

TEST_F(VocoderTest, SamplesSaturateAndNotANumberBecomesSilence) {
    auto normal = make(blob_);
    normal->forward(frames_, constantPitch(150.f), out_.data());
    const std::vector<int16_t> reference = out_;

    auto loud = blob_;
    float* W = loud.data() + enginetest::detail::offsetOf(nn::ModelKind::Vocoder, "inverseTransform.W");
    // Scaling the weights by a positive factor keeps each sample's sign and drives most far past
    // the 16-bit range.
    for (int i = 0; i < 288; ++i) W[i] *= 1e6f;
    make(loud)->forward(frames_, constantPitch(150.f), out_.data());
    int saturated = 0;
    for (int i = 0; i < 3840; ++i) {
        // A reference of 0 may be a small value of either sign, so it predicts nothing about the
        // loud sample.
        if (reference[i] != 0) {
            // A conversion that wrapped would turn 40000 into -25536 and flip the sign.
            EXPECT_EQ(reference[i] > 0, out_[i] > 0) << i;  // no wrap-around
        }
        saturated += out_[i] == 32767 || out_[i] == -32768;
    }
    // Enough samples must hit the limits, or the sign check would say nothing about saturation.
    EXPECT_GT(saturated, 1000);

    auto broken = blob_;
    // One bias that is not a number spreads to the whole output, and each sample must then be 0
    // rather than the undefined result of casting it to an integer.
    broken[enginetest::detail::offsetOf(nn::ModelKind::Vocoder, "convPost.b")] = std::numeric_limits<float>::quiet_NaN();
    make(broken)->forward(frames_, constantPitch(150.f), out_.data());
    for (int i = 0; i < 3840; ++i) ASSERT_EQ(out_[i], 0);
}

}  // namespace
