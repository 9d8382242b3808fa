/*
 * Builds the 3x3 matrices between linear RGB and CIE XYZ from three primaries (red x, y, green x,
 * y, blue x, y) and a white point. Each primary is lifted to XYZ at luminance 1 and scaled so the
 * three sum to the white. The scaled primaries become the rows, so a row vector [R G B] times the
 * matrix gives XYZ. The XYZ-to-RGB matrix is its inverse, and the ColorSpace overloads pass a
 * space's own primaries and white.
 */
#include <qv/ColorSpace.h>

#include <cmath>
#include <stdexcept>

namespace qv {
namespace {

constexpr float kChromaticityTolerance = 5e-5f;
constexpr float kOneThird = 1.0f / 3.0f;

bool isEqualEnergy(const float white[2]) {
    return std::fabs(white[0] - kOneThird) < kChromaticityTolerance &&
           std::fabs(white[1] - kOneThird) < kChromaticityTolerance;
}

// The XYZ "primaries" (1, 0), (0, 1), (0, 0): with an equal-energy white the matrix is the identity.
bool isXyzPrimaries(const float primaries[6]) {
    constexpr float kXyz[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(primaries[i] - kXyz[i]) < kChromaticityTolerance)) return false;
    return true;
}

// XYZ of chromaticity (x, y) at luminance Y = 1.
std::array<float, 3> xyzAtUnitLuminance(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y) || y == 0.0f)
        throw std::invalid_argument("A chromaticity with y = 0 or not finite has no XYZ at luminance 1");
    return {x / y, 1.0f, (1.0f - x - y) / y};
}

} // namespace

std::array<float, 9> rgbToXyzMatrix(const float primaries[6], const float white[2]) {
    const bool equalEnergy = isEqualEnergy(white);
    // The XYZ primaries put blue at y = 0, which xyzAtUnitLuminance rejects, so this pair must be
    // answered here; XYZ primaries with any other white throw below.
    if (equalEnergy && isXyzPrimaries(primaries)) return {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    const std::array<float, 3> r = xyzAtUnitLuminance(primaries[0], primaries[1]);
    const std::array<float, 3> g = xyzAtUnitLuminance(primaries[2], primaries[3]);
    const std::array<float, 3> b = xyzAtUnitLuminance(primaries[4], primaries[5]);
    // An equal-energy white is set to exactly 1, 1, 1 rather than computed from 1/3 over 1/3. For
    // D65 (0.3127, 0.329) the computed white is about (0.9505, 1, 1.0891).
    const std::array<float, 3> w =
        equalEnergy ? std::array<float, 3>{1.0f, 1.0f, 1.0f} : xyzAtUnitLuminance(white[0], white[1]);

    // Scales S with Sr·Pr + Sg·Pg + Sb·Pb = W: the primaries as columns, inverted, times W.
    const float columns[9] = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
    // A singular set of primaries gives an all-zero inverse, hence all-zero scales and an all-zero
    // result.
    const std::array<float, 9> inverse = invert3x3(columns);
    float scale[3];
    for (int i = 0; i < 3; ++i)
        scale[i] = inverse[3 * i] * w[0] + inverse[3 * i + 1] * w[1] + inverse[3 * i + 2] * w[2];

    return {scale[0] * r[0], scale[0] * r[1], scale[0] * r[2],
            scale[1] * g[0], scale[1] * g[1], scale[1] * g[2],
            scale[2] * b[0], scale[2] * b[1], scale[2] * b[2]};
}

std::array<float, 9> rgbToXyzMatrix(const ColorSpace& space) {
    const Primaries primaries = space.primaries();
    return rgbToXyzMatrix(primaries.data(), space.white);
}

std::array<float, 9> xyzToRgbMatrix(const float primaries[6], const float white[2]) {
    const std::array<float, 9> toXyz = rgbToXyzMatrix(primaries, white);
    return invert3x3(toXyz.data());
}

std::array<float, 9> xyzToRgbMatrix(const ColorSpace& space) {
    const Primaries primaries = space.primaries();
    return xyzToRgbMatrix(primaries.data(), space.white);
}

} // namespace qv
