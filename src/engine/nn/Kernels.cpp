/*
 * Multiplies dense float matrices by packed weight matrices, with an optional bias, using a kernel
 * chosen for the processor at run time. Weights are first rearranged into column panels; each
 * product then reads the path in force, decides whether to use the worker pool and runs the chosen
 * kernel on ranges of rows or panels. The forced path and the work tally are process-wide atomics.
 * Panels and row blocks write separate parts of the result, which lets threads share one output
 * without locks.
 */
#include "Kernels.h"

#include "Tensor.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace nn {

namespace {

// -1 means no choice has been forced and the best supported path applies.
std::atomic<int> forcedPath{-1};
// Borrowed from the caller; null turns counting off. A tally has to outlive the products that may
// still add to it.
std::atomic<WorkTally*> workTally{nullptr};

// Below this many multiply-adds a product runs on the calling thread alone.
constexpr int64_t kSplitWork = 48 * 1024;

}  // namespace

// Does not check that the processor supports the path; a caller that names one directly must have
// checked with kernelPathSupported.
kernels::Product kernelOf(KernelPath path) {
    switch (path) {
    case KernelPath::Avx512: return kernels::avx512;
    case KernelPath::Avx2: return kernels::avx2;
    case KernelPath::Sse2: return kernels::sse2;
    case KernelPath::Plain: break;
    }
    return kernels::plain;
}

const char* kernelPathName(KernelPath path) {
    switch (path) {
    case KernelPath::Avx512: return "AVX-512";
    case KernelPath::Avx2: return "AVX2+FMA";
    case KernelPath::Sse2: return "SSE2";
    case KernelPath::Plain: break;
    }
    return "plain C++";
}

bool kernelPathSupported(KernelPath path) {
    switch (path) {
    case KernelPath::Avx512: return __builtin_cpu_supports("avx512f");
    // The path needs both features, and the processor reports them separately.
    case KernelPath::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case KernelPath::Sse2: return __builtin_cpu_supports("sse2");
    case KernelPath::Plain: break;
    }
    return true;
}

KernelPath bestKernelPath() {
    // Tested from the widest instruction set down, once per process.
    static const KernelPath best = kernelPathSupported(KernelPath::Avx512) ? KernelPath::Avx512
                                   : kernelPathSupported(KernelPath::Avx2) ? KernelPath::Avx2
                                   : kernelPathSupported(KernelPath::Sse2) ? KernelPath::Sse2
                                                                           : KernelPath::Plain;
    return best;
}

KernelPath kernelPath() {
    const int forced = forcedPath.load(std::memory_order_relaxed);
    return forced < 0 ? bestKernelPath() : static_cast<KernelPath>(forced);
}

