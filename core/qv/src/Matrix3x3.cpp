/*
 * Small row-major 3x3 helpers: inversion through the adjugate and determinant, and the plain
 * product.
 */
#include <qv/Matrix3x3.h>

#include <cmath>

namespace qv {

bool tryInvert3x3(const float m[9], std::array<float, 9>& inverse) {
    // These are the cofactors already transposed, so scaling them by 1/det gives the inverse
    // directly.
    const std::array<float, 9> cofactors = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    // Determinant by expansion along the first row.
    const float det = cofactors[0] * m[0] + cofactors[3] * m[1] + cofactors[6] * m[2];
    // The negated test also rejects a NaN determinant.
    if (!(std::fabs(det) > kSingularDeterminant)) return false;
    const float invDet = 1.0f / det;
    for (int i = 0; i < 9; ++i) inverse[i] = cofactors[i] * invDet;
    return true;
}

std::array<float, 9> invert3x3(const float m[9]) {
    std::array<float, 9> inverse{};
    // On failure the result stays zero-initialized, so a singular matrix yields all zeros.
    tryInvert3x3(m, inverse);
    return inverse;
}

std::array<float, 9> multiply3x3(const float a[9], const float b[9]) {
    std::array<float, 9> product{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            product[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    return product;
}

} // namespace qv
