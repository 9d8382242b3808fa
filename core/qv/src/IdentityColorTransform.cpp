/*
 * Passes pixels through unchanged for a fixed channel count of at least one. apply copies,
 * inversion returns the same object, and concatenation returns the following transform when its
 * input channels match.
 */
#include <qv/ColorTransform.h>

#include "ColorTransformSupport.h"

#include <cstring>

namespace qv {

IdentityColorTransform::IdentityColorTransform(std::size_t channels) : channels_(channels) {
    if (channels == 0) throw std::invalid_argument("A colour transform needs at least one channel");
}

void IdentityColorTransform::apply(const StridedRange& in, const StridedRange& out) const {
    detail::requireStrides(in, channels_, out, channels_);
    // Same start and same stride means each pixel already sits in its place, so there is nothing
    // to copy.
    if (in.begin == out.begin && in.stride == out.stride) return;
    const std::uint64_t pixels = detail::pixelCount(in, channels_);
    if (pixels == 0) return;
    // memmove throughout: the caller may shift pixels within one buffer.
    if (in.stride == channels_ && out.stride == channels_) {
        // Tightly packed on both sides: one move covers every pixel.
        std::memmove(out.begin, in.begin, pixels * channels_ * sizeof(float));
        return;
    }
    for (std::uint64_t p = 0; p < pixels; ++p)
        std::memmove(out.begin + p * out.stride, in.begin + p * in.stride, channels_ * sizeof(float));
}

bool IdentityColorTransform::toMatrix3x3(float out[9]) const {
    const float identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(out, identity, sizeof(identity));
    // The identity values are written for any channel count, but true is returned only for three
    // channels.
    return channels_ == 3;
}

RowMatrix IdentityColorTransform::matrix() const {
    const auto n = static_cast<Eigen::Index>(channels_);
    return RowMatrix::Identity(n, n);
}

std::shared_ptr<ColorTransform> IdentityColorTransform::invertMatrix(std::shared_ptr<const ColorTransform> self) const {
    return detail::shareSelf(self);
}

std::shared_ptr<ColorTransform> IdentityColorTransform::concatenateMatrix(
    std::shared_ptr<const ColorTransform>, const std::shared_ptr<ColorTransform>& next) const {
    if (next == nullptr || next->inputChannels() != channels_) return nullptr;
    return next;
}

} // namespace qv
