/*
 * Builds colour transforms from matrices, choosing an identity for a 3x3 identity and a fixed 3x3
 * transform otherwise. For a general matrix followed by another transform, it builds one matrix
 * holding their product.
 */
#include <qv/ColorTransform.h>

#include "ColorTransformSupport.h"

namespace qv {

std::shared_ptr<ColorTransform> makeMatrixColorTransform(const float m[9]) {
    // Eigen's isIdentity at its default single-precision tolerance.
    if (Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(m).isIdentity())
        return std::make_shared<IdentityColorTransform>(3);
    return std::make_shared<TrichromaticColorTransform>(m);
}

std::shared_ptr<ColorTransform> makeGenericColorTransform(const RowMatrix& d, const std::shared_ptr<ColorTransform>& next) {
    if (d.rows() == 0 || d.cols() == 0) return nullptr;
    if (next == nullptr) return std::make_shared<GenericMatrixColorTransform>(d);
    // The product d times next's matrix applies d first, so next must take as many channels as d
    // puts out; a mismatch or a non-matrix next gives null.
    if (next->inputChannels() != static_cast<std::size_t>(d.cols())) return nullptr;
    if (detail::isIdentity(*next)) return std::make_shared<GenericMatrixColorTransform>(d);
    const MatrixColorTransform* following = detail::asMatrixTransform(next);
    if (following == nullptr) return nullptr;
    return std::make_shared<GenericMatrixColorTransform>(d * following->matrix());
}

} // namespace qv
