#pragma once
// Thin row-major wrapper over OpenBLAS cblas. BLAS never spawns threads on its own: the thread
// count is set explicitly (1 by default, at the first call of initBlas()).

#include <cstdint>

namespace nn {

// Sets the BLAS thread count to 1 once; cheap to call again.
void initBlas();
// For benchmarks: the number of threads BLAS may use for one product.
void setBlasThreads(int threads);
int blasThreads();

// C[M x N] = alpha * op(A)[M x K] * op(B)[K x N] + beta * C, row-major with leading dimensions.
void gemm(bool transA, bool transB, int32_t M, int32_t N, int32_t K, float alpha, const float* A,
          int32_t lda, const float* B, int32_t ldb, float beta, float* C, int32_t ldc);
// C += A * op(B): the layers' form (bias rows pre-filled, beta = 1), tightly packed.
void gemmAccumulate(const float* A, const float* B, bool transB, int32_t M, int32_t N, int32_t K,
                    float* C);
// y[M] = alpha * op(A) * x + beta * y, A row-major M x N (op = transpose when trans).
void gemv(bool trans, int32_t M, int32_t N, float alpha, const float* A, int32_t lda,
          const float* x, float beta, float* y);

}  // namespace nn
