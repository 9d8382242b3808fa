// Shading frames: three rows T, B, N (world vectors) and their transposes, built from the
// texture derivatives of a surface or from the normal alone, then turned by the material's
// texture rotation. Plain math over the renderer's vector type.
#pragma once

#include <cmath>

#include <xmmintrin.h>

#include <vray/simd.h>

#include "math/ScalarMath.h"

namespace VUtils {

// a x b in the vector lanes: (a * b.yzx - a.yzx * b).yzx.
inline simd::Vector3f crossLanes(const simd::Vector3f& a, const simd::Vector3f& b) {
    const __m128 ayzx = _mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 byzx = _mm_shuffle_ps(b.m, b.m, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a.m, byzx), _mm_mul_ps(ayzx, b.m));
    return simd::Vector3f(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1)));
}

// Rows T, B, N: frameToWorld(frame, l) = l.x T + l.y B + l.z N.
inline simd::Vector3f frameToWorld(const simd::Vector3f frame[3], const simd::Vector3f& l) {
    return frame[0] * l.x + frame[1] * l.y + frame[2] * l.z;
}

// The transpose of rows T, B, N, stored by rows: (T[k], B[k], N[k]).
inline void transposeFrame(const simd::Vector3f frame[3], simd::Vector3f out[3]) {
    __m128 r0 = frame[0].m, r1 = frame[1].m, r2 = frame[2].m, r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0].m = r0;
    out[1].m = r1;
    out[2].m = r2;
}

// (T . d, B . d, N . d) through the transpose.
inline simd::Vector3f applyTranspose(const simd::Vector3f transpose[3], const simd::Vector3f& d) {
    return transpose[0] * d.x + transpose[1] * d.y + transpose[2] * d.z;
}

inline float largestMagnitude(const simd::Vector3f& v) {
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    const float xy = x > y ? x : y;
    return xy > z ? xy : z;
}

// v / |v|, except where the length is too small beside the components to divide by (zero
// vectors included): those stay as they are.
inline simd::Vector3f normalizeUnlessDegenerate(const simd::Vector3f& v) {
    const float len = squareRoot(simd::lengthSqr(v));
    if (!(largestMagnitude(v) < 1e18f * len)) return v;
    return v * (1.0f / len);
}

// Whether the rows of r are exactly those of the identity (the fourth lanes carry nothing).
inline bool isIdentityRotation(const simd::Vector3f r[3]) {
    const int x = _mm_movemask_ps(_mm_cmpeq_ps(r[0].m, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)));
    const int y = _mm_movemask_ps(_mm_cmpeq_ps(r[1].m, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)));
    const int z = _mm_movemask_ps(_mm_cmpeq_ps(r[2].m, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)));
    return (x & y & z & 7) == 7;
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
// least; B = n x T. For a unit normal the squared length divided out is at least 1/2.
// With T = (y, -x, 0) s, n x T = (x z, y z, -(x^2 + y^2)) s; with T = (-z, 0, x) s,
// n x T = (x y, -(x^2 + z^2), y z) s.
inline void tangentsFromNormal(const simd::Vector3f& n, simd::Vector3f& t, simd::Vector3f& b) {
    const float x = n.x, y = n.y, z = n.z;
    const float xy = x * x + y * y;
    const float xz = x * x + z * z;
    if (xz <= xy) {
        const float s = 1.0f / squareRoot(xy);
        t = simd::Vector3f(y * s, -x * s, 0.0f);
        b = simd::Vector3f(x * z * s, y * z * s, -xy * s);
    } else {
        const float s = 1.0f / squareRoot(xz);
        t = simd::Vector3f(-z * s, 0.0f, x * s);
        b = simd::Vector3f(x * y * s, -xz * s, y * z * s);
    }
}

// The frame at n from the normal alone, turned by uvRotation.
inline void frameFromNormal(const simd::Vector3f& n, const simd::Vector3f* uvRotation, simd::Vector3f frame[3]) {
    simd::Vector3f t, b;
    tangentsFromNormal(n, t, b);
    rotateFrame(t, b, n, uvRotation, frame);
}

// Frame at normal n whose tangent follows the gradient of the texture coordinate u on the
// surface. derivs are dP/du, dP/dv, dP/dw as the rows of a matrix J, whose inverse maps a
// change of position to a change of (u, v, w); the gradient of u is the inverse's first column,
// (dP/dv x dP/dw) / det J. A singular J, or a gradient along n, gives the normal's own frame.
inline void frameFromDerivatives(const simd::Vector3f& n, const simd::Vector3f derivs[3],
                                 const simd::Vector3f* uvRotation, simd::Vector3f frame[3]) {
    const simd::Vector3f vw = crossLanes(derivs[1], derivs[2]);
    const float det = simd::dot(derivs[0], vw);
    // Only the gradient's direction matters: B is normalised next.
    const simd::Vector3f gradU = det > 0.0f ? vw : (det < 0.0f ? -vw : simd::Vector3f(0.0f));
    simd::Vector3f b = normalizeUnlessDegenerate(crossLanes(n, gradU));
    simd::Vector3f t = crossLanes(b, n);
    // A unit B perpendicular to a unit n gives a unit T already, and then |T x B|^2 = 1.
    const float t2 = simd::lengthSqr(t);
    if (!(std::fabs(t2 - 1.0f) <= 4e-7f)) {
        t = normalizeUnlessDegenerate(t);
        // T is perpendicular to B, so |T x B|^2 = |T|^2 |B|^2.
        if (!(simd::lengthSqr(t) * simd::lengthSqr(b) >= 1e-6f)) tangentsFromNormal(n, t, b);
    }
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

// The frame of a surface at a shading point: rows T, B, N (world vectors), and their transpose,
// which maps a world direction d to (T . d, B . d, N . d). The two are made together and always
// agree; a frame made without rows is the identity.
struct Frame {
    simd::Vector3f rows[3];
    simd::Vector3f transposed[3];

    Frame()
        : rows{simd::Vector3f(1.0f, 0.0f, 0.0f), simd::Vector3f(0.0f, 1.0f, 0.0f), simd::Vector3f(0.0f, 0.0f, 1.0f)},
          transposed{rows[0], rows[1], rows[2]} {}
    explicit Frame(const simd::Vector3f r[3]) : rows{r[0], r[1], r[2]} { transposeFrame(rows, transposed); }

    const simd::Vector3f& operator[](int k) const { return rows[k]; }
    const simd::Vector3f& normal() const { return rows[2]; }
    simd::Vector3f toLocal(const simd::Vector3f& d) const { return applyTranspose(transposed, d); }
    simd::Vector3f toWorld(const simd::Vector3f& l) const { return frameToWorld(rows, l); }

};

}  // namespace VUtils
