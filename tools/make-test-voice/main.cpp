// Writes a test voice: the three model files (decoder, encoder, vocoder) and a 192-value style.
// It walks its own copy of the file layouts, fills every array from a seeded generator of its own
// and every padding slot with NaN, so a reader that is off by one array, or reads padding, shows
// NaN in its output. The values make a voice that behaves like one: signals neither vanish nor
// explode through the stacks, the predicted and the own pitch move with the input, both are voiced
// where the input is loud and the own pitch is unvoiced in silence or a quiet room's noise and holds
// still on a steady tone (as a trained voice's do), and the output is loud enough to measure.
//
//   make-test-voice --out DIR [--seed N] [--craft STACK=VALUE[,VOICING]]...
//
// --craft zeroes the last block of a decoder stack (blocksA .. blocksD) and gives its final norm
// gain 0 and shift VALUE (the last 16 columns VOICING when given), so that stack emits exactly
// that value on every row.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t kDecoderTotal = 20792704;
constexpr int64_t kEncoderTotal = 33464832;
constexpr int64_t kVocoderTotal = 3627136;

// Voice shaping (see tune()).
constexpr float kKeep = 1.5f;               // gain of the loudness channel in each block's final norm
constexpr float kPitchGain = 10.0f;         // its weight in the predicted pitch
constexpr double kPitchShift = -0.04;      // predicted pitch without it (normalised)
constexpr float kFrameLoudness = 0.5f;      // its weight in the decoder's output frames
constexpr float kLoudnessGain = 0.7f;       // its weight in the log-magnitudes
constexpr float kQuietLogMagnitude = -3.0f; // log-magnitude of silence
// Own pitch (see ownPitchTracker()).
constexpr float kVoicedLogMel = 16.0f;      // a bin's log-mel value from which it adds to the level
constexpr float kReferenceLevel = 60.0f;    // the level the frame's is measured against
constexpr int64_t kVoicingColumn = 176, kReferenceColumn = 191;
constexpr float kOwnPitchGain = 3.0f;       // the level's weight in the own pitch
constexpr double kOwnPitchShift = 0.1;      // own pitch without it (normalised)
constexpr float kVoicingGain = 8.0f;        // voicing = shift + gain x the level's normalised value / 16
constexpr double kVoicingShift = -0.4;

// splitmix64: the same stream on every platform and compiler.
struct Generator {
    uint64_t state;
    explicit Generator(uint64_t seed) : state(seed ^ 0x6A09E667F3BCC909ull) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    double symmetric() { return static_cast<double>(next() >> 11) / 9007199254740992.0 * 2.0 - 1.0; }
};

// How an array is filled.
enum class Fill {
    Weight,    // uniform with standard deviation gain / sqrt(fanIn)
    Bias,      // uniform +-gain
    Gain,      // 1 + uniform +-gain
    Adaptive,  // an adaptive norm's bias [gain; shift]: [1 + u; u], u uniform +-gain
};

struct Array {
    std::string name;
    int64_t count;
    Fill fill;
    double gain;
    int64_t fanIn = 1;
};

using Table = std::vector<Array>;

void weight(Table& t, const std::string& name, int64_t count, int64_t fanIn, double gain) {
    t.push_back({name, count, Fill::Weight, gain, fanIn});
}
void bias(Table& t, const std::string& name, int64_t count, double scale = 0.02) {
    t.push_back({name, count, Fill::Bias, scale});
}
void norm(Table& t, const std::string& name, int64_t d, bool adaptive) {
    if (adaptive) {
        weight(t, name + ".W", 2 * d * d, d, 0.02);
        t.push_back({name + ".b", 2 * d, Fill::Adaptive, 0.05});
    } else {
        t.push_back({name + ".gamma", d, Fill::Gain, 0.1});
        t.push_back({name + ".beta", d, Fill::Bias, 0.05});
    }
}

