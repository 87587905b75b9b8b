/*
 * Builds the ordered array tables of three models and fills aligned float buffers from files that
 * match them. A table drives every step: layoutFloats turns it into the size a file must reach,
 * ModelBuffer::load walks it beside the incoming data to check each array, and a WeightReader
 * given the same table checks the sizes asked of it. The order of the add calls is therefore the
 * file format. ModelSet::load compares sizes across the files first, then loads, and keeps three
 * buffers or none.
 */
#include "ModelFiles.h"

#include "Helpers.h"
#include "Tensor.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace nn {

namespace {

using Layout = std::vector<ArraySpec>;

// Floats read from a model file at a time (1 MiB).
constexpr int64_t kReadPiece = 1 << 18;

void add(Layout& l, const std::string& name, int64_t count) { l.push_back({name, count}); }

void addMlp(Layout& l, const std::string& p, int64_t in, int64_t out) {
    add(l, p + ".W1", in * out);
    add(l, p + ".b1", out);
    add(l, p + ".W2", out * out);
    add(l, p + ".b2", out);
    add(l, p + ".W3", out * out);
    add(l, p + ".b3", out);
}

// d is the row width, h the inner width of the two ffn parts. The adaptive flag changes just the
// five norms at the end; conv.gamma and conv.beta stay plain either way.
void addBlock(Layout& l, const std::string& p, int64_t d, int64_t h, bool adaptive) {
    for (const char* m : {"Wq", "bq", "Wk", "bk", "Wv", "bv", "Wo", "bo"}) add(l, p + ".attention." + m, m[0] == 'W' ? d * d : d);
    add(l, p + ".attention.Wpos", d * d);
    add(l, p + ".attention.posBiasU", d);
    add(l, p + ".attention.posBiasV", d);
    for (const char* f : {".ffn", ".ffnMacaron"}) {
        add(l, p + f + ".W1", d * h);
        add(l, p + f + ".b1", h);
        add(l, p + f + ".W2", h * d);
        add(l, p + f + ".b2", d);
    }
    add(l, p + ".conv.Wpw1", 2 * d * d);
    add(l, p + ".conv.bpw1", 2 * d);
    add(l, p + ".conv.Wdw", d * 15);
    add(l, p + ".conv.bdw", d);
    add(l, p + ".conv.Wpw2", d * d);
    add(l, p + ".conv.bpw2", d);
    add(l, p + ".conv.gamma", d);
    add(l, p + ".conv.beta", d);
    // An adaptive norm stores the matrix and offsets from which AdaptiveLayerNorm computes gamma
    // and beta, a plain one stores the two directly. At d = 192 that is 73728 + 384 floats against
    // 192 + 192.
    for (const char* n : {".normFf", ".normMha", ".normFfMacaron", ".normConv", ".normFinal"}) {
        if (adaptive) {
            add(l, p + n + ".W", 2 * d * d);
            add(l, p + n + ".b", 2 * d);
        } else {
            add(l, p + n + ".gamma", d);
            add(l, p + n + ".beta", d);
        }
    }
}

void addConv(Layout& l, const std::string& p, int64_t out, int64_t in, int64_t k) {
    add(l, p + ".W", out * k * in);
    add(l, p + ".b", out);
}

Layout decoderLayout() {
    Layout l;
    addMlp(l, "inputMlp", 513, 192);
    addMlp(l, "pitchMlp", 192, 192);
    addMlp(l, "sideMlp", 60, 192);
    add(l, "pitchEmbedding.W", 192);
    add(l, "pitchEmbedding.b", 192);
    const char* stacks[] = {"blocksA", "blocksB", "blocksC", "blocksD"};
    // Odd values of s, blocksB and blocksD, get adaptive norms; blocksA and blocksC get plain
    // ones.
    for (int s = 0; s < 4; ++s)
        for (int b = 0; b < 4; ++b) addBlock(l, std::string(stacks[s]) + "." + std::to_string(b), 192, 1024, s % 2 == 1);
    add(l, "outputLinear.W", 192 * 100);
    add(l, "outputLinear.b", 100);
    return l;
}

Layout encoderLayout() {
    Layout l;
    add(l, "subsampling.W1", 9 * 256);
    add(l, "subsampling.b1", 256);
    add(l, "subsampling.W2", 9 * 256 * 256);
    add(l, "subsampling.b2", 256);
    add(l, "subsampling.W3", 19 * 256 * 256);
    add(l, "subsampling.b3", 256);
    for (int b = 0; b < 12; ++b) addBlock(l, "blocks." + std::to_string(b), 256, 2048, false);
    add(l, "finalNorm.gamma", 256);
    add(l, "finalNorm.beta", 256);
    return l;
}

Layout vocoderLayout() {
    Layout l;
    addConv(l, "convPre", 512, 100, 7);
    const int64_t noiseK[3] = {40, 8, 1};
    const int64_t upK[3] = {6, 10, 8};
    for (int s = 0; s < 3; ++s) {
        // Channels halve per stage: 512 to 256, 256 to 128, 128 to 64, hence the 64 inputs of
        // convPost.
        const int64_t C = 512 >> s, c = C / 2;
        const std::string p = "stage" + std::to_string(s);
        addConv(l, p + ".noiseConv", c, 1, noiseK[s]);
        // In ConvTranspose1d a bias goes with two taps, so kernels of 6, 10 and 8 mean strides of
        // 3, 5 and 4, or 60 output rows per input row over the three stages.
        add(l, p + ".upsampler.W", C * upK[s] * c);
        add(l, p + ".upsampler.b", c);
        for (int u = 0; u < 4; ++u) {
            const std::string q = p + ".unit" + std::to_string(u);
            addConv(l, q + ".convA", c, c, 3);
            addConv(l, q + ".convB", c, c, 3);
        }
    }
    addConv(l, "convPost", 18, 64, 7);
    add(l, "inverseTransform.W", 18 * 16 * 1);
    return l;
}

}  // namespace

