/*
 * Applies a fixed 3x3 matrix to three-channel pixels as row vectors, output channel i being a·m[i]
 * + b·m[3+i] + c·m[6+i]. Inversion uses the 3x3 adjugate routine. Concatenation folds the
 * following transform into one matrix, with this one applied first.
 */
#include <qv/ColorTransform.h>
#include <qv/Matrix3x3.h>

#include "ColorTransformSupport.h"

#include <algorithm>

namespace qv {

TrichromaticColorTransform::TrichromaticColorTransform(const float m[9]) {
    std::copy(m, m + 9, m_.begin());
}

void TrichromaticColorTransform::apply(const StridedRange& in, const StridedRange& out) const {
    detail::requireStrides(in, 3, out, 3);
    // Only the input range sets the pixel count; an empty or short range gives zero pixels and
    // writes nothing.
    const std::uint64_t pixels = detail::pixelCount(in, 3);
    for (std::uint64_t p = 0; p < pixels; ++p) {
        const float* source = in.begin + p * in.stride;
        float* target = out.begin + p * out.stride;
        // Read the whole pixel first so that in and out may be the same range.
        const float a = source[0], b = source[1], c = source[2];
        for (int i = 0; i < 3; ++i) target[i] = ((a * m_[i] + 0.0f) + b * m_[3 + i]) + c * m_[6 + i];
    }
}

bool TrichromaticColorTransform::toMatrix3x3(float out[9]) const {
    std::copy(m_.begin(), m_.end(), out);
    return true;
}

RowMatrix TrichromaticColorTransform::matrix() const {
    return Eigen::Map<const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>>(m_.data());
}

std::shared_ptr<ColorTransform> TrichromaticColorTransform::invertMatrix(std::shared_ptr<const ColorTransform>) const {
    std::array<float, 9> inverse{};
    // A determinant within kSingularDeterminant of zero gives null rather than a transform.
    if (!tryInvert3x3(m_.data(), inverse)) return nullptr;
    return std::make_shared<TrichromaticColorTransform>(inverse.data());
}

std::shared_ptr<ColorTransform> TrichromaticColorTransform::concatenateMatrix(
    std::shared_ptr<const ColorTransform> self, const std::shared_ptr<ColorTransform>& next) const {
    if (next == nullptr) return nullptr;
    if (detail::isIdentity(*next)) return next->inputChannels() == 3 ? detail::shareSelf(self) : nullptr;
    float t[9];
    // Any next with a 3x3 form folds into a new 3x3 transform; otherwise a matrix with three input
    // rows gives a general transform with as many outputs as its columns.
    if (next->toMatrix3x3(t)) {
        const std::array<float, 9> product = multiply3x3(m_.data(), t);
        return std::make_shared<TrichromaticColorTransform>(product.data());
    }
    const MatrixColorTransform* following = detail::asMatrixTransform(next);
    if (following == nullptr) return nullptr;
    const RowMatrix n = following->matrix();
    if (n.rows() != 3) return nullptr;
    return std::make_shared<GenericMatrixColorTransform>(matrix() * n);
}

} // namespace qv