// Three products: W1 [in][out], W2 and W3 [out][out], a bias after each.
void mlp(Table& t, const std::string& p, int64_t in, int64_t out) {
    weight(t, p + ".W1", in * out, in, std::sqrt(2.0));
    bias(t, p + ".b1", out);
    weight(t, p + ".W2", out * out, out, std::sqrt(2.0));
    bias(t, p + ".b2", out);
    weight(t, p + ".W3", out * out, out, 1.0);
    bias(t, p + ".b3", out);
}

// One Conformer block: attention, two feed-forwards, convolution module, five norms.
void block(Table& t, const std::string& p, int64_t d, int64_t ff, bool adaptive) {
    for (const char* m : {"q", "k", "v", "o"}) {
        weight(t, p + ".attention.W" + m, d * d, d, 1.0);
        bias(t, p + ".attention.b" + m, d);
    }
    weight(t, p + ".attention.Wpos", d * d, d, 1.0);
    bias(t, p + ".attention.posBiasU", d, 0.1);
    bias(t, p + ".attention.posBiasV", d, 0.1);
    for (const char* f : {".ffn", ".ffnMacaron"}) {
        weight(t, p + f + ".W1", d * ff, d, 1.0);
        bias(t, p + f + ".b1", ff);
        weight(t, p + f + ".W2", ff * d, ff, 0.5);
        bias(t, p + f + ".b2", d);
    }
    weight(t, p + ".conv.Wpw1", 2 * d * d, d, 1.0);
    bias(t, p + ".conv.bpw1", 2 * d);
    weight(t, p + ".conv.Wdw", d * 15, 15, 1.0);
    bias(t, p + ".conv.bdw", d);
    weight(t, p + ".conv.Wpw2", d * d, d, 0.5);
    bias(t, p + ".conv.bpw2", d);
    t.push_back({p + ".conv.gamma", d, Fill::Gain, 0.1});
    t.push_back({p + ".conv.beta", d, Fill::Bias, 0.05});
    for (const char* n : {".normFf", ".normMha", ".normFfMacaron", ".normConv", ".normFinal"}) norm(t, p + n, d, adaptive);
}

Table decoderTable() {
    Table t;
    mlp(t, "inputMlp", 513, 192);
    mlp(t, "pitchMlp", 192, 192);
    mlp(t, "sideMlp", 60, 192);
    weight(t, "pitchEmbedding.W", 192, 1, 1.0);
    bias(t, "pitchEmbedding.b", 192);
    const char* stacks[] = {"blocksA", "blocksB", "blocksC", "blocksD"};
    for (int s = 0; s < 4; ++s)
        for (int b = 0; b < 4; ++b) block(t, std::string(stacks[s]) + "." + std::to_string(b), 192, 1024, s % 2 == 1);
    weight(t, "outputLinear.W", 192 * 100, 192, 1.0);
    bias(t, "outputLinear.b", 100, 0.1);
    return t;
}

Table encoderTable() {
    Table t;
    weight(t, "subsampling.W1", 9 * 256, 9, std::sqrt(2.0));
    bias(t, "subsampling.b1", 256);
    weight(t, "subsampling.W2", 2304 * 256, 2304, std::sqrt(2.0));
    bias(t, "subsampling.b2", 256);
    weight(t, "subsampling.W3", 4864 * 256, 4864, 1.0 / 16.0);  // the layer scales its result by 16
    bias(t, "subsampling.b3", 256, 0.002);
    for (int b = 0; b < 12; ++b) block(t, "blocks." + std::to_string(b), 256, 2048, false);
    t.push_back({"finalNorm.gamma", 256, Fill::Gain, 0.1});
    t.push_back({"finalNorm.beta", 256, Fill::Bias, 0.05});
    return t;
}