const std::vector<ArraySpec>& modelLayout(ModelKind kind) {
    // The first call builds all three tables, whichever kind it asks for. They last until the
    // program ends, so a reader can hold a pointer to one.
    static const Layout decoder = decoderLayout();
    static const Layout encoder = encoderLayout();
    static const Layout vocoder = vocoderLayout();
    switch (kind) {
    case ModelKind::Decoder: return decoder;
    case ModelKind::Encoder: return encoder;
    case ModelKind::Vocoder: break;
    }
    return vocoder;
}

int64_t layoutFloats(const std::vector<ArraySpec>& layout) {
    int64_t total = 0;
    for (const ArraySpec& a : layout) total += roundUp(a.count, 32);
    return total;
}

// ---- ModelBuffer

ModelBuffer::~ModelBuffer() { release(); }

// The member initialisers have already made data_ null, so the release inside the assignment frees
// nothing.
ModelBuffer::ModelBuffer(ModelBuffer&& o) noexcept { *this = std::move(o); }

ModelBuffer& ModelBuffer::operator=(ModelBuffer&& o) noexcept {
    if (this != &o) {
        // Without the self check above, this would free the very block about to be taken over.
        release();
        data_ = std::exchange(o.data_, nullptr);
        floats_ = std::exchange(o.floats_, 0);
    }
    return *this;
}

void ModelBuffer::release() {
    alignedFree(data_);
    data_ = nullptr;
    floats_ = 0;
}

