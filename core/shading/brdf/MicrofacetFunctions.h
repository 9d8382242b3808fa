// Microfacet building blocks shared by the Ward, GGX and energy-preserving models:
// distributions, their reflection densities and samplers, Smith shadowing, Fresnel.
//
// Every reflection density here is the density per unit solid angle of the light
// directions that the matching sampler produces: a half vector drawn with density
// D(h) * cos(theta_h) maps to wi with density D(h) * |cos(theta_h)| / (4 * (wo . h)).
// Below the horizon the densities describe the sampler's rejected directions (the
// samplers report 0 for those), so each density integrates to one over the sphere.
#pragma once

#include <algorithm>
#include <cmath>

#include "brdf/LocalFrame.h"

namespace MARVESK {
namespace brdf {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvPi = 0.31830987f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kInvFourPi = 0.07957747f;

constexpr float kMinDensity = 1e-8f;        // densities below count as 0
constexpr float kMinDenominator = 1e-10f;   // floor of density denominators
constexpr float kWardExponentLimit = 30.0f;
constexpr float kRoughnessEpsilon = 1.1920929e-7f;  // single-precision epsilon
constexpr float kMinCosine = 1e-8f;         // cosines below make a density degenerate

inline float clampf(float x, float lo, float hi) { return x > hi ? hi : (x < lo ? lo : x); }

// Roughness enters every lobe squared or as the product alphaX * alphaY, so the product
// decides whether there is a lobe (two negative axes make the same lobe as two positive
// ones). Below this product the lobe is narrower than single-precision directions
// resolve and 1 / alpha^2 overflows: such a lobe counts as empty.
constexpr float kMinRoughnessProduct = kRoughnessEpsilon * kRoughnessEpsilon;

inline bool hasRoughness(float alphaX, float alphaY) { return alphaX * alphaY > kMinRoughnessProduct; }

template <class V>
inline void normalizeInPlace(V& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len != 0.0f) {
        const float inv = 1.0f / len;
        v = V(v.x * inv, v.y * inv, v.z * inv);
    }
}

// Reflection of w about the line of h; c receives |h . w|.
template <class V>
inline V reflectAboutHalfVector(V h, const V& w, float& c) {
    c = dot3(h, w);
    if (c < 0.0f) {
        c = -c;
        h = V(-h.x, -h.y, -h.z);
    }
    V r(2.0f * c * h.x - w.x, 2.0f * c * h.y - w.y, 2.0f * c * h.z - w.z);
    normalizeInPlace(r);
    return r;
}

inline float schlickFresnel(float c, float f0) {
    const float m = 1.0f - c;
    const float m2 = m * m;
    return clampf(f0 + (1.0f - f0) * m2 * m2 * m, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- GGX

// Floor of the isotropic GGX denominator pi d^2. Since d >= alpha^2, it binds only where
// alpha^2 is below kRoughnessEpsilon and the models evaluate no lobe. A floor of 1e-10
// binds up to alpha ~ 2.4e-3 and cuts the peak of smooth lobes, so their density
// integrates to far less than one and weights value / density gain energy.
constexpr float kMinGGXDenominator = kPi * kMinRoughnessProduct;

// Isotropic GGX distribution D(h) for alpha^2 and cos(theta_h).
inline float ggxDistribution(float alpha2, float cosThetaH) {
    // d = mu_h^2 (alpha^2 - 1) + 1, summed so that it keeps alpha^2 exactly at the peak.
    const float cos2 = cosThetaH * cosThetaH;
    const float d = cos2 * alpha2 + (1.0f - cos2);
    return alpha2 / std::max(kPi * d * d, kMinGGXDenominator);
}

// The anisotropic GGX distribution without its constant 1 / (pi * ax * ay).
inline float anisotropicGGXDistributionShape(float hz, float hx, float hy, float alphaX, float alphaY) {
    if (std::fabs(alphaX * alphaY) <= kRoughnessEpsilon) return 0.0f;
    const float q = hx * hx / (alphaX * alphaX) + hy * hy / (alphaY * alphaY) + hz * hz;
    return 1.0f / (q * q);
}

// Density of a reflected direction; c = wo . h, cosThetaH = h.z.
inline float ggxReflectionPdf(float alpha2, float c, float cosThetaH) {
    if (!(std::fabs(c) >= kMinDensity)) return 0.0f;
    const float p = ggxDistribution(alpha2, cosThetaH) * std::fabs(cosThetaH) / (4.0f * c);
    return p < kMinDensity ? 0.0f : p;
}

inline float anisotropicGGXReflectionPdfFromAngles(float alphaX, float alphaY, float c, float cosThetaH,
                                                   float sinThetaH, float cosPhiH, float sinPhiH) {
    if (!(std::fabs(c) >= kMinDensity) || !hasRoughness(alphaX, alphaY)) return 0.0f;
    const float sy = sinPhiH / alphaY;
    const float sx = cosPhiH / alphaX;
    const float s = sy * sy + sx * sx;
    const float q = s * sinThetaH * sinThetaH + cosThetaH * cosThetaH;
    const float den = std::max(kPi * alphaX * alphaY * q * q, kMinDenominator);
    const float p = std::fabs(cosThetaH) / (4.0f * c) / den;
    return p < kMinDensity ? 0.0f : p;
}

// wo and wi already in the lobe's frame.
template <class V>
inline float anisotropicGGXReflectionPdf(float alphaX, float alphaY, const V& wo, const V& wi) {
    V h = halfVectorSum(wo, wi);
    normalizeInPlace(h);
    const float cosThetaH = clampf(h.z, -1.0f, 1.0f);
    const float sinThetaH = std::sqrt(std::max(0.0f, 1.0f - cosThetaH * cosThetaH));
    const float phiH = std::atan2(h.y, h.x);
    const float c = dot3(wo, h);
    return anisotropicGGXReflectionPdfFromAngles(alphaX, alphaY, c, cosThetaH, sinThetaH, std::cos(phiH),
                                                 std::sin(phiH));
}

// u0 picks the polar angle, u1 the azimuth. wi is written in every case; the density
// is 0 for a direction at or below the horizon.
template <class V>
inline float sampleIsotropicGGX(float alpha, float u0, float u1, const V& wo, V& wi) {
    const float alpha2 = alpha * alpha;
    const float k = std::sqrt(std::max(0.0f, (1.0f - u0) / ((alpha2 - 1.0f) * u0 + 1.0f)));
    const float cosTheta = std::min(k, 1.0f);
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = kTwoPi * u1;
    const V h(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta);
    float c = 0.0f;
    wi = reflectAboutHalfVector(h, wo, c);
    return wi.z > 0.0f ? ggxReflectionPdf(alpha2, c, cosTheta) : 0.0f;
}

// Azimuth of an elliptical lobe: uniform in the stretched angle, kept in u0's quadrant.
inline float sampleEllipticalAzimuth(float alphaX, float alphaY, float u0) {
    float phi = std::atan(std::tan(kTwoPi * u0) * (alphaY / alphaX));
    if (u0 > 0.25f) phi += (u0 < 0.75f) ? kPi : kTwoPi;
    return phi;
}

// Half vector (cos phi sin theta, sin phi sin theta, cos theta) mirrored to wo's side,
// and the reflection of wo about it.
template <class V>
inline V reflectAboutSampledHalfVector(float cosPhi, float sinPhi, float cosTheta, float sinTheta, const V& wo,
                                       float& c) {
    V h(cosPhi * sinTheta, sinPhi * sinTheta, cosTheta);
    c = dot3(h, wo);
    if (c < 0.0f) {
        h = V(-h.x, -h.y, -h.z);
        c = -c;
    }
    V wi(2.0f * c * h.x - wo.x, 2.0f * c * h.y - wo.y, 2.0f * c * h.z - wo.z);
    normalizeInPlace(wi);
    return wi;
}

// u0 picks the azimuth, u1 the polar angle; directions in the lobe's frame.
template <class V>
inline float sampleAnisotropicGGX(float alphaX, float alphaY, float u0, float u1, const V& wo, V& wi) {
    if (!hasRoughness(alphaX, alphaY)) {
        wi = V(-wo.x, -wo.y, wo.z);
        return 0.0f;
    }
    const float phi = sampleEllipticalAzimuth(alphaX, alphaY, u0);
    const float cosPhi = std::cos(phi);
    const float sinPhi = std::sin(phi);
    const float cx = cosPhi / alphaX;
    const float sy = sinPhi / alphaY;
    const float t2 = u1 / ((cx * cx + sy * sy) * (1.0f - u1));
    const float theta = std::atan(std::sqrt(t2));
    const float cosTheta = std::max(0.0f, std::cos(theta));
    const float sinTheta = std::sin(theta);
    float c = 0.0f;
    wi = reflectAboutSampledHalfVector(cosPhi, sinPhi, cosTheta, sinTheta, wo, c);
    return wi.z > 0.0f
               ? anisotropicGGXReflectionPdfFromAngles(alphaX, alphaY, c, cosTheta, sinTheta, cosPhi, sinPhi)
               : 0.0f;
}

// ---------------------------------------------------------------- Ward

// The Ward sampler never draws exponents below ln(1e-8) ~ -18.4, so a density whose
// exponent falls below the limit is 0: clamping it to exp(-30) instead would leave
// a density that diverges where the half vector meets the horizon.
inline float wardExponentFactor(float e) {
    if (!(e >= -kWardExponentLimit)) return 0.0f;
    return std::exp(std::min(e, kWardExponentLimit));
}

// Smallest normal float. A Ward denominator below it has underflowed (alpha^2 = 1.4e-14
// with c and cos(theta_h) near 1e-8 reach 1e-45): the quotient would be 0 / 0 or
// infinite, and where denormals are flushed any subnormal counts as 0. The exponent
// factor there is 0 too (a factor above 0 keeps the density's denominator above 1e-22
// unless the two axes differ by a factor of 1e20), so the lobe counts as empty.
constexpr float kMinWardDenominator = 1.17549435e-38f;

inline float wardQuotient(float numerator, float denominator) {
    return numerator > 0.0f && denominator >= kMinWardDenominator ? numerator / denominator : 0.0f;
}

inline float anisotropicWardReflectionPdf(float alphaX, float alphaY, float c, float cosThetaH, float tanThetaH,
                                          float cosPhiH, float sinPhiH) {
    const float absCos = std::fabs(cosThetaH);
    if (!hasRoughness(alphaX, alphaY) || !(c > kMinCosine) || !(absCos > kMinCosine)) return 0.0f;
    const float cx = cosPhiH / alphaX;
    const float sy = sinPhiH / alphaY;
    const float e = -tanThetaH * tanThetaH * (cx * cx + sy * sy);
    return wardQuotient(wardExponentFactor(e) * 0.25f, alphaX * kPi * alphaY * c * absCos * absCos * absCos);
}

inline float wardReflectionPdf(float alpha2, float c, float cosThetaH, float tanThetaH) {
    const float absCos = std::fabs(cosThetaH);
    if (!(alpha2 > kMinRoughnessProduct) || !(c > kMinCosine) || !(absCos > kMinCosine)) return 0.0f;
    const float e = -tanThetaH * tanThetaH / alpha2;
    return wardQuotient(wardExponentFactor(e) * 0.25f, alpha2 * kPi * c * absCos * absCos * absCos);
}

// u0 picks the azimuth, u1 the polar angle; directions in the lobe's frame.
template <class V>
inline float sampleAnisotropicWard(float alphaX, float alphaY, float u0, float u1, const V& wo, V& wi) {
    if (!hasRoughness(alphaX, alphaY)) {
        wi = V(-wo.x, -wo.y, wo.z);
        return 0.0f;
    }
    const float phi = sampleEllipticalAzimuth(alphaX, alphaY, u0);
    const float cosPhi = std::cos(phi);
    const float sinPhi = std::sin(phi);
    const float sy = sinPhi / alphaY;
    const float cx = cosPhi / alphaX;
    const float t = std::sqrt(-std::log(std::max(1e-8f, u1)) / (sy * sy + cx * cx));
    const float theta = std::atan(t);
    const float cosTheta = std::max(0.0f, std::cos(theta));
    const float sinTheta = std::sin(theta);
    float c = 0.0f;
    wi = reflectAboutSampledHalfVector(cosPhi, sinPhi, cosTheta, sinTheta, wo, c);
    return wi.z > 0.0f ? anisotropicWardReflectionPdf(alphaX, alphaY, c, cosTheta, t, cosPhi, sinPhi) : 0.0f;
}

// ---------------------------------------------------------------- Smith shadowing

// Separable Smith term for GGX. A direction at or below the horizon is shadowed.
template <class T>
struct GeometrySmithGGX {
    static T smithG1(T mu, T alpha2) {
        if (!(mu > T(0))) return T(0);
        return T(2) * mu / (mu + std::sqrt(mu * mu * (T(1) - alpha2) + alpha2));
    }
    static T evaluate(T muO, T muI, T alpha2O, T alpha2I) { return smithG1(muO, alpha2O) * smithG1(muI, alpha2I); }
};

// Height-correlated Smith term for GGX: 1 / (1 + Lambda(wo) + Lambda(wi)). A direction
// on the normal has Lambda = 0, so the term tends to the masking of the other one.
template <class T>
struct GeometrySmithGGXHeightCorrelated {
    static T tanTheta2(T mu) { return std::max(T(0), T(1) / (mu * mu) - T(1)); }
    static T evaluate(T muO, T muI, T alpha2O, T alpha2I) {
        if (!(muO > T(0)) || !(muI > T(0))) return T(0);
        const T lo = std::sqrt(tanTheta2(muO) * alpha2O + T(1));
        const T li = std::sqrt(tanTheta2(muI) * alpha2I + T(1));
        return T(2) / (lo + li);
    }
};

// alpha^2 seen from direction d of the lobe's frame.
template <class V>
inline float projectedRoughness2(const V& d, float alphaX, float alphaY) {
    if (d.z >= 1.0f) return 1.0f;
    const float sin2 = 1.0f - d.z * d.z;
    if (!(sin2 > 0.0f)) return 1.0f;
    return (d.x * d.x * alphaX * alphaX + d.y * d.y * alphaY * alphaY) / sin2;
}

template <class V>
inline float anisotropicSmithGGX(const V& wo, const V& wi, float alphaX, float alphaY) {
    return GeometrySmithGGX<float>::evaluate(wo.z, wi.z, projectedRoughness2(wo, alphaX, alphaY),
                                             projectedRoughness2(wi, alphaX, alphaY));
}

template <class V>
inline float anisotropicSmithGGXHeightCorrelated(const V& wo, const V& wi, float alphaX, float alphaY) {
    return GeometrySmithGGXHeightCorrelated<float>::evaluate(wo.z, wi.z, projectedRoughness2(wo, alphaX, alphaY),
                                                             projectedRoughness2(wi, alphaX, alphaY));
}

// Anisotropic Smith term with the template's Smith policy.
template <class Smith, class V>
inline float anisotropicSmith(const V& wo, const V& wi, float alphaX, float alphaY) {
    return Smith::evaluate(wo.z, wi.z, projectedRoughness2(wo, alphaX, alphaY),
                           projectedRoughness2(wi, alphaX, alphaY));
}

}  // namespace brdf
}  // namespace MARVESK
