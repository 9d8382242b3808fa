// Renderer's four-float vector and colour: 16-byte aligned, SSE arithmetic.
// The fourth lane carries no meaning for directions and colours; operations keep it
// consistent (it takes part in component-wise arithmetic but not in dot, cross or length).
#pragma once

#include <xmmintrin.h>
#include <pmmintrin.h>
#include <cmath>

namespace VUtils {
namespace simd {

// The union gives three views of the same 16 bytes: m for SSE operations, f for indexed access and
// x/y/z/w for named lanes.
struct alignas(16) Vector3f {
    union {
        __m128 m;
        float f[4];
        struct { float x, y, z, w; };
    };

    Vector3f() : m(_mm_setzero_ps()) {}
    explicit Vector3f(float s) : m(_mm_set1_ps(s)) {}
    // The fourth lane gets a copy of az, so Vector3f(1, 2, 3) holds (1, 2, 3, 3). Lane-wise
    // division of two such vectors therefore gives w the same quotient as z.
    Vector3f(float ax, float ay, float az) : m(_mm_setr_ps(ax, ay, az, az)) {}
    Vector3f(float ax, float ay, float az, float aw) : m(_mm_setr_ps(ax, ay, az, aw)) {}
    explicit Vector3f(__m128 v) : m(v) {}

    // There is no bounds check; indices 0 to 3 are valid, and 3 reaches w.
    float& operator[](int i) { return f[i]; }
    float operator[](int i) const { return f[i]; }

    Vector3f& operator+=(const Vector3f& b) { m = _mm_add_ps(m, b.m); return *this; }
    Vector3f& operator-=(const Vector3f& b) { m = _mm_sub_ps(m, b.m); return *this; }
    Vector3f& operator*=(const Vector3f& b) { m = _mm_mul_ps(m, b.m); return *this; }
    // The scalar is broadcast to all four lanes, so w is scaled as well.
    Vector3f& operator*=(float s) { m = _mm_mul_ps(m, _mm_set1_ps(s)); return *this; }
    // There is no zero check: dividing by 0 gives infinities or NaN in every lane, as IEEE
    // division does.
    Vector3f& operator/=(float s) { m = _mm_div_ps(m, _mm_set1_ps(s)); return *this; }
};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(_mm_add_ps(a.m, b.m)); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(_mm_sub_ps(a.m, b.m)); }
inline Vector3f operator*(const Vector3f& a, const Vector3f& b) { return Vector3f(_mm_mul_ps(a.m, b.m)); }
inline Vector3f operator/(const Vector3f& a, const Vector3f& b) { return Vector3f(_mm_div_ps(a.m, b.m)); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(_mm_mul_ps(a.m, _mm_set1_ps(s))); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(_mm_mul_ps(a.m, _mm_set1_ps(s))); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(_mm_div_ps(a.m, _mm_set1_ps(s))); }
// Computed as 0 - a, so all four lanes flip; a +0 lane stays +0 rather than becoming -0.
inline Vector3f operator-(const Vector3f& a) { return Vector3f(_mm_sub_ps(_mm_setzero_ps(), a.m)); }

// Uses scalar loads of x, y and z only, so w never affects the result.
inline float dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f cross(const Vector3f& a, const Vector3f& b) {
    // Built with the three-argument constructor, so the result's w equals its z.
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float lengthSqr(const Vector3f& a) { return dot(a, a); }
// The length of the x, y, z part only; w is ignored.
inline float length(const Vector3f& a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero instead of becoming NaN.
inline Vector3f normalize(const Vector3f& a) {
    const float len = length(a);
    // The len > 0 test is also false for a NaN length, which then gives the zero vector. All four
    // lanes are scaled: (3, 4, 0, 0) has length 5 and becomes (0.6, 0.8, 0, 0).
    return len > 0.0f ? a * (1.0f / len) : Vector3f();
}

// Has the same layout and union views as Vector3f, with the lanes named r, g, b, a.
struct alignas(16) Color3f {
    union {
        __m128 m;
        float f[4];
        struct { float r, g, b, a; };
    };

    Color3f() : m(_mm_setzero_ps()) {}
    explicit Color3f(float s) : m(_mm_set1_ps(s)) {}
    // As with Vector3f, the fourth lane copies the third, so a equals b.
    Color3f(float ar, float ag, float ab) : m(_mm_setr_ps(ar, ag, ab, ab)) {}
    Color3f(float ar, float ag, float ab, float aa) : m(_mm_setr_ps(ar, ag, ab, aa)) {}
    explicit Color3f(__m128 v) : m(v) {}

    float& operator[](int i) { return f[i]; }
    float operator[](int i) const { return f[i]; }

    Color3f& operator+=(const Color3f& o) { m = _mm_add_ps(m, o.m); return *this; }
    Color3f& operator-=(const Color3f& o) { m = _mm_sub_ps(m, o.m); return *this; }
    Color3f& operator*=(const Color3f& o) { m = _mm_mul_ps(m, o.m); return *this; }
    Color3f& operator*=(float s) { m = _mm_mul_ps(m, _mm_set1_ps(s)); return *this; }
    Color3f& operator/=(float s) { m = _mm_div_ps(m, _mm_set1_ps(s)); return *this; }

    // Considers r, g and b only; when one operand is NaN, fmax returns the other.
    float maxComponent() const { return std::fmax(r, std::fmax(g, b)); }
    // The mean of the three channels, computed by multiplying with a precomputed third; for (0.3,
    // 0.6, 0.9) it gives 0.6.
    float intensity() const { return (r + g + b) * (1.0f / 3.0f); }
};

inline Color3f operator+(const Color3f& a, const Color3f& b) { return Color3f(_mm_add_ps(a.m, b.m)); }
inline Color3f operator-(const Color3f& a, const Color3f& b) { return Color3f(_mm_sub_ps(a.m, b.m)); }
inline Color3f operator*(const Color3f& a, const Color3f& b) { return Color3f(_mm_mul_ps(a.m, b.m)); }
// Divides lane by lane, the fourth lane included; a zero divisor lane gives infinity or NaN.
inline Color3f operator/(const Color3f& a, const Color3f& b) { return Color3f(_mm_div_ps(a.m, b.m)); }
inline Color3f operator*(const Color3f& a, float s) { return Color3f(_mm_mul_ps(a.m, _mm_set1_ps(s))); }
inline Color3f operator*(float s, const Color3f& a) { return Color3f(_mm_mul_ps(a.m, _mm_set1_ps(s))); }
inline Color3f operator/(const Color3f& a, float s) { return Color3f(_mm_div_ps(a.m, _mm_set1_ps(s))); }

} // namespace simd
} // namespace VUtils
