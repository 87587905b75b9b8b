// Model files: the layout totals, a voice written by make-test-voice (which walks its own copy of
// the layouts and pads with NaN) loads and runs through every layer without a NaN, and short,
// unreadable or non-finite files are refused before anything is built.
#include "Conformer.h"
#include "Layers.h"
#include "ModelFiles.h"
#include "TestWeights.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

using namespace nn;
namespace fs = std::filesystem;

// The generated voices are written once per build folder (seed 7, and the same with crafted
// stacks); files a test writes go to a folder of its own process.
class ModelFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/zv-model-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch = tmpl;
    }
    static void TearDownTestSuite() { fs::remove_all(scratch); }
    static std::string path(const char* name) { return (voice / name).string(); }

    inline static const fs::path voice = fs::path(ZV_TEST_VOICES) / "seed7";
    inline static const fs::path crafted = fs::path(ZV_TEST_VOICES) / "seed7-crafted";
    inline static fs::path scratch;
};

namespace {

Tensor randomRows(int rows, int cols, int capacity, uint64_t seed) {
    nntest::Rng rng(seed);
    Tensor t = Tensor::withCapacity(capacity, cols);
    t.reshape(rows, cols);
    for (int i = 0; i < t.size; ++i) t.data[i] = rng.uniform(1.0f);
    return t;
}

void expectFinite(const Tensor& t, const std::string& what) {
    EXPECT_TRUE(nntest::allFinite(t.data, t.size)) << what;
}

}  // namespace

TEST(ModelLayout, TotalsOfTheThreeFiles) {
    EXPECT_EQ(layoutFloats(modelLayout(ModelKind::Decoder)), kDecoderFloats);
    EXPECT_EQ(layoutFloats(modelLayout(ModelKind::Encoder)), kEncoderFloats);
    EXPECT_EQ(layoutFloats(modelLayout(ModelKind::Vocoder)), kVocoderFloats);
    EXPECT_EQ(kDecoderFloats * 4, 83170816);
    EXPECT_EQ(kEncoderFloats * 4, 133859328);
    EXPECT_EQ(kVocoderFloats * 4, 14508544);
}

TEST_F(ModelFiles, GeneratedVoiceHasTheLayoutSizes) {
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path("decoder.bin"))), kDecoderFloats * 4);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path("encoder.bin"))), kEncoderFloats * 4);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path("vocoder.bin"))), kVocoderFloats * 4);
    std::ifstream style(path("style.txt"));
    std::string text((std::istreambuf_iterator<char>(style)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 191);
}

