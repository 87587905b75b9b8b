/*
 * Forwards row-major float products to OpenBLAS once a thread count has been set. Both gemm() and
 * gemv() go through initBlas(), which acts only while the shared count is still 0, so a count
 * chosen earlier with setBlasThreads() stays in force.
 */
#include "Blas.h"

#include <atomic>
#include <cblas.h>

extern "C" void openblas_set_num_threads(int);

namespace nn {

namespace {
std::atomic<int> threads{0};
}

void setBlasThreads(int n) {
    if (n < 1) n = 1;
    openblas_set_num_threads(n);
    threads.store(n);
}

void initBlas() {
    if (threads.load() == 0) setBlasThreads(1);
}

int blasThreads() { return threads.load(); }

void gemm(bool transA, bool transB, int32_t M, int32_t N, int32_t K, float alpha, const float* A,
          int32_t lda, const float* B, int32_t ldb, float beta, float* C, int32_t ldc) {
    if (M <= 0 || N <= 0) return;
    initBlas();
    cblas_sgemm(CblasRowMajor, transA ? CblasTrans : CblasNoTrans, transB ? CblasTrans : CblasNoTrans, M, N,
                K, alpha, A, lda, B, ldb, beta, C, ldc);
}

void gemmAccumulate(const float* A, const float* B, bool transB, int32_t M, int32_t N, int32_t K, float* C) {
    // A's rows hold K floats; B's hold N, or K when B is stored transposed as N x K, hence the
    // choice of stride.
    gemm(false, transB, M, N, K, 1.0f, A, K, B, transB ? K : N, 1.0f, C, N);
}

void gemv(bool trans, int32_t M, int32_t N, float alpha, const float* A, int32_t lda, const float* x,
          float beta, float* y) {
    if (M <= 0 || N <= 0) return;
    initBlas();
    cblas_sgemv(CblasRowMajor, trans ? CblasTrans : CblasNoTrans, M, N, alpha, A, lda, x, 1, beta, y, 1);
}

}  // namespace nn