Table vocoderTable() {
    Table t;
    const double leaky = std::sqrt(2.0 / (1.0 + 0.04));
    weight(t, "convPre.W", 512 * 7 * 100, 7 * 100, 1.0);
    bias(t, "convPre.b", 512);
    const int64_t noiseTaps[3] = {40, 8, 1};
    const int64_t upTaps[3] = {6, 10, 8};
    for (int s = 0; s < 3; ++s) {
        const int64_t C = 512 >> s, c = C / 2;
        const std::string p = "stage" + std::to_string(s);
        weight(t, p + ".noiseConv.W", c * noiseTaps[s], noiseTaps[s], 1.0);
        bias(t, p + ".noiseConv.b", c);
        weight(t, p + ".upsampler.W", C * upTaps[s] * c, 2 * C, leaky);
        bias(t, p + ".upsampler.b", c);
        for (int u = 0; u < 4; ++u) {
            const std::string q = p + ".unit" + std::to_string(u);
            weight(t, q + ".convA.W", c * 3 * c, 3 * c, leaky);
            bias(t, q + ".convA.b", c);
            weight(t, q + ".convB.W", c * 3 * c, 3 * c, 0.3);
            bias(t, q + ".convB.b", c);
        }
    }
    weight(t, "convPost.W", 18 * 7 * 64, 7 * 64, 0.5);
    bias(t, "convPost.b", 18, 0.1);
    bias(t, "inverseTransform.W", 4 * 18 * 4, 0.01);
    return t;
}

// One model file in memory, with the offset of every array by name.
struct Model {
    std::vector<float> data;
    std::map<std::string, std::pair<int64_t, int64_t>> arrays;  // name -> (offset, count)

    float* at(const std::string& name, int64_t* count = nullptr) {
        auto it = arrays.find(name);
        if (it == arrays.end()) {
            std::fprintf(stderr, "make-test-voice: no array %s\n", name.c_str());
            std::exit(2);
        }
        if (count) *count = it->second.second;
        return data.data() + it->second.first;
    }
};

Model build(const Table& table, Generator& g) {
    Model m;
    for (const Array& a : table) {
        m.arrays[a.name] = {static_cast<int64_t>(m.data.size()), a.count};
        for (int64_t i = 0; i < a.count; ++i) {
            double v = 0.0;
            switch (a.fill) {
            case Fill::Weight: v = a.gain * std::sqrt(3.0 / static_cast<double>(a.fanIn)) * g.symmetric(); break;
            case Fill::Bias: v = a.gain * g.symmetric(); break;
            case Fill::Gain: v = 1.0 + a.gain * g.symmetric(); break;
            case Fill::Adaptive: v = (i < a.count / 2 ? 1.0 : 0.0) + a.gain * g.symmetric(); break;
            }
            m.data.push_back(static_cast<float>(v));
        }
        while (m.data.size() % 32) m.data.push_back(std::numeric_limits<float>::quiet_NaN());
    }
    return m;
}

bool isAdaptiveStack(const std::string& stack) { return stack == "blocksB" || stack == "blocksD"; }

// The final norm of a stack's last block: gain `gain(i)` and shift `first` on columns below
// `split`, `second` from there on (192 columns).
void setFinalNorm(Model& m, const std::string& stack, const std::vector<float>& gain, double first, double second, int64_t split) {
    const std::string p = stack + ".3.normFinal";
    if (isAdaptiveStack(stack)) {
        int64_t n = 0;
        float* W = m.at(p + ".W", &n);
        std::fill(W, W + n, 0.0f);
        float* b = m.at(p + ".b");
        for (int64_t i = 0; i < 192; ++i) {
            b[i] = gain[static_cast<size_t>(i)];
            b[192 + i] = static_cast<float>(i < split ? first : second);
        }
    } else {
        float* gamma = m.at(p + ".gamma");
        float* beta = m.at(p + ".beta");
        for (int64_t i = 0; i < 192; ++i) {
            gamma[i] = gain[static_cast<size_t>(i)];
            beta[i] = static_cast<float>(i < split ? first : second);
        }
    }
}