bool setKernelPath(KernelPath path) {
    // A refused path leaves the earlier choice in force.
    if (!kernelPathSupported(path)) return false;
    forcedPath.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

void setWorkTally(WorkTally* tally) { workTally.store(tally, std::memory_order_relaxed); }

void tallyWork(int64_t flops, int64_t weightBytes) {
    if (WorkTally* tally = workTally.load(std::memory_order_relaxed)) {
        // atomic_ref makes additions to the tally's ordinary fields atomic, so products on several
        // threads can count at once. Relaxed order is enough for plain totals.
        std::atomic_ref(tally->flops).fetch_add(flops, std::memory_order_relaxed);
        std::atomic_ref(tally->weightBytes).fetch_add(weightBytes, std::memory_order_relaxed);
    }
}

// ---- PackedMatrix

PackedMatrix::~PackedMatrix() { alignedFree(owned_); }

// Relies on the members' in-class start values, because the assignment frees owned_ before taking
// over the other's pointer.
PackedMatrix::PackedMatrix(PackedMatrix&& other) noexcept { *this = std::move(other); }

PackedMatrix& PackedMatrix::operator=(PackedMatrix&& other) noexcept {
    if (this != &other) {
        // owned_ is null when the weights lie in the caller's memory, so only storage from pack's
        // own allocation is released. The source is left empty, which prevents a second free.
        alignedFree(owned_);
        data_ = std::exchange(other.data_, nullptr);
        owned_ = std::exchange(other.owned_, nullptr);
        K_ = std::exchange(other.K_, 0);
        N_ = std::exchange(other.N_, 0);
    }
    return *this;
}

PackedMatrix PackedMatrix::pack(const float* source, int32_t K, int32_t N, bool transposed, float* inPlace) {
    PackedMatrix m;
    m.K_ = K;
    m.N_ = N;
    const size_t count = static_cast<size_t>(K) * static_cast<size_t>(N);
    // Packing goes through a temporary so that inPlace may be the source array itself; writing
    // directly would overwrite values not yet read.
    std::vector<float> packed(count);
    for (int32_t p = 0; p * kPanelWidth < N; ++p) {
        const int32_t first = p * kPanelWidth, width = std::min(kPanelWidth, N - first);
        // The panels before this one are all full width, so it starts at first * K. Only the last
        // can be narrower, and its rows are then stored width floats apart, without padding.
        float* panel = packed.data() + static_cast<size_t>(first) * K;
        for (int32_t k = 0; k < K; ++k)
            for (int32_t j = 0; j < width; ++j)
                panel[static_cast<size_t>(k) * width + j] =
                    transposed ? source[static_cast<size_t>(first + j) * K + k] : source[static_cast<size_t>(k) * N + first + j];
    }
    // With inPlace the matrix merely points at that memory, which must outlive it and hold K * N
    // floats. Otherwise it owns a 64-byte aligned copy.
    float* target = inPlace;
    if (!target) {
        m.owned_ = static_cast<float*>(alignedAlloc(64, std::max<size_t>(count, 1) * sizeof(float)));
        if (!m.owned_) throw std::bad_alloc();
        target = m.owned_;
    }
    std::memcpy(target, packed.data(), count * sizeof(float));
    m.data_ = target;
    return m;
}

float PackedMatrix::at(int32_t k, int32_t n) const {
    // Rounds n down to its panel's first column. With N = kPanelWidth + 3, column kPanelWidth + 2
    // of row 1 lies in the panel of width 3, at offset kPanelWidth * K + 3 + 2.
    const int32_t first = n / kPanelWidth * kPanelWidth, width = std::min(kPanelWidth, N_ - first);
    return data_[static_cast<size_t>(first) * K_ + static_cast<size_t>(k) * width + (n - first)];
}

// ---- Products

namespace kernels {

namespace {
// Up to four rows of one panel; the accumulators stay in a small array the compiler vectorises.
template <int32_t Width, int MR>
void plainBlock(const float* A, int32_t lda, const float* panel, int32_t width, int32_t K, const float* bias, float* C,
                int32_t ldc) {
    // A positive Width fixes the inner loops' length at compile time; 0 takes the run-time width
    // of a narrow last panel.
    const int32_t w = Width > 0 ? Width : width;
    float acc[MR][kPanelWidth];
    // Starting from the bias saves a separate addition. The block later overwrites C instead of
    // adding to it, so C needs no clearing.
    for (int i = 0; i < MR; ++i)
        for (int32_t j = 0; j < w; ++j) acc[i][j] = bias ? bias[j] : 0.0f;
    for (int32_t k = 0; k < K; ++k) {
        const float* b = panel + static_cast<int64_t>(k) * w;
        for (int i = 0; i < MR; ++i) {
            const float a = A[static_cast<int64_t>(i) * lda + k];
            for (int32_t j = 0; j < w; ++j) acc[i][j] += a * b[j];
        }
    }
    for (int i = 0; i < MR; ++i) std::memcpy(C + static_cast<int64_t>(i) * ldc, acc[i], sizeof(float) * static_cast<size_t>(w));
}

template <int32_t Width>
void plainRows(const float* A, int32_t M, int32_t lda, const float* panel, int32_t width, int32_t K, const float* bias,
               float* C, int32_t ldc) {
    int32_t r = 0;
    // Seven rows run as one block of four and three single rows.
    for (; r + 4 <= M; r += 4)
        plainBlock<Width, 4>(A + static_cast<int64_t>(r) * lda, lda, panel, width, K, bias, C + static_cast<int64_t>(r) * ldc, ldc);
    for (; r < M; ++r)
        plainBlock<Width, 1>(A + static_cast<int64_t>(r) * lda, lda, panel, width, K, bias, C + static_cast<int64_t>(r) * ldc, ldc);
}
}  // namespace

void plain(const float* A, int32_t M, int32_t lda, const float* B, int32_t K, int32_t N, int32_t panelBegin,
           int32_t panelEnd, const float* bias, float* C, int32_t ldc) {
    for (int32_t p = panelBegin; p < panelEnd; ++p) {
        // Bias and output are offset by the same first column, so each panel fills only its own
        // columns of C.
        const int32_t first = p * kPanelWidth, width = std::min(kPanelWidth, N - first);
        const float* panel = B + static_cast<int64_t>(first) * K;
        const float* b = bias ? bias + first : nullptr;
        if (width == kPanelWidth)
            plainRows<kPanelWidth>(A, M, lda, panel, width, K, b, C + first, ldc);
        else
            plainRows<0>(A, M, lda, panel, width, K, b, C + first, ldc);
    }
}

}  // namespace kernels

void multiplyOn(KernelPath path, const float* A, int32_t M, int32_t lda, const PackedMatrix& B, int32_t panelBegin,
                int32_t panelEnd, const float* bias, float* C, int32_t ldc) {
    if (M <= 0 || panelBegin >= panelEnd) return;
    kernelOf(path)(A, M, lda, B.data(), B.rows(), B.cols(), panelBegin, panelEnd, bias, C, ldc);
}

int32_t panelGrain(KernelPath path) { return path == KernelPath::Avx512 ? 4 : 1; }

void multiply(const float* A, int32_t M, int32_t lda, const PackedMatrix& B, const float* bias, float* C, int32_t ldc) {
    if (M <= 0 || B.cols() <= 0) return;
    // Counted here, before any split, so a product is tallied once however many threads run it.
    // Each weight costs one multiplication and one addition per row, hence the factor 2.
    tallyWork(2 * static_cast<int64_t>(M) * B.rows() * B.cols(), static_cast<int64_t>(B.rows()) * B.cols() * 4);
    // Read once, so all parts of this product use the same path even if another thread changes it
    // meanwhile.
    const KernelPath path = kernelPath();
    const int32_t panels = B.panels();
    WorkerPool* pool = WorkerPool::current();
    const int64_t work = static_cast<int64_t>(M) * B.rows() * B.cols();
    // For one row, 256 x 128 weights make 32768 multiply-adds and stay on this thread; 256 x 256
    // make 65536 and may be split.
    if (!pool || pool->threads() == 1 || work < kSplitWork) {
        multiplyOn(path, A, M, lda, B, 0, panels, bias, C, ldc);
        return;
    }
    // Columns are split while each thread keeps eight panels; a tall product with fewer panels, or
    // one with fewer panels than threads, splits its rows instead, in blocks of six (the kernels'
    // row block): its panels are few and each long, so the last claim of a column split would
    // leave the other threads waiting, while its weights are few enough for every thread to read.
    const int32_t threads = pool->threads();
    // With 4 threads, 20 panels and 48 rows split by rows, while 20 panels and 16 rows split by
    // columns. Three panels split by rows whatever M is.
    if (panels < threads || (panels < 8 * threads && M >= 12 * threads)) {
        constexpr int32_t kRowBlock = 6;
        pool->runRanges((M + kRowBlock - 1) / kRowBlock, 1, [&](int begin, int end) {
            // The last block may be short: 16 rows make three blocks, and the third covers rows 12
            // to 15.
            const int32_t r0 = begin * kRowBlock, r1 = std::min(M, end * kRowBlock);
            multiplyOn(path, A + static_cast<int64_t>(r0) * lda, r1 - r0, lda, B, 0, panels, bias,
                       C + static_cast<int64_t>(r0) * ldc, ldc);
        });
        return;
    }
    // Every range covers all M rows of its own panels. The lambda refers to local variables, so
    // runRanges must not return before the last range has finished.
    pool->runRanges(panels, panelGrain(path), [&](int begin, int end) {
        multiplyOn(path, A, M, lda, B, begin, end, bias, C, ldc);
    });
}

}  // namespace nn
