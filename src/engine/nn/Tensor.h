#pragma once
// Fixed-capacity float tensor, 32-byte aligned allocation and the model-file rounding rule.

#include <cstddef>
#include <cstdint>

namespace nn {

// Returns a block of `bytes` aligned to `alignment` (a power of two), or null when memory is exhausted.
void* alignedAlloc(std::size_t alignment, std::size_t bytes);
void alignedFree(void* p);

// n rounded up to the next multiple of m (n itself when it already is one).
constexpr int64_t roundUp(int64_t n, int64_t m) { return (n + m - 1) / m * m; }

// Shape [d0, d1, d2, d3]; layers treat dims[2] as rows and dims[3] as columns. The capacity is
// fixed at creation and never grows: an operation that would exceed it prints a message, leaves
// the tensor as it was and returns false.
struct Tensor {
    int32_t capacity = 0;
    float* data = nullptr;
    int32_t dims[4] = {0, 0, 0, 0};
    int32_t size = 0;

    Tensor() = default;
    // capacity = size = product of the shape; contents zeroed.
    Tensor(int32_t d0, int32_t d1, int32_t d2, int32_t d3);
    // A capacity with the empty shape [1, 1, 0, cols]; contents zeroed.
    static Tensor withCapacity(int32_t capacity, int32_t cols = 1);
    ~Tensor();
    Tensor(Tensor&& other) noexcept;
    Tensor& operator=(Tensor&& other) noexcept;
    Tensor(const Tensor&) = delete;
    Tensor& operator=(const Tensor&) = delete;

    int32_t rows() const { return dims[3] ? size / dims[3] : 0; }
    int32_t cols() const { return dims[3]; }
    float* row(int32_t r) { return data + static_cast<int64_t>(r) * dims[3]; }
    const float* row(int32_t r) const { return data + static_cast<int64_t>(r) * dims[3]; }

    bool resize(int32_t d0, int32_t d1, int32_t d2, int32_t d3);
    // Shorthand for resize(1, 1, rows, cols).
    bool reshape(int32_t rows, int32_t cols) { return resize(1, 1, rows, cols); }
    bool copyFrom(const Tensor& src);
    // Appends src's floats; dims[axis] grows by src.dims[axis].
    bool concat(const Tensor& src, int axis);
    // Each of src's rows written `factor` times in a row: [.., src.rows * factor, src.cols].
    bool repeatRows(const Tensor& src, int32_t factor);
    void zero();
    void destroy();
};

}  // namespace nn
