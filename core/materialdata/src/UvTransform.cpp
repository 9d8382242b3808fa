/*
 * Builds a three-row UV rotation from degrees, and a four-row UV transform: the first three rows
 * are the counter-rotation scaled by the unit size, with V negated when flipped, and the last row
 * is the offset scaled the same way.
 */
#include "materialdata/UvTransform.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

using VUtils::simd::Vector3f;

} // namespace

void makeUvRotation(float degrees, Vector3f rows[3]) {
    const float angle = (degrees / 180.0f) * kPi;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    rows[0] = Vector3f(c, -s, 0.0f, 0.0f);
    rows[1] = Vector3f(s, c, 0.0f, 0.0f);
    rows[2] = Vector3f(0.0f, 0.0f, 1.0f, 1.0f);
}

void makeUvTransform(float unitSizeMm, bool flipV, float rotationDeg, const Vector3f& offset, Vector3f transform[4]) {
    Vector3f counterRotation[3];
    makeUvRotation(-rotationDeg, counterRotation);
    const float u = unitSizeMm;
    const float f = flipV ? -1.0f : 1.0f;
    // Example: unit 10, flipV, rotation 0 gives rows (10, 0, 0, 0), (0, -10, 0, 0), (0, 0, 10,
    // 10).
    const auto scale = [&](const Vector3f& p) { return Vector3f(u * p.x, u * f * p.y, u * p.z, u * p.z); };
    transform[0] = scale(counterRotation[0]);
    transform[1] = scale(counterRotation[1]);
    transform[2] = scale(counterRotation[2]);
    transform[3] = scale(offset);
}
