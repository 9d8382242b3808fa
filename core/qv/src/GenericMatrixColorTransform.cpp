/*
 * Applies an arbitrary matrix to pixels treated as row vectors: rows are input channels and
 * columns output channels, so a 4x3 matrix maps four channels to three. Inversion needs a square
 * full-rank matrix. Concatenation multiplies by the following transform's matrix, this one applied
 * first.
 */
#include <qv/ColorTransform.h>

#include "ColorTransformSupport.h"

#include <Eigen/LU>

#include <algorithm>
#include <utility>

namespace qv {

GenericMatrixColorTransform::GenericMatrixColorTransform(RowMatrix m) : m_(std::move(m)) {
    if (m_.rows() == 0 || m_.cols() == 0)
        throw std::invalid_argument("A colour transform needs at least one input and one output channel");
}

void GenericMatrixColorTransform::apply(const StridedRange& in, const StridedRange& out) const {
    const auto rows = static_cast<std::uint64_t>(m_.rows());
    const auto cols = static_cast<std::uint64_t>(m_.cols());
    // The input stride must cover the rows and the output stride the columns; with a 4x3 matrix,
    // in stride >= 4 and out stride >= 3.
    detail::requireStrides(in, rows, out, cols);
    const std::uint64_t pixels = detail::pixelCount(in, rows);
    if (pixels == 0) return;
    // One scratch row per call: the product lands here before it is copied out, so in and out may
    // be the same range.
    Eigen::RowVectorXf result(m_.cols());
    for (std::uint64_t p = 0; p < pixels; ++p) {
        const Eigen::Map<const Eigen::RowVectorXf> pixel(in.begin + p * in.stride, m_.rows());
        result.setZero();
        result.noalias() += pixel * m_;
        std::copy(result.data(), result.data() + cols, out.begin + p * out.stride);
    }
}

bool GenericMatrixColorTransform::toMatrix3x3(float out[9]) const {
    // Only a 3x3 matrix has a 3x3 form; its nine values are copied in storage order.
    if (m_.rows() != 3 || m_.cols() != 3) return false;
    std::copy(m_.data(), m_.data() + 9, out);
    return true;
}

std::shared_ptr<ColorTransform> GenericMatrixColorTransform::invertMatrix(std::shared_ptr<const ColorTransform>) const {
    const Eigen::FullPivLU<RowMatrix> lu(m_);
    // A full-pivot LU rank equal to both dimensions admits only square, non-singular matrices;
    // anything else has no inverse and gives null.
    if (lu.rank() != m_.rows() || lu.rank() != m_.cols()) return nullptr;
    return std::make_shared<GenericMatrixColorTransform>(RowMatrix(lu.inverse()));
}

std::shared_ptr<ColorTransform> GenericMatrixColorTransform::concatenateMatrix(
    std::shared_ptr<const ColorTransform> self, const std::shared_ptr<ColorTransform>& next) const {
    if (next == nullptr) return nullptr;
    const auto cols = static_cast<std::size_t>(m_.cols());
    // An identity with matching channels changes nothing, so this same object is shared back.
    if (detail::isIdentity(*next)) return next->inputChannels() == cols ? detail::shareSelf(self) : nullptr;
    const MatrixColorTransform* following = detail::asMatrixTransform(next);
    if (following == nullptr) return nullptr;
    const RowMatrix n = following->matrix();
    if (n.rows() != m_.cols()) return nullptr;
    return std::make_shared<GenericMatrixColorTransform>(m_ * n);
}

} // namespace qv