bool ModelBuffer::load(const std::string& path, const std::vector<ArraySpec>& layout, std::string* error) {
    release();
    std::FILE* f = nullptr;
    // Failures after this point leave through here. f is captured by reference, so it works before
    // and after the file is opened, and the errno text is built before fclose can change errno.
    auto fail = [&](const std::string& why) {
        if (f) std::fclose(f);
        release();
        if (error) *error = "model file \"" + path + "\": " + why;
        return false;
    };
    const int64_t listed = layoutFloats(layout);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    const int64_t bytes = static_cast<int64_t>(st.st_size);
    if (bytes < listed * 4)
        return fail(std::to_string(bytes) + " bytes, shorter than the " + std::to_string(listed * 4) +
                    " its layout needs");
    f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(std::strerror(errno));
    // An empty layout still asks for one float, so null can only mean a failed allocation.
    data_ = static_cast<float*>(alignedAlloc(32, static_cast<size_t>(std::max<int64_t>(listed, 1)) * sizeof(float)));
    if (!data_) return fail("out of memory");
    // Read in pieces, each checked while it is still in the cache: the part of every array that lies
    // in it, not the padding after the array. `next` is the first array not yet checked to its end.
    size_t next = 0;
    int64_t arrayStart = 0;
    float largest = 0.0f;
    // An array longer than a piece is checked in parts. In the encoder layout subsampling.W2
    // covers floats 2560 to 592384: the first piece checks up to 262144, the second up to 524288,
    // the third the rest, and next stays on it until then.
    for (int64_t done = 0; done < listed;) {
        const int64_t pieceStart = done, n = std::min(kReadPiece, listed - done);
        if (std::fread(data_ + done, sizeof(float), static_cast<size_t>(n), f) != static_cast<size_t>(n))
            return fail("read failed after " + std::to_string(done * 4) + " bytes");
        done += n;
        for (; next < layout.size(); ++next) {
            const int64_t count = layout[next].count;
            // The overlap of this array with the piece, clipped at count so that padding stays
            // out. It is empty when the array starts just where the piece ends, and top is then 0.
            const int64_t from = std::max(arrayStart, pieceStart), to = std::min(arrayStart + count, done);
            const float top = from < to ? largestMagnitude(data_ + from, to - from) : 0.0f;
            const std::string array = "array " + std::to_string(next) + " (" + layout[next].name + ")";
            if (!std::isfinite(top)) return fail(array + " holds a value that is not finite");
            if (top > kLargestWeight) {
                char magnitude[32];
                std::snprintf(magnitude, sizeof magnitude, "%.9g", double(top));  // every digit a float has
                return fail(array + " holds a value of magnitude " + magnitude + ", far beyond any trained weight");
            }
            largest = std::max(largest, top);
            if (arrayStart + count > done) break;  // it goes on in the next piece
            arrayStart += roundUp(count, 32);
        }
    }
    // largest spans all arrays, so one array of zeros is accepted among others. An empty layout is
    // refused here too, as no value was seen.
    if (largest == 0.0f) return fail("every listed value is zero");
    std::fclose(f);
    floats_ = listed;
    return true;
}

// The reader borrows data_: it must not be used after this buffer is released, reloaded or
// destroyed.
WeightReader ModelBuffer::reader(const std::vector<ArraySpec>* layout) const {
    return WeightReader(data_, floats_, layout);
}

// ---- ModelSet

bool ModelSet::load(const std::string& decoderPath, const std::string& encoderPath,
                    const std::string& vocoderPath, std::string* error, std::array<bool, 3>* refused) {
    static const char* const kinds[3] = {"decoder", "encoder", "vocoder"};
    const std::string* paths[3] = {&decoderPath, &encoderPath, &vocoderPath};
    ModelBuffer* buffers[3] = {&decoder, &encoder, &vocoder};
    int64_t bytes[3], layoutBytes[3];
    // k counts from 0 and ModelKind from 1, hence k + 1. A failed stat gives -1, which equals no
    // layout size, so load reports that file.
    for (int k = 0; k < 3; ++k) {
        struct stat st {};
        bytes[k] = ::stat(paths[k]->c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
        layoutBytes[k] = layoutFloats(modelLayout(static_cast<ModelKind>(k + 1))) * 4;
    }
    std::array<bool, 3> bad{};
    std::string why;
    auto note = [&](const std::string& line) { why += (why.empty() ? "" : "\n") + line; };
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (bytes[a] == layoutBytes[b] && bytes[b] == layoutBytes[a]) {
                bad[a] = bad[b] = true;
                note(std::string("the ") + kinds[a] + " and " + kinds[b] +
                     " files look swapped: each has the size of the other's layout");
            }
    for (int k = 0; k < 3; ++k) {
        std::string reason;
        if (!bad[k] && !buffers[k]->load(*paths[k], modelLayout(static_cast<ModelKind>(k + 1)), &reason)) {
            bad[k] = true;
            note(reason);
        }
    }
    if (refused) *refused = bad;
    if (error) *error = why;
    const bool loaded = !bad[0] && !bad[1] && !bad[2];
    // Drops the files that did load, and also what a swapped slot held before, since its load was
    // skipped.
    if (!loaded) release();
    return loaded;
}

void ModelSet::release() {
    decoder.release();
    encoder.release();
    vocoder.release();
}

}  // namespace nn