// Zeroes every array of the stack's last block; its final norm then emits the constant row.
void craft(Model& m, const std::string& stack, double value, double voicing) {
    const std::string prefix = stack + ".3.";
    for (auto& [name, where] : m.arrays)
        if (name.compare(0, prefix.size(), prefix) == 0) std::fill(m.data.begin() + where.first, m.data.begin() + where.first + where.second, 0.0f);
    setFinalNorm(m, stack, std::vector<float>(192, 0.0f), value, voicing, voicing == value ? 192 : 176);
}

// Loudness channel: channel 0 carries the input's energy from the content rows through the decoder
// and the vocoder to the spectrum's magnitudes, so the output follows the input's rhythm. Every
// layer on the way passes channel 0 on unchanged (a unit column, bias 0), the modules of each
// block add nothing to it, and the norms keep it.

// W [in][out]: output column `col` reads only input `from` with weight w.
void unitColumn(Model& m, const std::string& W, int64_t in, int64_t out, int64_t col, int64_t from, float w) {
    float* a = m.at(W);
    for (int64_t i = 0; i < in; ++i) a[i * out + col] = i == from ? w : 0.0f;
}
void zeroColumn(Model& m, const std::string& W, int64_t in, int64_t out, int64_t col) { unitColumn(m, W, in, out, col, -1, 0.0f); }
// W [out][taps * in] (convolutions, pointwise [out][in]): output row `row` zero, or one tap of input `from`.
void unitRow(Model& m, const std::string& W, int64_t width, int64_t row, int64_t at, float w) {
    float* a = m.at(W) + row * width;
    for (int64_t i = 0; i < width; ++i) a[i] = i == at ? w : 0.0f;
}
void setValue(Model& m, const std::string& name, int64_t i, float v) { m.at(name)[i] = v; }

void passBlockChannel(Model& m, const std::string& p, bool adaptive, float keep) {
    const int64_t d = 192;
    zeroColumn(m, p + ".attention.Wo", d, d, 0);
    setValue(m, p + ".attention.bo", 0, 0.0f);
    for (const char* f : {".ffn", ".ffnMacaron"}) {
        zeroColumn(m, p + f + ".W2", 1024, d, 0);
        setValue(m, p + f + ".b2", 0, 0.0f);
    }
    unitRow(m, p + ".conv.Wpw2", d, 0, -1, 0.0f);
    setValue(m, p + ".conv.bpw2", 0, 0.0f);
    const std::string n = p + ".normFinal";
    if (adaptive) {
        unitRow(m, n + ".W", d, 0, -1, 0.0f);
        unitRow(m, n + ".W", d, d, -1, 0.0f);
        setValue(m, n + ".b", 0, keep);
        setValue(m, n + ".b", d, 0.0f);
    } else {
        setValue(m, n + ".gamma", 0, keep);
        setValue(m, n + ".beta", 0, 0.0f);
    }
}

