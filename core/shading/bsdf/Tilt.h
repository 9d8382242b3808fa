// Turning a shading normal that faces away from the viewer to just above grazing on the
// viewer's side, so that normal maps and interpolated normals never shade a surface seen
// from behind.
#pragma once

#include <vray/simd.h>

#include "bsdf/ShadingFrame.h"

namespace VUtils {

// tan(0.125 degrees) = tan(0.0021816615649929 rad), taken in double precision.
constexpr float kTiltTangent = 0.00218166504f;

// A direction perpendicular to v, when v and the normal give none.
inline simd::Vector3f anyPerpendicular(const simd::Vector3f& v) {
    simd::Vector3f t, b;
    tangentsFromNormal(v, t, b);
    return t;
}

// n projected onto the plane perpendicular to v, then lifted 0.125 degrees towards v.
inline simd::Vector3f tiltAboveGrazing(const simd::Vector3f& n, const simd::Vector3f& v) {
    simd::Vector3f c = crossLanes(v, n);
    // n exactly opposite v: every grazing direction is as good as any other.
    c = simd::lengthSqr(c) > 1e-30f ? simd::normalize(c) : anyPerpendicular(v);
    const simd::Vector3f w = simd::normalize(crossLanes(c, v));
    const simd::Vector3f t = w + v * kTiltTangent;
    const float lt = simd::length(t);
    return lt > 1e-6f ? t * (simd::length(w) / lt) : w;
}

// n unchanged when it faces v (n . v >= 0); otherwise tilted above grazing.
inline simd::Vector3f tiltTowardsViewer(const simd::Vector3f& n, const simd::Vector3f& v) {
    return simd::dot(n, v) < 0.0f ? tiltAboveGrazing(n, v) : n;
}

}  // namespace VUtils
