#pragma once
// Activations, softmax and the column builder shared by the layers.

#include <algorithm>
#include <bit>
#include <cstdint>

namespace nn {

struct Tensor;

// Element-wise, without data-dependent branches so that the loops vectorise.
void relu(float* x, int64_t n);
void swish(float* x, int64_t n);
// leakyRelu: slope between 0 and 1.
void leakyRelu(float* x, int64_t n, float slope);
// y = leakyRelu(x) (y may be x; slope 1 copies).
void leakyRelu(const float* x, float* y, int64_t n, float slope);
// y[i] += x[i].
void addTo(float* y, const float* x, int64_t n);
// The largest |x[i]| (0 for n = 0); a NaN or an infinity outranks every finite value.
float largestMagnitude(const float* x, int64_t n);
// Whether none of the n values is a NaN or an infinity.
bool allFinite(const float* x, int64_t n);
// out[i] = a[i] * sigmoid(g[i]): the gated linear unit.
void gatedLinear(const float* a, const float* g, float* out, int64_t n);
// e^x to about one unit in the last place (range reduction by ln 2, degree-6 polynomial), in a
// form the compiler vectorises; results beyond the float range are infinite, below about 2^-125
// zero, and NaN stays NaN.
inline float exponential(float x) {
    // Beyond these bounds the result is infinite or zero (below about 2^-125).
    constexpr float kMin = -87.6f, kMax = 89.0f, kLog2e = 1.44269504088896341f;
    constexpr float kLn2High = 0.693359375f, kLn2Low = -2.12194440e-4f;
    constexpr float kRound = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
    x = std::min(std::max(x, kMin), kMax);  // a NaN passes through
    const float rounded = x * kLog2e + kRound;
    const float n = rounded - kRound;
    const float r = (x - n * kLn2High) - n * kLn2Low;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float y = p * (r * r) + r + 1.0f;
    // 2^n as 2^(n-1) * 2, so that n = 128 overflows to infinity as e^x does. The low bits of
    // `rounded` hold n + 2^22; its exponent field is taken from them in unsigned arithmetic, not
    // by converting n (undefined for a NaN), and a NaN's y makes the result NaN whatever they hold.
    const uint32_t exponent = (std::bit_cast<uint32_t>(rounded) + 126u) << 23;
    return y * std::bit_cast<float>(exponent) * 2.0f;
}
inline void relu(Tensor& t);
inline void swish(Tensor& t);

// Softmax over the first n values (largest subtracted first); entries n .. m-1 set to 0.
void softmax(float* v, int32_t n, int32_t m);
void logSoftmax(float* v, int32_t n);

// Column builder over the virtual padded input [cache (padLeft rows); x (T rows); padRight zero
// rows], each row C floats. Output row r is the concatenation of padded rows r*s + j*d,
// j = 0 .. k-1 (oldest first). Returns the number of output rows
// R = (padLeft + T + padRight - (k-1)*d - 1) / s + 1 (0 when the input is too short).
int32_t im2col(const float* x, const float* cache, int32_t T, int32_t C, int32_t k, int32_t s,
               int32_t d, int32_t padLeft, int32_t padRight, float* out);

// Sets each of `rows` rows (cols floats) to bias, or to zero when bias is null.
void fillRows(float* y, const float* bias, int32_t rows, int32_t cols);

}  // namespace nn

#include "Tensor.h"

namespace nn {
inline void relu(Tensor& t) { relu(t.data, t.size); }
inline void swish(Tensor& t) { swish(t.data, t.size); }
}  // namespace nn
