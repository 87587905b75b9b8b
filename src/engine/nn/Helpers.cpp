/*
 * Element-wise activations, softmax and row-layout helpers that work on plain float arrays owned
 * by the caller. They keep no state and allocate nothing, so calls on separate buffers are
 * independent. The sigmoid-based loops use the inline exponential from the header, while the
 * softmax pair calls std::exp.
 */
#include "Helpers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace nn {

void relu(float* x, int64_t n) {
    for (int64_t i = 0; i < n; ++i) x[i] = x[i] > 0.0f ? x[i] : 0.0f;
}

void swish(float* x, int64_t n) {
    // x * sigmoid(x) written as one division. For x = -100 the exponential is infinite and the
    // quotient is zero; for x = 100 the divisor is 1 and x comes back.
    for (int64_t i = 0; i < n; ++i) x[i] = x[i] / (1.0f + exponential(-x[i]));
}

void leakyRelu(float* x, int64_t n, float slope) { leakyRelu(x, x, n, slope); }

// With 0 <= slope <= 1 the larger of x and slope*x is the one the sign selects (a NaN stays).
void leakyRelu(const float* x, float* y, int64_t n, float slope) {
    // For x = -2 and slope 0.1 the larger of -2 and -0.2 is -0.2, as wanted. A slope of 2 would
    // turn x = 3 into 6.
    for (int64_t i = 0; i < n; ++i) y[i] = std::max(x[i], x[i] * slope);
}

void addTo(float* y, const float* x, int64_t n) {
    for (int64_t i = 0; i < n; ++i) y[i] += x[i];
}

// Without the sign bit, a float's bits order like its magnitude, and a NaN's or an infinity's
// (every exponent bit set) lie above every finite one.
float largestMagnitude(const float* x, int64_t n) {
    uint32_t top = 0;
    // Comparing as integers keeps a NaN from being lost in float comparisons. -2.0f is 0xC0000000
    // and becomes 0x40000000, which is 2.0f.
    for (int64_t i = 0; i < n; ++i) top = std::max(top, std::bit_cast<uint32_t>(x[i]) & 0x7FFFFFFFu);
    return std::bit_cast<float>(top);
}

bool allFinite(const float* x, int64_t n) { return std::isfinite(largestMagnitude(x, n)); }

void gatedLinear(const float* a, const float* g, float* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[i] = a[i] * (1.0f / (1.0f + exponential(-g[i])));
}

void softmax(float* v, int32_t n, int32_t m) {
    if (n > 0) {
        // With the largest value subtracted, every exponent is at most 0 and the sum of finite
        // inputs is at least 1. So {1000, 1001} gives about {0.27, 0.73} instead of overflowing.
        float top = v[0];
        for (int32_t i = 1; i < n; ++i) top = std::max(top, v[i]);
        float sum = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            v[i] = std::exp(v[i] - top);
            sum += v[i];
        }
        for (int32_t i = 0; i < n; ++i) v[i] /= sum;
    }
    for (int32_t i = std::max(n, 0); i < m; ++i) v[i] = 0.0f;
}

void logSoftmax(float* v, int32_t n) {
    if (n <= 0) return;
    float top = v[0];
    for (int32_t i = 1; i < n; ++i) top = std::max(top, v[i]);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) sum += std::exp(v[i] - top);
    // Adding top back undoes the shift: the log of the summed e^v is top plus the log of the
    // shifted sum. For {0, 0} it is ln 2, so both results are about -0.693.
    const float logSum = std::log(sum) + top;
    for (int32_t i = 0; i < n; ++i) v[i] -= logSum;
}

int32_t im2col(const float* x, const float* cache, int32_t T, int32_t C, int32_t k, int32_t s,
               int32_t d, int32_t padLeft, int32_t padRight, float* out) {
    // Rows covered by one dilated window. With k = 3, d = 2, s = 1, padLeft = 4, T = 4 and no
    // right padding, span is 5 and R is 4; output row 0 takes cache rows 0 and 2 and input row 0.
    // The caller must provide R * k * C floats in out.
    const int32_t span = (k - 1) * d + 1;
    const int32_t total = padLeft + T + padRight;
    if (total < span || s < 1) return 0;
    const int32_t R = (total - span) / s + 1;
    const std::size_t rowBytes = sizeof(float) * static_cast<std::size_t>(C);
    for (int32_t r = 0; r < R; ++r) {
        for (int32_t j = 0; j < k; ++j) {
            const int32_t p = r * s + j * d;
            float* dst = out + (static_cast<int64_t>(r) * k + j) * C;
            if (p < padLeft)
                std::memcpy(dst, cache + static_cast<int64_t>(p) * C, rowBytes);
            else if (p < padLeft + T)
                std::memcpy(dst, x + static_cast<int64_t>(p - padLeft) * C, rowBytes);
            else
                std::memset(dst, 0, rowBytes);
        }
    }
    return R;
}

void fillRows(float* y, const float* bias, int32_t rows, int32_t cols) {
    const std::size_t rowBytes = sizeof(float) * static_cast<std::size_t>(cols);
    for (int32_t r = 0; r < rows; ++r) {
        float* dst = y + static_cast<int64_t>(r) * cols;
        if (bias)
            std::memcpy(dst, bias, rowBytes);
        else
            std::memset(dst, 0, rowBytes);
    }
}

}  // namespace nn
