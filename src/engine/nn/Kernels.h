#pragma once
// Products of few rows against a weight matrix packed once when the model is built, computed by
// our own kernels: AVX-512, AVX2 with FMA, SSE2 (every x86-64 processor), or plain C++. The path
// is chosen at run time from what the processor offers and can be forced (tests, benchmarks). Each
// output element is bias + a0*b0 + a1*b1 + ... in k order, whichever path, split or thread
// computes it; SSE2 and plain round each product before adding it and give the same bits, the
// two FMA paths fuse them and give the same bits.

#include <cstdint>

namespace nn {

enum class KernelPath { Plain = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

const char* kernelPathName(KernelPath path);
bool kernelPathSupported(KernelPath path);
// The fastest path this processor supports.
KernelPath bestKernelPath();
// The path in force for the whole process; forcing an unsupported path is refused (false).
KernelPath kernelPath();
bool setKernelPath(KernelPath path);

// Columns per panel of a packed matrix.
constexpr int32_t kPanelWidth = 16;

// B [K x N] stored panel by panel: panel p holds columns 16p .. 16p+w-1 (w = 16, or what is left
// for the last) as K rows of w floats. The packed matrix takes exactly K*N floats.
class PackedMatrix {
public:
    PackedMatrix() = default;
    ~PackedMatrix();
    PackedMatrix(PackedMatrix&& other) noexcept;
    PackedMatrix& operator=(PackedMatrix&& other) noexcept;
    PackedMatrix(const PackedMatrix&) = delete;
    PackedMatrix& operator=(const PackedMatrix&) = delete;

    // source holds B as K x N rows (transposed false) or as its transpose, N x K rows. With
    // inPlace (the same memory as source) the packed layout replaces the source there;
    // otherwise the matrix owns a packed copy.
    static PackedMatrix pack(const float* source, int32_t K, int32_t N, bool transposed, float* inPlace = nullptr);

    int32_t rows() const { return K_; }
    int32_t cols() const { return N_; }
    int32_t panels() const { return (N_ + kPanelWidth - 1) / kPanelWidth; }
    const float* data() const { return data_; }
    // B[k][n] read back from the packed layout (tests).
    float at(int32_t k, int32_t n) const;

private:
    const float* data_ = nullptr;
    float* owned_ = nullptr;
    int32_t K_ = 0, N_ = 0;
};

// C[M x N] (row stride ldc) = bias (or 0 when null) + A[M x K] (row stride lda) * B. Split over
// the pool of the calling thread's scope when one is set (see WorkerPool.h).
void multiply(const float* A, int32_t M, int32_t lda, const PackedMatrix& B, const float* bias, float* C,
              int32_t ldc);
// The fewest panels a split product hands to a thread at once: four on AVX-512, whose kernel takes
// four panels at a time, else one.
int32_t panelGrain(KernelPath path);
// The same on one path and one thread, rows [0, M) and panels [panelBegin, panelEnd).
void multiplyOn(KernelPath path, const float* A, int32_t M, int32_t lda, const PackedMatrix& B,
                int32_t panelBegin, int32_t panelEnd, const float* bias, float* C, int32_t ldc);

// Benchmarks: while a tally is installed, every product (the layers' and the attention's) adds
// its floating-point operations, two per multiply-add, and the bytes of weights it reads, in atomic
// steps from any thread. One tally for the process, null when none.
struct WorkTally {
    int64_t flops = 0, weightBytes = 0;
};
void setWorkTally(WorkTally* tally);
void tallyWork(int64_t flops, int64_t weightBytes);

namespace kernels {
// Weights stream from memory once a chunk, a 64-byte line of a panel per step of k: the SSE2 and
// AVX-512 kernels ask for each line this many steps ahead (the AVX2 one a stretch of k ahead), so
// their loads need not wait for the processor's own prefetcher to find the streams.
constexpr int32_t kPrefetchSteps = 32;

// One path's kernel over rows [0, M) and panels [panelBegin, panelEnd) of a packed matrix.
using Product = void (*)(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N,
                         int32_t panelBegin, int32_t panelEnd, const float* bias, float* C, int32_t ldc);
void plain(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
           int32_t panelEnd, const float* bias, float* C, int32_t ldc);
void sse2(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
          int32_t panelEnd, const float* bias, float* C, int32_t ldc);
void avx2(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
          int32_t panelEnd, const float* bias, float* C, int32_t ldc);
void avx512(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
            int32_t panelEnd, const float* bias, float* C, int32_t ldc);
}  // namespace kernels

// The kernel a path runs.
kernels::Product kernelOf(KernelPath path);

}  // namespace nn