// Own pitch and voicing (the side features through sideMlp and blocksC), as a tracker that reads
// each frame on its own: the stack adds nothing across frames. A frame's level is the excess of
// its log-mel bins over kVoicedLogMel, so a tone's strong bin counts and the broad low floor of a
// quiet room does not. That level rides on column 0 and on the first voicing column beside a
// constant reference column: the pitch follows the level over speech and stays put on a steady
// tone, and a frame whose level is small beside the reference (below about a twelfth) is unvoiced.
void ownPitchTracker(Model& dec, std::vector<float> gain) {
    const int64_t d = 192;
    float* b1 = dec.at("sideMlp.b1");
    for (int64_t m = 1; m < 60; ++m) {
        unitColumn(dec, "sideMlp.W1", 60, d, m, m, 1.0f);
        b1[m] = -kVoicedLogMel;
    }
    float* W2 = dec.at("sideMlp.W2");
    for (int64_t i = 0; i < d; ++i) W2[i * d] = i >= 1 && i < 60 ? 1.0f : 0.0f;
    setValue(dec, "sideMlp.b2", 0, 0.0f);
    int64_t n = 0;
    float* W3 = dec.at("sideMlp.W3", &n);
    std::fill(W3, W3 + n, 0.0f);
    W3[0] = W3[kVoicingColumn] = 1.0f;
    float* b3 = dec.at("sideMlp.b3", &n);
    std::fill(b3, b3 + n, 0.0f);
    b3[kReferenceColumn] = kReferenceLevel;
    for (int b = 0; b < 4; ++b) {
        const std::string p = "blocksC." + std::to_string(b);
        for (const char* out : {".attention.Wo", ".attention.bo", ".ffn.W2", ".ffn.b2", ".ffnMacaron.W2", ".ffnMacaron.b2", ".conv.Wpw2", ".conv.bpw2"}) {
            float* a = dec.at(p + out, &n);
            std::fill(a, a + n, 0.0f);
        }
        for (int64_t c : {int64_t{0}, kVoicingColumn, kReferenceColumn}) {
            setValue(dec, p + ".normFinal.gamma", c, kKeep);
            setValue(dec, p + ".normFinal.beta", c, 0.0f);
        }
    }
    gain[0] = kOwnPitchGain;
    std::fill(gain.begin() + 176, gain.end(), 0.0f);
    gain[kVoicingColumn] = kVoicingGain;
    setFinalNorm(dec, "blocksC", gain, kOwnPitchShift, kVoicingShift, 176);
}

// Shapes the generated decoder and vocoder into a voice.
void tune(Model& dec, Model& voc, Generator& g) {
    const int64_t d = 192;
    // Content energy (input 512): silence gives about -3.4, speech about -1 .. 0.
    unitColumn(dec, "inputMlp.W1", 513, d, 0, 512, 2.0f);
    setValue(dec, "inputMlp.b1", 0, 6.0f);
    for (const char* W : {"inputMlp.W2", "inputMlp.W3", "pitchMlp.W1", "pitchMlp.W2", "pitchMlp.W3"}) unitColumn(dec, W, d, d, 0, 0, 1.0f);
    for (const char* b : {"inputMlp.b2", "inputMlp.b3", "pitchMlp.b1", "pitchMlp.b2", "pitchMlp.b3"}) setValue(dec, b, 0, 0.0f);
    for (const char* stack : {"blocksA", "blocksB", "blocksD"})
        for (int b = 0; b < 4; ++b) passBlockChannel(dec, std::string(stack) + "." + std::to_string(b), isAdaptiveStack(stack), kKeep);
    setValue(dec, "pitchEmbedding.W", 0, 0.0f);
    setValue(dec, "pitchEmbedding.b", 0, 0.0f);
    unitColumn(dec, "outputLinear.W", d, 100, 0, 0, kFrameLoudness);
    setValue(dec, "outputLinear.b", 0, 0.0f);

    // Predicted pitch: the row mean of the last block of blocksB is its shift plus the loudness
    // channel's share, so loud frames are voiced (about 150 Hz) and quiet ones fall below 0.
    std::vector<float> spread(192);
    for (float& v : spread) v = static_cast<float>(0.3 * g.symmetric());
    spread[0] = kPitchGain;
    setFinalNorm(dec, "blocksB", spread, kPitchShift, kPitchShift, 192);
    for (float& v : spread) v = static_cast<float>(0.3 * g.symmetric());  // the own pitch's other columns
    ownPitchTracker(dec, spread);

    // Vocoder: channel 0 through convPre, the upsamplers and the residual units, then into the
    // log-magnitudes of the spectrum head.
    unitRow(voc, "convPre.W", 7 * 100, 0, 6 * 100, 1.0f);
    setValue(voc, "convPre.b", 0, 0.0f);
    const int64_t upTaps[3] = {6, 10, 8}, noiseTaps[3] = {40, 8, 1};
    for (int s = 0; s < 3; ++s) {
        const int64_t C = 512 >> s, c = C / 2, S = upTaps[s] / 2;
        const std::string p = "stage" + std::to_string(s);
        unitRow(voc, p + ".noiseConv.W", noiseTaps[s], 0, -1, 0.0f);
        setValue(voc, p + ".noiseConv.b", 0, 0.0f);
        for (int64_t r = 0; r < S; ++r) unitRow(voc, p + ".upsampler.W", 2 * C, r * c, C, 1.0f);
        setValue(voc, p + ".upsampler.b", 0, 0.0f);
        for (int u = 0; u < 4; ++u) {
            const std::string q = p + ".unit" + std::to_string(u);
            unitRow(voc, q + ".convB.W", 3 * c, 0, -1, 0.0f);
            setValue(voc, q + ".convB.b", 0, 0.0f);
        }
    }
    float* post = voc.at("convPost.W");
    for (int64_t j = 0; j < 9; ++j) {
        post[j * 7 * 64 + 6 * 64] = kLoudnessGain;
        setValue(voc, "convPost.b", j, kQuietLogMagnitude);
    }
}

