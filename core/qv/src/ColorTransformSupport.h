#pragma once

#include <qv/ColorTransform.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace qv::detail {

// Both strides are checked before anything is written.
inline void requireStrides(const StridedRange& in, std::uint64_t inChannels, const StridedRange& out,
                           std::uint64_t outChannels) {
    if (in.stride < inChannels || out.stride < outChannels)
        throw std::runtime_error("Stride of given range is too small");
}

// Whole pixels in the input range; a last pixel cut short by end is left out rather than read past end.
inline std::uint64_t pixelCount(const StridedRange& in, std::uint64_t channels) {
    if (in.begin == nullptr || in.end <= in.begin) return 0;
    const auto span = static_cast<std::uint64_t>(in.end - in.begin);
    if (span < channels) return 0;
    return (span - channels) / in.stride + 1;
}

inline bool isIdentity(const ColorTransform& t) {
    return dynamic_cast<const IdentityColorTransform*>(&t) != nullptr;
}

inline const MatrixColorTransform* asMatrixTransform(const std::shared_ptr<ColorTransform>& t) {
    return dynamic_cast<const MatrixColorTransform*>(t.get());
}

// Transforms never change after construction, so handing out a non-const owner is safe.
inline std::shared_ptr<ColorTransform> shareSelf(const std::shared_ptr<const ColorTransform>& self) {
    return std::const_pointer_cast<ColorTransform>(self);
}

} // namespace qv::detail
