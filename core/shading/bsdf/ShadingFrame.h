// Shading frames: three rows T, B, N (world vectors) and their transposes, built from the
// texture derivatives of a surface or from the normal alone, then turned by the material's
// texture rotation. Plain math over the renderer's vector type.
#pragma once

#include <cmath>

#include <vray/simd.h>

namespace VUtils {

// Rows T, B, N: frameToWorld(frame, l) = l.x T + l.y B + l.z N.
inline simd::Vector3f frameToWorld(const simd::Vector3f frame[3], const simd::Vector3f& l) {
    return frame[0] * l.x + frame[1] * l.y + frame[2] * l.z;
}

// The transpose of rows T, B, N, stored by rows: (T[k], B[k], N[k]).
inline void transposeFrame(const simd::Vector3f frame[3], simd::Vector3f out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = simd::Vector3f(frame[0][k], frame[1][k], frame[2][k]);
}

// (T . d, B . d, N . d) through the transpose.
inline simd::Vector3f applyTranspose(const simd::Vector3f transpose[3], const simd::Vector3f& d) {
    return transpose[0] * d.x + transpose[1] * d.y + transpose[2] * d.z;
}

inline void identityFrame(simd::Vector3f frame[3]) {
    frame[0] = simd::Vector3f(1.0f, 0.0f, 0.0f);
    frame[1] = simd::Vector3f(0.0f, 1.0f, 0.0f);
    frame[2] = simd::Vector3f(0.0f, 0.0f, 1.0f);
}

inline void copyFrame(const simd::Vector3f from[3], simd::Vector3f to[3]) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

inline float largestMagnitude(const simd::Vector3f& v) {
    return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
}

// v / |v|, except where the length is too small beside the components to divide by (zero
// vectors included): those stay as they are.
inline simd::Vector3f normalizeUnlessDegenerate(const simd::Vector3f& v) {
    const float len = simd::length(v);
    if (!(largestMagnitude(v) < 1e18f * len)) return v;
    return v * (1.0f / len);
}

// Output row k = R[k].x T + R[k].y B + R[k].z N; a null rotation is the identity.
inline void rotateFrame(const simd::Vector3f& t, const simd::Vector3f& b, const simd::Vector3f& n,
                        const simd::Vector3f* uvRotation, simd::Vector3f frame[3]) {
    if (!uvRotation) {
        frame[0] = t;
        frame[1] = b;
        frame[2] = n;
        return;
    }
    for (int k = 0; k < 3; ++k) frame[k] = t * uvRotation[k].x + b * uvRotation[k].y + n * uvRotation[k].z;
}

// A tangent from the normal alone, in the plane spanned with the axis the normal leans from
// least; B = n x T.
inline void tangentsFromNormal(const simd::Vector3f& n, simd::Vector3f& t, simd::Vector3f& b) {
    const float xy = n.x * n.x + n.y * n.y;
    const float xz = n.x * n.x + n.z * n.z;
    if (xz <= xy) {
        t = simd::Vector3f(n.y, -n.x, 0.0f) * (1.0f / std::sqrt(xy));
    } else {
        t = simd::Vector3f(-n.z, 0.0f, n.x) * (1.0f / std::sqrt(xz));
    }
    b = simd::cross(n, t);
}

// Frame at normal n whose tangent follows the gradient of the texture coordinate u on the
// surface. derivs are dP/du, dP/dv, dP/dw as the rows of a matrix J, whose inverse maps a
// change of position to a change of (u, v, w); the gradient of u is the inverse's first column,
// (dP/dv x dP/dw) / det J. A singular J, or a gradient along n, gives the normal's own frame.
inline void frameFromDerivatives(const simd::Vector3f& n, const simd::Vector3f derivs[3],
                                 const simd::Vector3f* uvRotation, simd::Vector3f frame[3]) {
    const simd::Vector3f vw = simd::cross(derivs[1], derivs[2]);
    const float det = simd::dot(derivs[0], vw);
    const simd::Vector3f gradU = det == 0.0f ? simd::Vector3f(0.0f) : vw * (1.0f / det);
    simd::Vector3f b = normalizeUnlessDegenerate(simd::cross(n, gradU));
    simd::Vector3f t = normalizeUnlessDegenerate(simd::cross(b, n));
    if (!(simd::lengthSqr(simd::cross(t, b)) >= 1e-6f)) tangentsFromNormal(n, t, b);
    rotateFrame(t, b, n, uvRotation, frame);
}

// The 3ds Max variant: the tangent from dP/dU alone, orthogonalised against n in double
// precision. A derivative that cannot be normalised stands in as (1, 3, 5.5).
inline void frameFromUDerivative(const simd::Vector3f& n, const simd::Vector3f& dPdU,
                                 const simd::Vector3f* uvRotation, simd::Vector3f frame[3]) {
    const double nx = n.x, ny = n.y, nz = n.z;
    const double len = std::sqrt(double(dPdU.x) * dPdU.x + double(dPdU.y) * dPdU.y + double(dPdU.z) * dPdU.z);
    double bx = dPdU.x / len, by = dPdU.y / len, bz = dPdU.z / len;
    if (!std::isfinite(bx)) {
        bx = 1.0;
        by = 3.0;
        bz = 5.5;
    }
    // B' = n x b, T = B' x n.
    double cx = ny * bz - nz * by, cy = nz * bx - nx * bz, cz = nx * by - ny * bx;
    const double cl = std::sqrt(cx * cx + cy * cy + cz * cz);
    simd::Vector3f t, b;
    if (!(cl > 0.0)) {
        tangentsFromNormal(n, t, b);
    } else {
        cx /= cl;
        cy /= cl;
        cz /= cl;
        double tx = cy * nz - cz * ny, ty = cz * nx - cx * nz, tz = cx * ny - cy * nx;
        const double tl = std::sqrt(tx * tx + ty * ty + tz * tz);
        t = simd::Vector3f(float(tx / tl), float(ty / tl), float(tz / tl));
        b = simd::Vector3f(float(cx), float(cy), float(cz));
    }
    rotateFrame(t, b, n, uvRotation, frame);
}

}  // namespace VUtils
