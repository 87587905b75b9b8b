// The AVX-512 product kernel: blocks of up to 6 rows by 4 panels (64 columns) held in 24
// registers while k runs; a narrow last panel uses masked loads and stores.
// Built with AVX-512 flags: keep this file free of shared inline code (no standard headers).

#include "Kernels.h"

#include <immintrin.h>

namespace nn::kernels {

namespace {

// Multiplies MR rows of A by NP neighbouring panels, which lie panelStep floats apart, and
// overwrites C. With both counts fixed at compile time the sums can stay in registers: 6 x 4 sums,
// 4 weight vectors and one broadcast value take 29 of the 32. K = 0 stores the bare bias.
template <int MR, int NP>
void block(const float* A, int32_t lda, const float* B, int64_t panelStep, int32_t ldb, __mmask16 lastMask,
           int32_t K, const float* bias, float* C, int32_t ldc) {
    __mmask16 mask[NP];
    #pragma GCC unroll 8
    for (int j = 0; j < NP; ++j) mask[j] = j == NP - 1 ? lastMask : static_cast<__mmask16>(0xFFFF);
    __m512 acc[MR][NP];
    #pragma GCC unroll 8
    for (int j = 0; j < NP; ++j) {
        const __m512 b = bias ? _mm512_maskz_loadu_ps(mask[j], bias + 16 * j) : _mm512_setzero_ps();
        #pragma GCC unroll 8
        for (int i = 0; i < MR; ++i) acc[i][j] = b;
    }
    for (int32_t k = 0; k < K; ++k) {
        __m512 b[NP];
        #pragma GCC unroll 8
        // A narrow panel's rows lie ldb floats apart with no padding, so an unmasked load would
        // take in the next row's weights, or run past the matrix on the last row. Masked-off lanes
        // read as zero.
        for (int j = 0; j < NP; ++j) b[j] = _mm512_maskz_loadu_ps(mask[j], B + j * panelStep + static_cast<int64_t>(k) * ldb);
        // Near the end the current line is asked for again, which keeps the address inside the
        // panel: with K = 100, k = 67 asks for row 99 and k = 68 for row 68.
        const int64_t ahead = static_cast<int64_t>(k + kPrefetchSteps < K ? k + kPrefetchSteps : k) * ldb;
        #pragma GCC unroll 8
        for (int j = 0; j < NP; ++j) _mm_prefetch(reinterpret_cast<const char*>(B + j * panelStep + ahead), _MM_HINT_T0);
        #pragma GCC unroll 8
        for (int i = 0; i < MR; ++i) {
            const __m512 a = _mm512_set1_ps(A[static_cast<int64_t>(i) * lda + k]);
            #pragma GCC unroll 8
            for (int j = 0; j < NP; ++j) acc[i][j] = _mm512_fmadd_ps(a, b[j], acc[i][j]);
        }
    }
    #pragma GCC unroll 8
    for (int i = 0; i < MR; ++i)
        #pragma GCC unroll 8
        for (int j = 0; j < NP; ++j) _mm512_mask_storeu_ps(C + static_cast<int64_t>(i) * ldc + 16 * j, mask[j], acc[i][j]);
}

using Block = void (*)(const float*, int32_t, const float*, int64_t, int32_t, __mmask16, int32_t, const float*, float*,
                       int32_t);

template <int NP>
constexpr Block byRows[7] = {nullptr, block<1, NP>, block<2, NP>, block<3, NP>, block<4, NP>, block<5, NP>, block<6, NP>};
constexpr const Block* byPanels[5] = {nullptr, byRows<1>, byRows<2>, byRows<3>, byRows<4>};

constexpr int32_t kRows = 6, kPanels = 4;

}  // namespace

void avx512(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
            int32_t panelEnd, const float* bias, float* C, int32_t ldc) {
    // Panels before the last are full, so panel p starts at 16 * K * p even when it is the narrow
    // one itself.
    const int64_t panelStep = static_cast<int64_t>(16) * K;
    const int32_t fullPanels = N / 16;
    for (int32_t p = panelBegin; p < panelEnd;) {
        // Full panels in groups of up to four; the narrow last panel on its own.
        int32_t np, ldb;
        __mmask16 mask;
        // With N = 70 and all panels asked for, panels 0 to 3 run as one group, then panel 4 alone
        // with ldb 6 and mask 0x3F.
        if (p < fullPanels) {
            np = fullPanels - p < kPanels ? fullPanels - p : kPanels;
            if (p + np > panelEnd) np = panelEnd - p;
            ldb = 16;
            mask = 0xFFFF;
        } else {
            np = 1;
            ldb = N - 16 * p;
            mask = static_cast<__mmask16>((1u << ldb) - 1);
        }
        const float* panel = B + p * panelStep;
        const float* b = bias ? bias + 16 * p : nullptr;
        for (int32_t r = 0; r < M; r += kRows) {
            const int32_t mr = M - r < kRows ? M - r : kRows;
            byPanels[np][mr](A + static_cast<int64_t>(r) * lda, lda, panel, panelStep, ldb, mask, K, b,
                             C + static_cast<int64_t>(r) * ldc + 16 * p, ldc);
        }
        p += np;
    }
}

}  // namespace nn::kernels
