// Scalar helpers the shading core's formulas share, below every model family.
#pragma once

#include <xmmintrin.h>

namespace VUtils {

// sqrt(x) as one instruction: std::sqrt keeps a library call for negative x to set errno.
// Negative x gives NaN. (Broadcast rather than _mm_set_ss: that one goes through an integer
// register to clear the upper lanes.)
inline float squareRoot(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set1_ps(x))); }

}  // namespace VUtils
