#pragma once

#include <array>

namespace qv {

// 3 x 3 matrices are nine floats read row by row. Colours are rows: (a, b, c) · N.

// Determinants at or below this magnitude (2^-23) count as singular.
inline constexpr float kSingularDeterminant = 1.1920929e-7f;

// Cofactor inverse; nine zeros when the matrix is singular.
std::array<float, 9> invert3x3(const float m[9]);

// Cofactor inverse into `inverse`; false, with `inverse` untouched, when the matrix is singular.
bool tryInvert3x3(const float m[9], std::array<float, 9>& inverse);

// a · b, element (i, j) = sum over k of a[3i + k] · b[3k + j].
std::array<float, 9> multiply3x3(const float a[9], const float b[9]);

} // namespace qv
