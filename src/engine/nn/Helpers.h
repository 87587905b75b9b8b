#pragma once
// Activations, softmax and the column builder shared by the layers.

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
// out[i] = a[i] * sigmoid(g[i]): the gated linear unit.
void gatedLinear(const float* a, const float* g, float* out, int64_t n);
// e^x to about one unit in the last place (range reduction by ln 2, degree-6 polynomial), in a
// form the compiler vectorises; results beyond the float range are infinite, below about 2^-125 zero.
float exponential(float x);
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

// Moves the last padLeft rows of [cache; x] into cache (C floats per row).
void updateCache(float* cache, const float* x, int32_t T, int32_t C, int32_t padLeft);

// Sets each of `rows` rows (cols floats) to bias, or to zero when bias is null.
void fillRows(float* y, const float* bias, int32_t rows, int32_t cols);

}  // namespace nn

#include "Tensor.h"

namespace nn {
inline void relu(Tensor& t) { relu(t.data, t.size); }
inline void swish(Tensor& t) { swish(t.data, t.size); }
}  // namespace nn