// Every layer of every file, built in file order with each take checked against the loader's
// layout, and run once: any read of padding (NaN) would show in an output.
TEST_F(ModelFiles, GeneratedSetLoadsAndNoPaddingReachesAnOutput) {
    ModelSet set;
    std::string error;
    ASSERT_TRUE(set.load(path("decoder.bin"), path("encoder.bin"), path("vocoder.bin"), &error)) << error;

    {  // decoder
        const auto& layout = modelLayout(ModelKind::Decoder);
        WeightReader r = set.decoder.reader(&layout);
        Mlp inputMlp(r, 513, 192, 0), pitchMlp(r, 192, 192, 0), sideMlp(r, 60, 192, 0);
        Linear pitchEmbedding(r, 1, 192);
        const PositionalTable table = PositionalTable::power(192, 400);
        std::vector<std::unique_ptr<ConformerBlock>> plain;
        std::vector<std::unique_ptr<SpeakerConformerBlock>> speaker;
        for (int s = 0; s < 4; ++s)
            for (int b = 0; b < 4; ++b) {
                if (s % 2) speaker.push_back(std::make_unique<SpeakerConformerBlock>(r, table, 2, 96, 192, 1024));
                else plain.push_back(std::make_unique<ConformerBlock>(r, table, 2, 96, 192, 1024));
            }
        Linear outputLinear(r, 192, 100);
        EXPECT_EQ(r.position(), kDecoderFloats);
        EXPECT_EQ(r.arraysTaken(), static_cast<int64_t>(layout.size()));

        Tensor x = randomRows(16, 513, 16 * 513, 1);
        inputMlp.forward(x);
        expectFinite(x, "inputMlp");
        for (auto& b : plain) {
            b->forward(x);
            expectFinite(x, "plain block");
        }
        const std::vector<float> style(192, 0.1f);
        for (auto& b : speaker) {
            b->condition(style.data());
            b->forward(x);
            expectFinite(x, "speaker block");
        }
        Tensor side = randomRows(16, 60, 16 * 192, 2);
        sideMlp.forward(side);
        pitchMlp.forward(side);
        expectFinite(side, "pitch mlps");
        Tensor pitch = randomRows(16, 1, 16 * 192, 3);
        pitchEmbedding.forward(pitch);
        outputLinear.forward(x);
        expectFinite(pitch, "pitchEmbedding");
        expectFinite(x, "outputLinear");
    }
    {  // encoder
        const auto& layout = modelLayout(ModelKind::Encoder);
        WeightReader r = set.encoder.reader(&layout);
        const int64_t counts[] = {9 * 256, 256, 2304 * 256, 256, 4864 * 256, 256};
        for (int64_t n : counts) EXPECT_TRUE(nntest::allFinite(r.take(n), n));
        const PositionalTable table = PositionalTable::exponential(256, 400);
        Tensor x = randomRows(4, 256, 4 * 256, 4);
        for (int b = 0; b < 12; ++b) {
            ConformerBlock block(r, table, 4, 64, 256, 2048);
            block.forward(x);
            expectFinite(x, "encoder block " + std::to_string(b));
        }
        LayerNorm finalNorm(r, 256, 1e-12f);
        finalNorm.forward(x);
        expectFinite(x, "encoder final norm");
        EXPECT_EQ(r.position(), kEncoderFloats);
    }
    {  // vocoder
        const auto& layout = modelLayout(ModelKind::Vocoder);
        WeightReader r = set.vocoder.reader(&layout);
        Conv1d convPre(r, 512, 100, 7, 1, 16);
        Tensor x = randomRows(16, 100, 960 * 512, 5);
        convPre.forward(x);
        expectFinite(x, "convPre");
        const int noiseK[3] = {40, 8, 1}, upK[3] = {6, 10, 8}, strides[3] = {20, 4, 1};
        for (int s = 0; s < 3; ++s) {
            const int C = 512 >> s, c = C / 2;
            Conv1d noise(r, c, 1, noiseK[s], 1, 960);
            Tensor src = randomRows(960, 1, 960 * c, 6);
            noise.forward(src, strides[s]);
            expectFinite(src, "noise conv");
            ConvTranspose1d up(r, C, c, upK[s], 1, false, 960);
            up.forward(x);
            expectFinite(x, "upsampler");
            for (int u = 0, d = 1; u < 4; ++u, d *= 3) {
                Conv1d a(r, c, c, 3, d, 960), b(r, c, c, 3, 1, 960);
                a.forward(x);
                b.forward(x);
                expectFinite(x, "residual unit");
            }
        }
        Conv1d convPost(r, 18, 64, 7, 1, 960);
        convPost.forward(x);
        ConvTranspose1d inverse(r, 18, 1, 16, 1, true, 960);
        inverse.forward(x);
        EXPECT_EQ(x.rows(), 3840);
        expectFinite(x, "vocoder output");
        EXPECT_EQ(r.position(), kVocoderFloats);
    }
}

TEST_F(ModelFiles, CraftedStackEmitsItsConstant) {
    ModelBuffer decoder;
    std::string error;
    ASSERT_TRUE(decoder.load((crafted / "decoder.bin").string(), modelLayout(ModelKind::Decoder), &error)) << error;
    const auto& layout = modelLayout(ModelKind::Decoder);
    const PositionalTable table = PositionalTable::power(192, 400);
    // Skip to the last block of blocksB (and then of blocksC) by taking the arrays before it.
    WeightReader r = decoder.reader(&layout);
    for (int i = 0; i < 3 * 6 + 2; ++i) r.take(layout[static_cast<size_t>(i)].count);
    for (int b = 0; b < 4 + 3; ++b) {
        if (b < 4) ConformerBlock skip(r, table, 2, 96, 192, 1024);
        else SpeakerConformerBlock skip(r, table, 2, 96, 192, 1024);
    }
    SpeakerConformerBlock lastB(r, table, 2, 96, 192, 1024);
    for (int b = 0; b < 3; ++b) ConformerBlock skip(r, table, 2, 96, 192, 1024);
    ConformerBlock lastC(r, table, 2, 96, 192, 1024);
    const std::vector<float> style(192, 0.3f);
    lastB.condition(style.data());
    Tensor x = randomRows(16, 192, 16 * 192, 8);
    lastB.forward(x);
    for (int i = 0; i < x.size; ++i) ASSERT_EQ(x.data[i], 0.25f);
    Tensor y = randomRows(16, 192, 16 * 192, 9);
    lastC.forward(y);
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 192; ++c) ASSERT_EQ(y.row(t)[c], c < 176 ? 0.125f : 0.75f);
}

