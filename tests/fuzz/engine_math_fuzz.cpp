// The engine's activations and products on arbitrary float bit patterns. A whole voice is too big
// to mutate, so each input drives one small layer or primitive. Byte 0 picks the operation, bytes
// 1-3 its shape and options (byte 1 also the kernel path of the layers' products), and the rest
// are floats: first the weights in the order the layer takes them (each array padded as in a
// model file), then the input rows. Floats the input does not reach are a fixed moderate pattern,
// so a short input still runs the whole layer.
#include "Conformer.h"
#include "Helpers.h"
#include "Kernels.h"
#include "Layers.h"
#include "Tensor.h"
#include "WeightReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

using namespace nn;

namespace {

class Floats {
public:
    Floats(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    float next() {
        float v;
        if (at_ + 4 <= size_) {
            std::memcpy(&v, data_ + at_, 4);
            at_ += 4;
        } else {
            v = static_cast<float>(static_cast<int>(filled_++ * 37 % 17) - 8) / 16.0f;  // [-0.5, 0.5]
        }
        return v;
    }
    std::vector<float> take(int64_t n) {
        std::vector<float> v(static_cast<size_t>(n));
        for (float& x : v) x = next();
        return v;
    }
    // Arrays of the given sizes, each padded to 32 floats as in a model file.
    std::vector<float> blob(std::initializer_list<int64_t> counts) {
        std::vector<float> b;
        for (int64_t n : counts) {
            for (int64_t i = 0; i < n; ++i) b.push_back(next());
            b.resize(static_cast<size_t>(roundUp(static_cast<int64_t>(b.size()), 32)), 0.0f);
        }
        return b;
    }
    Tensor rows(int32_t rows, int32_t cols, int32_t capacity = 0) {
        Tensor t = Tensor::withCapacity(capacity > 0 ? capacity : rows * cols, cols);
        t.reshape(rows, cols);
        for (int32_t i = 0; i < t.size; ++i) t.data[i] = next();
        return t;
    }
    // Whole floats of the input left.
    int64_t left() const { return static_cast<int64_t>((size_ - at_) / 4); }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
    uint32_t filled_ = 0;
};

WeightReader readerOf(const std::vector<float>& blob) {
    return WeightReader(blob.data(), static_cast<int64_t>(blob.size()));
}

void require(bool holds) {
    if (!holds) std::abort();
}

// The activations over every float of the input, with what must hold for any value.
void elementWise(Floats& in, uint8_t option) {
    const int64_t n = std::min<int64_t>(in.left(), 4096);
    std::vector<float> x = in.take(n), y(x), z(x.size());
    for (float v : x) {
        const float e = exponential(v);
        require(std::isnan(e) == std::isnan(v) && !(e < 0.0f));
    }
    relu(y.data(), n);
    for (int64_t i = 0; i < n; ++i) require(std::isnan(y[i]) || y[i] >= 0.0f);
    y = x;
    swish(y.data(), n);
    for (int64_t i = 0; i < n; ++i) require(!std::isnan(x[i]) || std::isnan(y[i]));
    leakyRelu(x.data(), z.data(), n, static_cast<float>(option) / 255.0f);
    for (int64_t i = 0; i < n; ++i) require(std::isnan(x[i]) == std::isnan(z[i]));
    gatedLinear(x.data(), y.data(), z.data(), n);
    addTo(z.data(), x.data(), n);
    (void)allFinite(z.data(), n);
    y = x;
    softmax(y.data(), static_cast<int32_t>(n), static_cast<int32_t>(n));
    y = x;
    logSoftmax(y.data(), static_cast<int32_t>(n));
}

// One product on every kernel path this processor has.
void product(Floats& in, uint8_t a, uint8_t b, uint8_t c) {
    const int32_t M = 1 + a % 13, K = 1 + b % 97, N = 1 + c % 81;
    const bool transposed = a & 0x80, withBias = b & 0x80;
    const std::vector<float> A = in.take(static_cast<int64_t>(M) * K), B = in.take(static_cast<int64_t>(K) * N),
                             bias = in.take(N);
    const PackedMatrix packed = PackedMatrix::pack(B.data(), K, N, transposed);
    std::vector<float> C(static_cast<size_t>(M) * N);
    for (KernelPath path : {KernelPath::Plain, KernelPath::Sse2, KernelPath::Avx2, KernelPath::Avx512})
        if (kernelPathSupported(path))
            multiplyOn(path, A.data(), M, K, packed, 0, packed.panels(), withBias ? bias.data() : nullptr, C.data(), N);
}

constexpr int32_t kWidth = 16, kHeads = 2, kHeadWidth = 8, kFfWidth = 32;

const PositionalTable& table() {
    static const PositionalTable t = PositionalTable::exponential(kWidth, 400);
    return t;
}

void feedForward(Floats& in, uint8_t rows) {
    const auto blob = in.blob({kWidth * kFfWidth, kFfWidth, kFfWidth * kWidth, kWidth});
    WeightReader r = readerOf(blob);
    FeedForward ff(r, kWidth, kFfWidth);
    Tensor x = in.rows(1 + rows % 16, kWidth);
    ff.forward(x);
    ff.forward(x);  // as the block's two feed-forward modules meet what the first one made
}

void attention(Floats& in, uint8_t calls, uint8_t rows) {
    const int64_t dd = kWidth * kWidth;
    const auto blob = in.blob({dd, kWidth, dd, kWidth, dd, kWidth, dd, kWidth, dd, kWidth, kWidth});
    WeightReader r = readerOf(blob);
    RelPositionAttention attention(r, table(), kHeads, kHeadWidth, kWidth, 4);
    Tensor x = in.rows(1 + rows % 4, kWidth, 4 * kWidth);
    for (int call = 0; call <= calls % 24; ++call) attention.forward(x);  // the history fills and slides
}

void convModule(Floats& in, uint8_t rows, uint8_t option) {
    const int64_t d = kWidth;
    const auto blob = in.blob({2 * d * d, 2 * d, d * kDepthwiseTaps, d, d * d, d, d, d});
    WeightReader r = readerOf(blob);
    ConvModule conv(r, kWidth, option & 1);
    Tensor x = in.rows(1 + rows % 16, kWidth);
    conv.forward(x);
    conv.forward(x);
}

void mlpAndLinear(Floats& in, uint8_t rows, uint8_t option) {
    constexpr int32_t inWidth = 8;
    const auto blob = in.blob({inWidth * kWidth, kWidth, kWidth * kWidth, kWidth, kWidth * kWidth, kWidth,
                               inWidth * kWidth, kWidth});
    WeightReader r = readerOf(blob);
    Mlp mlp(r, inWidth, kWidth, option % 3);
    Linear linear(r, inWidth, kWidth);
    const int32_t T = 1 + rows % 16;
    Tensor x = in.rows(T, inWidth, T * kWidth);
    Tensor y = Tensor::withCapacity(T * kWidth, inWidth);
    y.reshape(T, inWidth);
    std::memcpy(y.data, x.data, sizeof(float) * static_cast<size_t>(x.size));
    mlp.forward(x);
    option & 2 ? linear.forwardNoBias(y) : linear.forward(y);
}

void norms(Floats& in, uint8_t rows) {
    const int64_t d = kWidth;
    const auto blob = in.blob({d, d, 2 * d * d, 2 * d});
    WeightReader r = readerOf(blob);
    LayerNorm plain(r, kWidth, 1e-5f);
    AdaptiveLayerNorm adaptive(r, kWidth, 1e-12f);
    const std::vector<float> style = in.take(kWidth);
    Tensor x = in.rows(1 + rows % 16, kWidth);
    plain.forward(x);
    adaptive.forward(x);
    adaptive.condition(style.data());
    adaptive.forward(x);
}

void conv1d(Floats& in, uint8_t a, uint8_t b, uint8_t c) {
    constexpr int32_t out = 8, channels = 4, maxOut = 64;
    const int32_t k = 1 + a % 7, dilation = 1 + b % 3, stride = 1 + c % k, T = 1 + c / 8 % 32;
    const auto blob = in.blob({static_cast<int64_t>(out) * k * channels, out});
    WeightReader r = readerOf(blob);
    Conv1d conv(r, out, channels, k, dilation, maxOut);
    const float slope = static_cast<float>(b >> 2) / 63.0f;  // [0, 1]
    Tensor x = in.rows(T, channels, maxOut * out + T * channels);
    Tensor y = Tensor::withCapacity(maxOut * out, out);
    conv.forward(x, y, stride, slope);
    conv.forward(x, stride, slope);
}

void convTranspose1d(Floats& in, uint8_t a, uint8_t rows) {
    constexpr int32_t channels = 4, out = 8;
    const bool noBias = a & 1;
    const int32_t K = noBias ? 16 : 2 * (1 + a / 2 % 5);
    std::vector<float> blob = noBias ? in.blob({channels * K * out}) : in.blob({channels * K * out, out});
    WeightReader r = readerOf(blob);
    ConvTranspose1d up(r, channels, out, K, 1, noBias, 16);
    const int32_t T = 1 + rows % 16, S = noBias ? K / 4 : K / 2;
    Tensor x = in.rows(T, channels, T * S * out);
    up.forward(x, static_cast<float>(a >> 4) / 15.0f);
}

template <class Block>
void block(Floats& in, uint8_t rows) {
    const int64_t d = kWidth, h = kFfWidth, dd = d * d;
    const bool adaptive = std::is_same_v<Block, SpeakerConformerBlock>;
    const int64_t norm = adaptive ? 2 * dd : d, normB = adaptive ? 2 * d : d;
    const auto blob = in.blob({dd, d, dd, d, dd, d, dd, d, dd, d, d,  // attention
                               d * h, h, h * d, d, d * h, h, h * d, d,  // feed-forward modules
                               2 * dd, 2 * d, d * kDepthwiseTaps, d, dd, d, d, d,  // convolution module
                               norm, normB, norm, normB, norm, normB, norm, normB, norm, normB});
    WeightReader r = readerOf(blob);
    Block b(r, table(), kHeads, kHeadWidth, kWidth, kFfWidth, true, 4);
    const std::vector<float> style = in.take(kWidth);
    b.condition(style.data());
    Tensor x = in.rows(1 + rows % 4, kWidth, 4 * kWidth);
    b.forward(x);
    b.forward(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t h[4] = {};
    std::memcpy(h, data, std::min<size_t>(size, 4));
    Floats in(data + std::min<size_t>(size, 4), size - std::min<size_t>(size, 4));
    constexpr KernelPath paths[] = {KernelPath::Plain, KernelPath::Sse2, KernelPath::Avx2, KernelPath::Avx512};
    if (!setKernelPath(paths[h[1] % 4])) setKernelPath(KernelPath::Plain);
    switch (h[0] % 11) {
    case 0: elementWise(in, h[1]); break;
    case 1: product(in, h[1], h[2], h[3]); break;
    case 2: feedForward(in, h[2]); break;
    case 3: attention(in, h[2], h[3]); break;
    case 4: convModule(in, h[2], h[3]); break;
    case 5: mlpAndLinear(in, h[2], h[3]); break;
    case 6: norms(in, h[2]); break;
    case 7: conv1d(in, h[1], h[2], h[3]); break;
    case 8: convTranspose1d(in, h[2], h[3]); break;
    case 9: block<ConformerBlock>(in, h[2]); break;
    default: block<SpeakerConformerBlock>(in, h[2]); break;
    }
    return 0;
}
