/*
 * Walks a weight blob with one cursor, handing out pointers into it or matrices packed from it.
 * takePacked goes through take, so both share the same checks and advance the same position and
 * array index. Callers must therefore ask in file order.
 */
#include "WeightReader.h"

#include "Tensor.h"

namespace nn {

WeightReader::WeightReader(const float* data, int64_t floats, const std::vector<ArraySpec>* layout)
    : data_(data), floats_(data ? floats : 0), layout_(layout) {}

const float* WeightReader::take(int64_t count) {
    if (layout_) {
        if (index_ >= static_cast<int64_t>(layout_->size()))
            throw WeightError("weights: array " + std::to_string(index_) + " is beyond the layout");
        const ArraySpec& spec = (*layout_)[static_cast<std::size_t>(index_)];
        if (spec.count != count)
            throw WeightError("weights: array " + std::to_string(index_) + " (" + spec.name + ") has " +
                              std::to_string(spec.count) + " floats in the layout, " + std::to_string(count) +
                              " were asked for");
    }
    const int64_t padded = roundUp(count, 32);
    // Comparing with the floats left avoids an overflowing sum. The padding must be present too:
    // 100 floats need 128. Throwing comes before the cursor moves, so a refused take consumes
    // nothing.
    if (count < 0 || padded > floats_ - position_)
        throw WeightError("weights: array " + std::to_string(index_) + " of " + std::to_string(count) +
                          " floats at " + std::to_string(position_) + " runs past the end (" +
                          std::to_string(floats_) + " floats)");
    const float* p = data_ + position_;
    position_ += padded;
    ++index_;
    return p;
}

}  // namespace nn

namespace nn {

WeightReader WeightReader::repacking(float* data, int64_t floats, const std::vector<ArraySpec>* layout) {
    WeightReader reader(data, floats, layout);
    reader.writable_ = data;
    return reader;
}

PackedMatrix WeightReader::takePacked(int32_t K, int32_t N, bool transposed) {
    const float* source = take(static_cast<int64_t>(K) * N);
    // The same offset in the writable view of the blob; null without repacking.
    float* inPlace = writable_ ? writable_ + (source - data_) : nullptr;
    return PackedMatrix::pack(source, K, N, transposed, inPlace);
}

}  // namespace nn