TEST_F(ModelFiles, ShortOrUnreadableFilesAreRefused) {
    const fs::path shortFile = scratch / "short.bin";
    fs::copy_file(path("vocoder.bin"), shortFile, fs::copy_options::overwrite_existing);
    fs::resize_file(shortFile, kVocoderFloats * 4 - 4);

    ModelSet set;
    std::string error;
    EXPECT_FALSE(set.load(path("decoder.bin"), path("encoder.bin"), shortFile.string(), &error));
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;
    EXPECT_TRUE(set.decoder.empty() && set.encoder.empty() && set.vocoder.empty());
    EXPECT_FALSE(set.load(path("decoder.bin"), (scratch / "missing.bin").string(), path("vocoder.bin"), &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
    EXPECT_FALSE(set.load(scratch.string(), path("encoder.bin"), path("vocoder.bin"), &error));
    // Swapped files: the vocoder file is far too short for a decoder.
    EXPECT_FALSE(set.load(path("vocoder.bin"), path("encoder.bin"), path("decoder.bin"), &error));

    // Built on a short buffer, the reader refuses rather than reading past it.
    const std::vector<float> shortBlob(static_cast<size_t>(kVocoderFloats - 1), 0.5f);
    WeightReader r(shortBlob.data(), static_cast<int64_t>(shortBlob.size()));
    for (int64_t taken = 0; taken + 32 <= kVocoderFloats - 32; taken += 32) r.take(32);
    EXPECT_THROW(r.take(64), WeightError);
}

// A value that is not finite, or far beyond any trained weight, anywhere in a listed array refuses
// the file, naming it and the array, like a short file. The padding after an array (NaN in every
// generated file) is not checked, and the floats beyond the layout are not even read.
TEST_F(ModelFiles, NonFiniteOrHugeWeightsAreRefusedButPaddingAndTailAreNot) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const char* notFinite = "not finite";
    const char* huge = "far beyond any trained weight";
    struct Case {
        const char* file;
        ModelKind kind;
        const char* array;
        int64_t index;  // within the array; -1: its last value
        float value;
        const char* why;
    };
    const Case cases[] = {
        {"decoder.bin", ModelKind::Decoder, "inputMlp.W1", 0, nan, notFinite},  // the first float of a file
        {"decoder.bin", ModelKind::Decoder, "inputMlp.b1", 7, inf, notFinite},  // reaches the first swish
        {"encoder.bin", ModelKind::Encoder, "blocks.0.attention.bq", 3, -inf, notFinite},
        {"encoder.bin", ModelKind::Encoder, "subsampling.W3", -1, nan, notFinite},  // read in several pieces
        {"encoder.bin", ModelKind::Encoder, "blocks.5.ffn.W1", 11, -3.4e38f, huge},  // a flipped exponent byte
        {"vocoder.bin", ModelKind::Vocoder, "stage1.unit2.convB.b", 127, nan, notFinite},
        {"vocoder.bin", ModelKind::Vocoder, "convPre.W", 2, 1.5e6f, huge},
        // just above the bound, and printed so
        {"vocoder.bin", ModelKind::Vocoder, "convPre.b", 0, std::nextafter(kLargestWeight, inf), "magnitude 1000000.06,"},
        {"vocoder.bin", ModelKind::Vocoder, "inverseTransform.W", -1, inf, notFinite},  // the last listed float
    };
    const fs::path patched = scratch / "patched.bin";
    for (const Case& c : cases) {
        const auto& layout = modelLayout(c.kind);
        int64_t at = 0, count = 0;
        for (const ArraySpec& a : layout) {
            if (a.name == c.array) {
                count = a.count;
                break;
            }
            at += roundUp(a.count, 32);
        }
        ASSERT_GT(count, 0) << c.array;
        fs::copy_file(path(c.file), patched, fs::copy_options::overwrite_existing);
        {
            std::fstream f(patched, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp((at + (c.index < 0 ? count - 1 : c.index)) * 4);
            f.write(reinterpret_cast<const char*>(&c.value), 4);
        }
        ModelBuffer buffer;
        std::string error;
        EXPECT_FALSE(buffer.load(patched.string(), layout, &error)) << c.array;
        EXPECT_TRUE(buffer.empty());
        EXPECT_NE(error.find(patched.string()), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("(") + c.array + ")"), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }

    // The set is all or nothing, with the same message.
    ModelSet set;
    std::string error;
    EXPECT_FALSE(set.load(path("decoder.bin"), path("encoder.bin"), patched.string(), &error));
    EXPECT_TRUE(set.decoder.empty() && set.encoder.empty() && set.vocoder.empty());
    EXPECT_NE(error.find("(inverseTransform.W)"), std::string::npos) << error;

    // A longer file whose tail is all NaN loads; only the listed floats are read.
    fs::copy_file(path("vocoder.bin"), patched, fs::copy_options::overwrite_existing);
    {
        std::ofstream tail(patched, std::ios::app | std::ios::binary);
        const std::vector<float> nans(1000, nan);
        tail.write(reinterpret_cast<const char*>(nans.data()), static_cast<std::streamsize>(nans.size() * 4));
    }
    ASSERT_TRUE(set.load(path("decoder.bin"), path("encoder.bin"), patched.string(), &error)) << error;
    EXPECT_EQ(set.vocoder.floatCount(), kVocoderFloats);
    EXPECT_EQ(set.decoder.floatCount(), kDecoderFloats);
}

// A file of zeros (of the right size) holds no voice and is refused; a voice whose largest value
// is the bound itself loads.
TEST_F(ModelFiles, AllZeroFileIsRefusedAndTheBoundItselfLoads) {
    const fs::path zeros = scratch / "zeros.bin";
    { std::ofstream(zeros, std::ios::binary | std::ios::trunc); }
    fs::resize_file(zeros, kVocoderFloats * 4);
    ModelBuffer buffer;
    std::string error;
    EXPECT_FALSE(buffer.load(zeros.string(), modelLayout(ModelKind::Vocoder), &error));
    EXPECT_NE(error.find("every listed value is zero"), std::string::npos) << error;

    fs::copy_file(path("vocoder.bin"), zeros, fs::copy_options::overwrite_existing);
    {
        std::fstream f(zeros, std::ios::in | std::ios::out | std::ios::binary);
        f.write(reinterpret_cast<const char*>(&kLargestWeight), 4);
    }
    EXPECT_TRUE(buffer.load(zeros.string(), modelLayout(ModelKind::Vocoder), &error)) << error;
}

// Every file of a set is checked and each one refused is reported, so that all of them can be
// fetched again at once; two files whose sizes are each other's layout sizes are named as swapped
// and both refused (the larger file would otherwise pass as the smaller kind).
TEST_F(ModelFiles, EveryRefusedFileOfASetIsReportedAndSwapsAreNamed) {
    const fs::path shortDecoder = scratch / "short-decoder.bin", shortVocoder = scratch / "short-vocoder.bin";
    fs::copy_file(path("decoder.bin"), shortDecoder, fs::copy_options::overwrite_existing);
    fs::resize_file(shortDecoder, kDecoderFloats * 4 - 4);
    fs::copy_file(path("vocoder.bin"), shortVocoder, fs::copy_options::overwrite_existing);
    fs::resize_file(shortVocoder, 50);
    using Refused = std::array<bool, 3>;
    struct Case {
        const char* name;
        std::string decoder, encoder, vocoder;
        Refused refused;
        const char* swapped;  // the log's swap line, if any
    } cases[] = {
        {"decoder and vocoder short", shortDecoder.string(), path("encoder.bin"), shortVocoder.string(),
         {true, false, true}, nullptr},
        {"decoder and encoder swapped", path("encoder.bin"), path("decoder.bin"), path("vocoder.bin"),
         {true, true, false}, "the decoder and encoder files look swapped"},
        {"encoder and vocoder swapped", path("decoder.bin"), path("vocoder.bin"), path("encoder.bin"),
         {false, true, true}, "the encoder and vocoder files look swapped"},
        {"all three in place", path("decoder.bin"), path("encoder.bin"), path("vocoder.bin"), {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelSet set;
        std::string error;
        Refused refused{true, true, true};
        EXPECT_EQ(set.load(c.decoder, c.encoder, c.vocoder, &error, &refused), c.refused == Refused{});
        EXPECT_EQ(refused, c.refused);
        if (c.swapped) {
            EXPECT_NE(error.find(c.swapped), std::string::npos) << error;
        }
        for (const std::string* file : {&c.decoder, &c.encoder, &c.vocoder})
            if (file->find("short") != std::string::npos) {
                EXPECT_NE(error.find(*file), std::string::npos) << error;
            }
        if (c.refused != Refused{}) {
            EXPECT_TRUE(set.decoder.empty() && set.encoder.empty() && set.vocoder.empty());
        }
    }
}