bool writeFile(const std::string& path, const std::vector<float>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), sizeof(float), data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

int usage() {
    std::fprintf(stderr, "usage: make-test-voice --out DIR [--seed N] [--craft STACK=VALUE[,VOICING]]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    uint64_t seed = 1;
    struct Craft { std::string stack; double value, voicing; };
    std::vector<Craft> crafts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string val = argv[++i];
        if (arg == "--out") {
            out = val;
        } else if (arg == "--seed") {
            seed = std::strtoull(val.c_str(), nullptr, 10);
        } else if (arg == "--craft") {
            const size_t eq = val.find('=');
            if (eq == std::string::npos) return usage();
            Craft c{val.substr(0, eq), 0.0, 0.0};
            char* end = nullptr;
            c.value = std::strtod(val.c_str() + eq + 1, &end);
            c.voicing = (*end == ',') ? std::strtod(end + 1, nullptr) : c.value;
            if (c.stack != "blocksA" && c.stack != "blocksB" && c.stack != "blocksC" && c.stack != "blocksD") return usage();
            crafts.push_back(c);
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();

    Generator g(seed);
    Model decoder = build(decoderTable(), g);
    Model encoder = build(encoderTable(), g);
    Model vocoder = build(vocoderTable(), g);
    tune(decoder, vocoder, g);
    for (const Craft& c : crafts) craft(decoder, c.stack, c.value, c.voicing);

    const struct { const char* file; const Model& model; int64_t total; } files[] = {
        {"decoder.bin", decoder, kDecoderTotal}, {"encoder.bin", encoder, kEncoderTotal}, {"vocoder.bin", vocoder, kVocoderTotal}};
    bool ok = true;
    for (const auto& f : files) {
        const int64_t n = static_cast<int64_t>(f.model.data.size());
        std::printf("%s: %lld floats (%lld bytes)%s\n", f.file, static_cast<long long>(n), static_cast<long long>(n * 4),
                    n == f.total ? "" : " -- layout total differs");
        ok = ok && n == f.total;
    }
    if (!ok) return 1;
    for (const auto& f : files)
        if (!writeFile(out + "/" + f.file, f.model.data)) {
            std::fprintf(stderr, "make-test-voice: cannot write %s/%s\n", out.c_str(), f.file);
            return 1;
        }

    std::string style;
    for (int i = 0; i < 192; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%.6f", i ? "," : "", 0.5 * g.symmetric());
        style += buf;
    }
    std::FILE* f = std::fopen((out + "/style.txt").c_str(), "w");
    if (!f || std::fputs(style.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "make-test-voice: cannot write %s/style.txt\n", out.c_str());
        return 1;
    }
    return 0;
}
