#pragma once
// Hands out consecutive arrays of one weight blob, each padded to a multiple of 32 floats.
// Every take is bounds-checked; with a layout attached, every take must also match the next
// array of the layout in size, so a constructor that reads arrays out of order fails loudly.
// Product weights are taken packed for the kernels: over a repacking reader the packed layout
// replaces the file layout in the blob itself (no second copy); otherwise each is a packed copy.

#include "Kernels.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace nn {

struct ArraySpec {
    std::string name;
    int64_t count;
};

class WeightError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WeightReader {
public:
    WeightReader(const float* data, int64_t floats, const std::vector<ArraySpec>* layout = nullptr);
    // A reader that repacks product weights in place: the blob then serves only the layers built from it.
    static WeightReader repacking(float* data, int64_t floats, const std::vector<ArraySpec>* layout = nullptr);

    // The next array of `count` floats; moves past it and its padding. Throws WeightError when
    // the blob is too short or the layout expects another size; never points past the blob.
    const float* take(int64_t count);
    // The next array, K*N floats holding B [K x N] as K x N rows, or as N x K rows when transposed,
    // packed for multiply().
    PackedMatrix takePacked(int32_t K, int32_t N, bool transposed);

    int64_t position() const { return position_; }  // floats consumed, padding included
    int64_t available() const { return floats_; }
    int64_t arraysTaken() const { return index_; }

private:
    const float* data_;
    float* writable_ = nullptr;
    int64_t floats_;
    int64_t position_ = 0;
    int64_t index_ = 0;
    const std::vector<ArraySpec>* layout_;
};

}  // namespace nn
