#pragma once
// The layer primitives. Each holds pointers into a weight blob (never copied or freed), takes its
// arrays in file order from a WeightReader and reports the floats it used. forward() overwrites
// its input tensor with the output and gives it the output shape; rows = size / dims[3].
// Products go through multiply() over weights packed at construction, the bias added inside.

#include "Kernels.h"
#include "Tensor.h"
#include "WeightReader.h"

#include <cstdint>
#include <vector>

namespace nn {

// x [rows, in] -> [rows, out]: x * W + b, W [in][out]. The activation choice is carried, not applied.
struct Linear {
    int32_t in = 0, out = 0;
    int32_t floatsUsed = 0;
    bool swishFlag = false;
    PackedMatrix W;
    const float* b = nullptr;
    Tensor scratch;

    Linear() = default;
    Linear(WeightReader& r, int32_t in, int32_t out, bool swishFlag = false, int32_t maxRows = 16);
    void forward(Tensor& x);
    // The same product with the output started at 0 instead of b.
    void forwardNoBias(Tensor& x);
};

enum class Activation { Relu = 0, Swish = 1, None = 2 };
// Maps the construction flag: 0 ReLU, 1 Swish, anything else none.
Activation activationFromFlag(int flag);

// Three products: act(x W1 + b1), act(. W2 + b2), . W3 + b3. W1 [in][out], W2, W3 [out][out].
struct Mlp {
    int32_t in = 0, out = 0;
    int32_t floatsUsed = 0;
    Activation act = Activation::Relu;
    PackedMatrix W1, W2, W3;
    const float *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
    Tensor scratch;

    Mlp() = default;
    Mlp(WeightReader& r, int32_t in, int32_t out, int flag, int32_t maxRows = 16);
    void forward(Tensor& x);
};

// Causal convolution continuing across calls. W [out][tap][in], taps oldest first; b [out].
// x [T, in] -> [R, out], R = (T - 1) / stride + 1. Cache: the last (k-1)*d
// input rows. The input can pass a leaky ReLU of the given slope first (1: none); the cache then
// holds activated rows. Without dilation the product reads its rows straight from the window
// [cache; input]; a dilated convolution gathers them into columns first. maxOutRows sizes the
// window for strides up to k.
struct Conv1d {
    int32_t out = 0, in = 0, k = 0, dilation = 1;
    int32_t floatsUsed = 0;
    PackedMatrix W;  // [k*in x out]
    const float* b = nullptr;
    Tensor cache;    // [(k-1)*d, in]
    Tensor window;   // [(k-1)*d + T, in]
    Tensor columns;  // [maxOutRows, k*in], dilation > 1 only

    Conv1d() = default;
    Conv1d(WeightReader& r, int32_t out, int32_t in, int32_t k, int32_t dilation, int32_t maxOutRows = 960);
    void forward(Tensor& x, int32_t stride = 1, float inputSlope = 1.0f) { forward(x, x, stride, inputSlope); }
    // The output into y, which may be x.
    void forward(const Tensor& x, Tensor& y, int32_t stride = 1, float inputSlope = 1.0f);
    void reset();
};

// Transposed convolution of stride S = K / taps computed phase by phase (taps = 4 without bias,
// else 2). W [phase][out][tap][in] (in*K*out floats); b [out] unless noBias.
// x [T, in] -> [T*S, out]. Cache: the last taps-1 input rows. The input can pass a leaky ReLU
// first, as in Conv1d.
struct ConvTranspose1d {
    int32_t in = 0, out = 0, K = 0, groups = 1;
    bool noBias = false;
    int32_t taps = 2, S = 1;
    int32_t floatsUsed = 0;
    PackedMatrix W;  // [taps*in x S*out]
    const float* b = nullptr;
    std::vector<float> phaseBias;  // b once per phase (S*out), empty without bias
    Tensor cache;    // [taps-1, in]
    Tensor window;   // [taps-1 + T, in]

    ConvTranspose1d() = default;
    ConvTranspose1d(WeightReader& r, int32_t in, int32_t out, int32_t K, int32_t groups, bool noBias,
                    int32_t maxInRows = 960);
    void forward(Tensor& x, float inputSlope = 1.0f);
    void reset();
};

// Per row of d floats: (x - mean) / sqrt(var + eps) * gamma + beta.
struct LayerNorm {
    int32_t d = 0;
    int32_t floatsUsed = 0;
    float eps = 1e-12f;
    const float* gamma = nullptr;
    const float* beta = nullptr;

    LayerNorm() = default;
    LayerNorm(WeightReader& r, int32_t d, float eps);
    LayerNorm(const float* gamma, const float* beta, int32_t d, float eps);
    void forward(Tensor& x) const;
};

// Shared by LayerNorm and AdaptiveLayerNorm: normalises `rows` rows of d floats in place.
void layerNormRows(float* x, int32_t rows, int32_t d, float eps, const float* gamma, const float* beta);

// LayerNorm whose gamma and beta come from a style: [gamma; beta] = W s + b, W [2d][d].
// Until the first condition() they equal b (the zero style).
struct AdaptiveLayerNorm {
    int32_t d = 0;
    int32_t floatsUsed = 0;
    float eps = 1e-12f;
    const float* W = nullptr;
    const float* b = nullptr;
    Tensor gammaBeta;  // [1, 1, 1, 2d]

    AdaptiveLayerNorm() = default;
    AdaptiveLayerNorm(WeightReader& r, int32_t d, float eps);
    AdaptiveLayerNorm(const float* W, const float* b, int32_t d, float eps);
    void condition(const float* style);
    void forward(Tensor& x) const;
};

}  // namespace nn
