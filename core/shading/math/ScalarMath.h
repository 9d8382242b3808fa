// Scalar helpers the shading core's formulas share, below every model family.
#pragma once

#include <xmmintrin.h>

namespace VUtils {

// The square root without std::sqrt's error reporting: a negative x gives NaN.
inline float squareRoot(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set1_ps(x))); }

// The larger of a and b, or the one that is not NaN, as std::fmax answers.
inline float largerOf(float a, float b) { return b != b || a > b ? a : b; }

}  // namespace VUtils
