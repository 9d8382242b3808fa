// Texture placement: host UVW coordinates to surface millimetres. Rows and columns are the
// renderer's four-float vectors.
#pragma once

#include <vray/simd.h>

// Rotation by `degrees` about the UV origin, as three rows (c, −s, 0, 0), (s, c, 0, 0),
// (0, 0, 1, 1).
void makeUvRotation(float degrees, VUtils::simd::Vector3f rows[3]);

// Columns X, Y, Z and translation T of the map UVW ↦ u·X + v·Y + w·Z + T: rotation
// counter-clockwise by `rotationDeg`, shift by `offset` UV units, scale by `unitSizeMm`
// millimetres per UV unit, and a mirrored v axis when `flipV`.
void makeUvTransform(float unitSizeMm, bool flipV, float rotationDeg, const VUtils::simd::Vector3f& offset,
                     VUtils::simd::Vector3f transform[4]);

inline VUtils::simd::Vector3f applyUvTransform(const VUtils::simd::Vector3f transform[4],
                                               const VUtils::simd::Vector3f& uvw) {
    return transform[0] * uvw.x + transform[1] * uvw.y + transform[2] * uvw.z + transform[3];
}
