// The SSE2 product kernel, for processors without AVX2: blocks of up to 6 rows by half a panel
// (two 4-float registers per row, 12 accumulators of the 16 registers). SSE2 has no fused
// multiply-add and this file is built without contraction: each term is rounded as a product,
// then added, exactly as the plain path does, so the two give the same bits.

#include "Kernels.h"

#include <emmintrin.h>

namespace nn::kernels {

namespace {

// The first n (0..4) floats at p in the low lanes, the others zero; nothing beyond them is read.
inline __m128 loadLanes(const float* p, int32_t n) {
    switch (n) {
    case 4: return _mm_loadu_ps(p);
    case 3: return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)), _mm_load_ss(p + 2));
    case 2: return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
    case 1: return _mm_load_ss(p);
    default: return _mm_setzero_ps();
    }
}

// The low n (0..4) lanes of v to p; nothing beyond them is written.
inline void storeLanes(float* p, __m128 v, int32_t n) {
    switch (n) {
    case 4: _mm_storeu_ps(p, v); break;
    case 3:
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
        break;
    case 2: _mm_storel_pi(reinterpret_cast<__m64*>(p), v); break;
    case 1: _mm_store_ss(p, v); break;
    default: break;
    }
}

// MR rows by 8 columns, of which a narrow panel's last half has only lanes0 + lanes1.
template <int MR, bool Narrow>
void block(const float* A, int32_t lda, const float* B, int32_t ldb, int32_t lanes0, int32_t lanes1, int32_t K,
           const float* bias, float* C, int32_t ldc) {
    __m128 acc[MR][2];
    __m128 b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
    if (bias) {
        b0 = Narrow ? loadLanes(bias, lanes0) : _mm_loadu_ps(bias);
        b1 = Narrow ? loadLanes(bias + 4, lanes1) : _mm_loadu_ps(bias + 4);
    }
    #pragma GCC unroll 8
    for (int i = 0; i < MR; ++i) {
        acc[i][0] = b0;
        acc[i][1] = b1;
    }
    for (int32_t k = 0; k < K; ++k) {
        const float* row = B + static_cast<int64_t>(k) * ldb;
        const __m128 v0 = Narrow ? loadLanes(row, lanes0) : _mm_loadu_ps(row);
        const __m128 v1 = Narrow ? loadLanes(row + 4, lanes1) : _mm_loadu_ps(row + 4);
        const int32_t ahead = k + kPrefetchSteps < K ? kPrefetchSteps : 0;
        _mm_prefetch(reinterpret_cast<const char*>(row + static_cast<int64_t>(ahead) * ldb), _MM_HINT_T0);
        #pragma GCC unroll 8
        for (int i = 0; i < MR; ++i) {
            const __m128 a = _mm_set1_ps(A[static_cast<int64_t>(i) * lda + k]);
            acc[i][0] = _mm_add_ps(acc[i][0], _mm_mul_ps(a, v0));
            acc[i][1] = _mm_add_ps(acc[i][1], _mm_mul_ps(a, v1));
        }
    }
    #pragma GCC unroll 8
    for (int i = 0; i < MR; ++i) {
        float* c = C + static_cast<int64_t>(i) * ldc;
        if (Narrow) {
            storeLanes(c, acc[i][0], lanes0);
            storeLanes(c + 4, acc[i][1], lanes1);
        } else {
            _mm_storeu_ps(c, acc[i][0]);
            _mm_storeu_ps(c + 4, acc[i][1]);
        }
    }
}

using Block = void (*)(const float*, int32_t, const float*, int32_t, int32_t, int32_t, int32_t, const float*, float*,
                       int32_t);

template <bool Narrow>
constexpr Block byRows[7] = {nullptr, block<1, Narrow>, block<2, Narrow>, block<3, Narrow>, block<4, Narrow>,
                             block<5, Narrow>, block<6, Narrow>};

constexpr int32_t kRows = 6;

int32_t lanesFrom(int32_t columns) { return columns < 0 ? 0 : columns > 4 ? 4 : columns; }

}  // namespace

void sse2(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
          int32_t panelEnd, const float* bias, float* C, int32_t ldc) {
    const int64_t panelStep = static_cast<int64_t>(16) * K;
    for (int32_t p = panelBegin; p < panelEnd; ++p) {
        const int32_t width = N - 16 * p < 16 ? N - 16 * p : 16;
        const bool narrow = width < 16;
        const float* panel = B + p * panelStep;
        for (int32_t half = 0; half < width; half += 8) {
            const int32_t lanes0 = lanesFrom(width - half), lanes1 = lanesFrom(width - half - 4);
            const float* b = bias ? bias + 16 * p + half : nullptr;
            for (int32_t r = 0; r < M; r += kRows) {
                const int32_t mr = M - r < kRows ? M - r : kRows;
                const Block f = narrow ? byRows<true>[mr] : byRows<false>[mr];
                f(A + static_cast<int64_t>(r) * lda, lda, panel + half, width, lanes0, lanes1, K, b,
                  C + static_cast<int64_t>(r) * ldc + 16 * p + half, ldc);
            }
        }
    }
}

}  // namespace nn::kernels
