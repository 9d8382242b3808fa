// Scalar helpers the shading core's formulas share, below every model family.
#pragma once

#include <xmmintrin.h>

namespace VUtils {

// sqrt(x) as one instruction: std::sqrt keeps a library call for negative x to set errno.
// Negative x gives NaN. (Broadcast rather than _mm_set_ss: that one goes through an integer
// register to clear the upper lanes.)
inline float squareRoot(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set1_ps(x))); }

// The larger of a and b, or the one that is not NaN, as std::fmax answers, without the library
// call the compiler keeps for it.
inline float largerOf(float a, float b) { return b != b || a > b ? a : b; }

}  // namespace VUtils
