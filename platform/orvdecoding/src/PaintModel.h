// Car-paint reflectance beneath a smooth clear coat: a GGX flake lobe and a
// Lambert base, both seen through the coat's Fresnel transmission on the way
// in and out. The coat's own reflection is not part of it: the renderer
// reflects off the coat itself, and counting it here as well would reflect
// that light twice. Pure math on local-frame unit vectors (z = normal); wi
// towards the light, wo towards the viewer. Values include the light cosine.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace orv {
namespace paint {

struct Vec3 {
    float x, y, z;
};

constexpr float kPi = 3.14159265358979323846f;
constexpr float kInvPi = 1.0f / kPi;
// Below this a direction counts as lying in the tangent plane.
constexpr float kMinCos = 1e-6f;

// sqrt(x) as one instruction: std::sqrt keeps a library call for negative x to set errno
// (negative x gives NaN either way).
inline float squareRoot(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set1_ps(x))); }
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// v within [lo, hi]; a non-finite v becomes lo.
inline float clampFinite(float v, float lo, float hi) { return std::isfinite(v) ? std::min(std::max(v, lo), hi) : lo; }

struct PaintParams {
    // Effective colours: weights already applied, max(flake) + max(base) <= 1.
    float baseColor[3] = {0, 0, 0};
    float flakeColor[3] = {0, 0, 0};
    float flakeAlpha = 0.3f;
    bool hasCoat = false;  // flakes and base lie beneath a coat of index coatIor
    float coatIor = 1.5f;
};

// Clamps every parameter into its physical range (non-finite values become
// the range's lower end) and scales the colours so that max(flake) +
// max(base) <= 1, which keeps the albedo at most 1.
PaintParams sanitize(PaintParams p);

// Lower bound of GGX roughness: below it the lobe is a spike that float
// precision cannot integrate.
constexpr float kMinAlpha = 2e-3f;

float fresnelF0FromIor(float ior);

// BRDF times cos(theta_i), per lobe, RGB.
struct PaintValue {
    float flake[3] = {0, 0, 0};
    float base[3] = {0, 0, 0};
};
// Probabilities of picking each lobe when sampling; they sum to 1 (the base
// lobe takes everything when both are black).
struct LobeChoice {
    float flake, base;
};
LobeChoice lobeChoice(const PaintParams& p);

// What every evaluation of one set of parameters shares; a uniform paint finds it once.
struct PaintTerms {
    float coatF0 = 0.0f;  // normal-incidence reflectance of the coat, 0 without one
    float alpha2 = 0.0f;  // flake roughness squared
    LobeChoice choice{0.0f, 1.0f};
};
PaintTerms paintTerms(const PaintParams& p);
// The paint's value for light direction wi and view direction wo.
PaintValue evalPaint(const PaintParams& p, const PaintTerms& t, const Vec3& wi, const Vec3& wo);
// Density per unit solid angle with which samplePaint produces wi.
float pdfPaint(const PaintTerms& t, const Vec3& wi, const Vec3& wo);
// Samples wi for wo from u in [0, 1)^2; returns its density (0 when wo is at or below the
// horizon, wi then (0, 0, 1)).
float samplePaint(const PaintParams& p, const PaintTerms& t, float u0, float u1, const Vec3& wo, Vec3& wi);

// The GGX normal visible from wo at roughness alpha for the point (p1, d2) of the unit disc
// (polar (sqrt(u0), 2 pi u1)): visible-normal sampling.
inline Vec3 visibleNormalFromDisc(float alpha, const Vec3& wo, float p1, float d2) {
    // Stretch to the unit-roughness configuration, warp the disc onto the projected
    // hemisphere of visible normals, unstretch.
    Vec3 vh{alpha * wo.x, alpha * wo.y, wo.z};
    const float invVl = 1.0f / squareRoot(dot(vh, vh));
    vh = {vh.x * invVl, vh.y * invVl, vh.z * invVl};
    const float lensq = vh.x * vh.x + vh.y * vh.y;
    Vec3 t1{1, 0, 0};
    if (lensq > 1e-14f) {
        const float inv = 1.0f / squareRoot(lensq);
        t1 = {-vh.y * inv, vh.x * inv, 0.0f};
    }
    // vh x t1, with t1 in the tangent plane.
    const Vec3 t2{-vh.z * t1.y, vh.z * t1.x, vh.x * t1.y - vh.y * t1.x};
    const float s = 0.5f * (1.0f + vh.z);
    const float p2 = (1.0f - s) * squareRoot(std::max(0.0f, 1.0f - p1 * p1)) + s * d2;
    const float pz = squareRoot(std::max(0.0f, 1.0f - p1 * p1 - p2 * p2));
    const Vec3 nh{p1 * t1.x + p2 * t2.x + pz * vh.x, p1 * t1.y + p2 * t2.y + pz * vh.y, p2 * t2.z + pz * vh.z};
    const Vec3 m{alpha * nh.x, alpha * nh.y, std::max(nh.z, 1e-7f)};
    const float invMl = 1.0f / squareRoot(dot(m, m));
    return {m.x * invMl, m.y * invMl, m.z * invMl};
}

}  // namespace paint
}  // namespace orv
