/*
 * Allocates aligned blocks and implements a tensor whose shape moves within one fixed block.
 * Operations that write compare the new float count with capacity before touching data, then
 * update dims and size together. A tensor owns its block alone: moving hands it over and leaves
 * the source with null data and zero capacity.
 */
#include "Tensor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace nn {

void* alignedAlloc(std::size_t alignment, std::size_t bytes) {
    auto* start = static_cast<unsigned char*>(std::malloc(bytes + alignment + 7));
    if (!start) return nullptr;
    // Rounding start + alignment + 7 down leaves at least 8 bytes before the result, room for the
    // pointer alignedFree needs. With alignment 64 and start 4112, 4183 rounds down to 4160, and
    // the original pointer sits at 4152.
    auto addr = reinterpret_cast<std::uintptr_t>(start) + alignment + 7;
    addr &= ~(static_cast<std::uintptr_t>(alignment) - 1);
    auto* p = reinterpret_cast<void**>(addr);
    p[-1] = start;
    return p;
}

void alignedFree(void* p) {
    if (p) std::free(static_cast<void**>(p)[-1]);
}

// Tensors start on a cache line: columns split over threads at panel boundaries (16 floats) then
// never share a line between two threads.
static float* allocFloats(int32_t n) {
    // A count of 0 still gets one float, so null means that memory ran out.
    auto* p = static_cast<float*>(alignedAlloc(64, sizeof(float) * static_cast<std::size_t>(n > 0 ? n : 1)));
    if (p) std::memset(p, 0, sizeof(float) * static_cast<std::size_t>(n > 0 ? n : 1));
    return p;
}

Tensor::Tensor(int32_t d0, int32_t d1, int32_t d2, int32_t d3)
    : capacity(d0 * d1 * d2 * d3), data(allocFloats(d0 * d1 * d2 * d3)), dims{d0, d1, d2, d3},
      size(d0 * d1 * d2 * d3) {
    // dims keep the requested shape, but with size 0 rows() returns 0.
    if (!data) capacity = size = 0;
}

Tensor Tensor::withCapacity(int32_t cap, int32_t cols) {
    Tensor t;
    t.data = allocFloats(cap);
    t.capacity = t.data ? cap : 0;
    t.dims[0] = t.dims[1] = 1;
    t.dims[2] = 0;
    t.dims[3] = cols;
    t.size = 0;
    return t;
}

Tensor::~Tensor() { destroy(); }

Tensor::Tensor(Tensor&& o) noexcept { *this = std::move(o); }

Tensor& Tensor::operator=(Tensor&& o) noexcept {
    if (this != &o) {
        destroy();
        capacity = o.capacity;
        data = o.data;
        std::memcpy(dims, o.dims, sizeof dims);
        size = o.size;
        o.capacity = 0;
        o.data = nullptr;
        o.size = 0;
    }
    return *this;
}

void Tensor::destroy() {
    alignedFree(data);
    data = nullptr;
    capacity = 0;
    size = 0;
}

bool Tensor::resize(int32_t d0, int32_t d1, int32_t d2, int32_t d3) {
    // Computed in 64 bits so that a large shape is refused instead of wrapping. Floats are neither
    // moved nor cleared: growing exposes whatever the block already held.
    const int64_t n = static_cast<int64_t>(d0) * d1 * d2 * d3;
    if (n > capacity || n < 0) {
        std::printf("resize overflow [%d,%d]\n", capacity, static_cast<int>(n));
        return false;
    }
    dims[0] = d0;
    dims[1] = d1;
    dims[2] = d2;
    dims[3] = d3;
    size = static_cast<int32_t>(n);
    return true;
}

bool Tensor::copyFrom(const Tensor& src) {
    if (&src == this) return true;
    if (src.size > capacity) {
        std::printf("reload overflow [%d,%d]\n", capacity, size);
        std::printf("resize overflow [%d,%d]\n", capacity, src.size);
        return false;
    }
    if (src.size > 0) std::memcpy(data, src.data, sizeof(float) * static_cast<std::size_t>(src.size));
    return resize(src.dims[0], src.dims[1], src.dims[2], src.dims[3]);
}

bool Tensor::concat(const Tensor& src, int axis) {
    if (axis < 0 || axis > 3) return false;
    if (static_cast<int64_t>(size) + src.size > capacity) {
        std::printf("concat overflow [%d,%d,%d]\n", capacity, size, src.size);
        return false;
    }
    // Appending at the end joins along an axis only if the dimensions before it are 1 and the
    // others match, which the caller must ensure: [1,1,2,4] plus [1,1,3,4] on axis 2 gives
    // [1,1,5,4].
    std::memcpy(data + size, src.data, sizeof(float) * static_cast<std::size_t>(src.size));
    dims[axis] += src.dims[axis];
    size += src.size;
    return true;
}

bool Tensor::repeatRows(const Tensor& src, int32_t factor) {
    const int32_t rows = src.dims[2], cols = src.dims[3];
    const int64_t n = static_cast<int64_t>(src.dims[0]) * src.dims[1] * rows * factor * cols;
    // src cannot be this tensor, because the copies of one row would overwrite rows not yet read.
    if (n > capacity || &src == this) {
        std::printf("upsample overflow [%d,%d]\n", capacity, static_cast<int>(n));
        std::printf("resize overflow [%d,%d]\n", capacity, static_cast<int>(n));
        return false;
    }
    float* dst = data;
    for (int32_t r = 0; r < rows * src.dims[0] * src.dims[1]; ++r) {
        for (int32_t f = 0; f < factor; ++f) {
            std::memcpy(dst, src.data + static_cast<int64_t>(r) * cols, sizeof(float) * static_cast<std::size_t>(cols));
            dst += cols;
        }
    }
    return resize(src.dims[0], src.dims[1], rows * factor, cols);
}

void Tensor::zero() {
    // Clears the whole capacity, not just size, so a later resize upward finds zeros.
    if (data && capacity > 0) std::memset(data, 0, sizeof(float) * static_cast<std::size_t>(capacity));
}

}  // namespace nn
