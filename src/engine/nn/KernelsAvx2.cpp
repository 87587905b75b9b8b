// The AVX2 + FMA product kernel: blocks of up to 6 rows by one panel (two 8-float registers per
// row, 12 accumulators); a narrow last panel uses masked loads and stores, and one of at most 8
// columns blocks of up to 12 rows by one register. Products of many rows run k in stretches,
// each through every row block; each element still sums its terms in k order.
// Built with AVX2 flags: keep this file free of shared inline code (no standard headers).

#include "Kernels.h"

#include <immintrin.h>

namespace nn::kernels {

namespace {

__m256i laneMask(int32_t lanes) {
    const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), index);
}

// Rows of k a product of several row blocks runs through all of them at a time: each panel line
// comes from memory once, for the first block, while the others work on lines in the cache.
constexpr int32_t kDepth = 128;

// The line a stretch of k (kDepth rows) beyond `row`, so that the next stretch arrives while this
// one is worked on; near a panel's end the next panel's, which follows it in memory. Integer
// arithmetic, as beyond the last panel it leaves the matrix (a prefetch never faults).
const char* ahead(const float* row, int32_t ldb) {
    return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(row) + sizeof(float) * kDepth * ldb);
}

// With resume, the sums go on from what C holds (an earlier stretch of k) instead of the bias.
template <int MR, bool Narrow>
void block(const float* A, int32_t lda, const float* B, int32_t ldb, __m256i lo, __m256i hi, int32_t K,
           const float* bias, float* C, int32_t ldc, bool resume) {
    __m256 acc[MR][2];
    __m256 b0 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();
    if (bias) {
        b0 = Narrow ? _mm256_maskload_ps(bias, lo) : _mm256_loadu_ps(bias);
        b1 = Narrow ? _mm256_maskload_ps(bias + 8, hi) : _mm256_loadu_ps(bias + 8);
    }
    #pragma GCC unroll 8
    for (int i = 0; i < MR; ++i) {
        const float* c = C + static_cast<int64_t>(i) * ldc;
        acc[i][0] = !resume ? b0 : Narrow ? _mm256_maskload_ps(c, lo) : _mm256_loadu_ps(c);
        acc[i][1] = !resume ? b1 : Narrow ? _mm256_maskload_ps(c + 8, hi) : _mm256_loadu_ps(c + 8);
    }
    for (int32_t k = 0; k < K; ++k) {
        const float* row = B + static_cast<int64_t>(k) * ldb;
        const __m256 v0 = Narrow ? _mm256_maskload_ps(row, lo) : _mm256_loadu_ps(row);
        const __m256 v1 = Narrow ? _mm256_maskload_ps(row + 8, hi) : _mm256_loadu_ps(row + 8);
        _mm_prefetch(ahead(row, ldb), _MM_HINT_T0);
        #pragma GCC unroll 8
        for (int i = 0; i < MR; ++i) {
            const __m256 a = _mm256_broadcast_ss(A + static_cast<int64_t>(i) * lda + k);
            acc[i][0] = _mm256_fmadd_ps(a, v0, acc[i][0]);
            acc[i][1] = _mm256_fmadd_ps(a, v1, acc[i][1]);
        }
    }
    #pragma GCC unroll 8
    for (int i = 0; i < MR; ++i) {
        float* c = C + static_cast<int64_t>(i) * ldc;
        if (Narrow) {
            _mm256_maskstore_ps(c, lo, acc[i][0]);
            _mm256_maskstore_ps(c + 8, hi, acc[i][1]);
        } else {
            _mm256_storeu_ps(c, acc[i][0]);
            _mm256_storeu_ps(c + 8, acc[i][1]);
        }
    }
}

// Up to 12 rows of a panel of at most 8 columns: one register per row.
template <int MR>
void halfBlock(const float* A, int32_t lda, const float* B, int32_t ldb, __m256i lo, __m256i, int32_t K,
               const float* bias, float* C, int32_t ldc, bool resume) {
    __m256 acc[MR];
    const __m256 b0 = bias ? _mm256_maskload_ps(bias, lo) : _mm256_setzero_ps();
    #pragma GCC unroll 12
    for (int i = 0; i < MR; ++i) acc[i] = resume ? _mm256_maskload_ps(C + static_cast<int64_t>(i) * ldc, lo) : b0;
    for (int32_t k = 0; k < K; ++k) {
        const float* row = B + static_cast<int64_t>(k) * ldb;
        const __m256 v = _mm256_maskload_ps(row, lo);
        _mm_prefetch(ahead(row, ldb), _MM_HINT_T0);
        #pragma GCC unroll 12
        for (int i = 0; i < MR; ++i)
            acc[i] = _mm256_fmadd_ps(_mm256_broadcast_ss(A + static_cast<int64_t>(i) * lda + k), v, acc[i]);
    }
    #pragma GCC unroll 12
    for (int i = 0; i < MR; ++i) _mm256_maskstore_ps(C + static_cast<int64_t>(i) * ldc, lo, acc[i]);
}

using Block = void (*)(const float*, int32_t, const float*, int32_t, __m256i, __m256i, int32_t, const float*, float*,
                       int32_t, bool);

template <bool Narrow>
constexpr Block byRows[7] = {nullptr, block<1, Narrow>, block<2, Narrow>, block<3, Narrow>, block<4, Narrow>,
                             block<5, Narrow>, block<6, Narrow>};
constexpr Block halfByRows[13] = {nullptr,        halfBlock<1>,  halfBlock<2>, halfBlock<3>, halfBlock<4>,
                                  halfBlock<5>,   halfBlock<6>,  halfBlock<7>, halfBlock<8>, halfBlock<9>,
                                  halfBlock<10>, halfBlock<11>, halfBlock<12>};

constexpr int32_t kRows = 6, kHalfRows = 12;

}  // namespace

void avx2(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
          int32_t panelEnd, const float* bias, float* C, int32_t ldc) {
    const int64_t panelStep = static_cast<int64_t>(16) * K;
    for (int32_t p = panelBegin; p < panelEnd; ++p) {
        const int32_t width = N - 16 * p < 16 ? N - 16 * p : 16;
        const bool narrow = width < 16;
        const __m256i lo = laneMask(width), hi = laneMask(width - 8);
        const float* panel = B + p * panelStep;
        const float* b = bias ? bias + 16 * p : nullptr;
        const int32_t rows = width <= 8 ? kHalfRows : kRows, depth = M > rows ? kDepth : K;
        for (int32_t k0 = 0; k0 < K; k0 += depth) {
            const int32_t steps = K - k0 < depth ? K - k0 : depth;
            for (int32_t r = 0; r < M; r += rows) {
                const int32_t mr = M - r < rows ? M - r : rows;
                const Block f = width <= 8 ? halfByRows[mr] : narrow ? byRows<true>[mr] : byRows<false>[mr];
                f(A + static_cast<int64_t>(r) * lda + k0, lda, panel + static_cast<int64_t>(k0) * width, width, lo, hi,
                  steps, b, C + static_cast<int64_t>(r) * ldc + 16 * p, ldc, k0 > 0);
            }
        }
    }
}

}  // namespace nn::kernels
