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
// ones). Below this product (alpha ~ 1.2e-7) a lobe is no wider than the rounding of a
// single-precision direction: it counts as empty for value, density and sampler alike.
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

// Reflection of w about the line of the unit vector h: 2 (h . w) h - w, unit to rounding.
template <class V>
inline V reflectAboutUnitHalfVector(const V& h, const V& w) {
    const float twoC = 2.0f * dot3(h, w);
    return V(twoC * h.x - w.x, twoC * h.y - w.y, twoC * h.z - w.z);
}

// Reflection of w about the line of h, made unit; c receives |h . w|.
template <class V>
inline V reflectAboutHalfVector(const V& h, const V& w, float& c) {
    c = std::fabs(dot3(h, w));
    V r = reflectAboutUnitHalfVector(h, w);
    normalizeInPlace(r);
    return r;
}

// Schlick's Fresnel term for cosThetaD = wo . h.
inline float schlickFresnel(float cosThetaD, float f0) {
    const float m = 1.0f - cosThetaD;
    const float m2 = m * m;
    return clampf(f0 + (1.0f - f0) * m2 * m2 * m, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- GGX
//
// A smooth lobe holds its mass within theta_h ~ alpha of the normal, where cos(theta_h)
// rounds to 1 in single precision (floats below 1 are 6e-8 apart, while alpha^2 is 1e-6 at
// alpha = 1e-3). So the GGX terms take sin^2(theta_h) from the half vector's tangential
// components, and the sampler draws tan(theta_h), never cos(theta_h) alone.
//
// One guard, hasRoughness, decides for the value, the density and the sampler alike
// whether there is a lobe, so that eval = weight * density holds for every drawn direction.

// Floor of the distributions' denominators. Above the roughness guard they are at least
// pi (alpha^2 |s|^2)^2, so the floor binds only where s = wo + wi all but vanishes; there
// the numerator vanishes with it, and D stays below 1 / (pi alpha^2).
constexpr float kMinGGXDenominator = 1e-37f;

// A term kept as numerator / denominator: a lobe that combines several terms divides once.
struct Quotient {
    float numerator = 0.0f;
    float denominator = 1.0f;
    float value() const { return numerator / denominator; }
};

// The half vector as the GGX terms take it: any positive multiple s of the unit half vector
// h (the terms depend on its direction only), with what they need of it.
template <class V>
struct HalfVector {
    V s;
    float length2 = 0.0f;    // s . s
    float woDotS = 0.0f;     // wo . s = |s| (wo . h)
    float cosThetaD = 0.0f;  // wo . h
};

// s = wo + wi of unit directions: no normalisation, since |s|^2 = 2 (wo . s) gives
// wo . h = sqrt((wo . s) / 2), the half-angle cosine.
template <class V>
inline HalfVector<V> halfVectorOf(const V& wo, const V& wi) {
    HalfVector<V> hv;
    hv.s = halfVectorSum(wo, wi);
    hv.woDotS = dot3(wo, hv.s);
    hv.length2 = 2.0f * hv.woDotS;
    hv.cosThetaD = std::sqrt(std::max(0.0f, 0.5f * hv.woDotS));
    return hv;
}

// A unit half vector h as it is.
template <class V>
inline HalfVector<V> unitHalfVectorOf(const V& h, const V& wo) {
    HalfVector<V> hv;
    hv.s = h;
    hv.length2 = dot3(h, h);
    hv.woDotS = dot3(wo, h);
    hv.cosThetaD = hv.woDotS;
    return hv;
}

// Isotropic D(h) = alpha^2 / (pi (alpha^2 cos^2 + sin^2)^2), here with cos^2 = s_z^2 / |s|^2
// and sin^2 = (s_x^2 + s_y^2) / |s|^2; 0 below the guard of hasRoughness(alpha, alpha).
template <class V>
inline Quotient ggxDistributionQuotient(float alpha2, const V& s, float length2) {
    if (!(alpha2 > kMinRoughnessProduct)) return {};
    const float d = alpha2 * (s.z * s.z) + (s.x * s.x + s.y * s.y);
    return {alpha2 * length2 * length2, std::max(kPi * d * d, kMinGGXDenominator)};
}

template <class V>
inline float ggxDistribution(float alpha2, const V& h) {
    return ggxDistributionQuotient(alpha2, h, dot3(h, h)).value();
}

// Anisotropic D(h) = 1 / (pi ax ay ((hx / ax)^2 + (hy / ay)^2 + hz^2)^2), s in the lobe's frame.
template <class V>
inline Quotient anisotropicGGXDistributionQuotient(float alphaX, float alphaY, const V& s, float length2) {
    if (!hasRoughness(alphaX, alphaY)) return {};
    const float invArea = 1.0f / (alphaX * alphaY);
    const float x = s.x * alphaY * invArea;
    const float y = s.y * alphaX * invArea;
    const float q = x * x + y * y + s.z * s.z;
    return {invArea * length2 * length2, std::max(kPi * q * q, kMinGGXDenominator)};
}

template <class V>
inline float anisotropicGGXDistribution(float alphaX, float alphaY, const V& h) {
    return anisotropicGGXDistributionQuotient(alphaX, alphaY, h, dot3(h, h)).value();
}

// The anisotropic distribution without its constant 1 / (pi ax ay).
inline float anisotropicGGXDistributionShape(float hz, float hx, float hy, float alphaX, float alphaY) {
    return anisotropicGGXDistribution(alphaX, alphaY, Direction3{hx, hy, hz}) * (kPi * alphaX * alphaY);
}

// Density per unit solid angle of wi, the reflection of wo about a half vector drawn with
// density D(h) |cos(theta_h)|: the reflection's Jacobian is 1 / (4 (wo . h)).
inline float reflectionDensity(float distribution, float cosThetaD, float cosThetaH) {
    if (!(std::fabs(cosThetaD) >= kMinDensity)) return 0.0f;
    const float p = distribution * std::fabs(cosThetaH) / (4.0f * cosThetaD);
    return p < kMinDensity ? 0.0f : p;
}

// The same for a half vector taken as it is: cos(theta_h) / (wo . h) = s_z / (wo . s).
template <class V>
inline float reflectionDensity(float distribution, const HalfVector<V>& hv) {
    if (!(std::fabs(hv.cosThetaD) >= kMinDensity)) return 0.0f;
    const float p = distribution * std::fabs(hv.s.z) / (4.0f * hv.woDotS);
    return p < kMinDensity ? 0.0f : p;
}

// Density of a reflected direction; cosThetaD = wo . h for the unit half vector h.
template <class V>
inline float ggxReflectionPdf(float alpha2, float cosThetaD, const V& h) {
    return reflectionDensity(ggxDistribution(alpha2, h), cosThetaD, h.z);
}

inline float anisotropicGGXReflectionPdfFromAngles(float alphaX, float alphaY, float cosThetaD, float cosThetaH,
                                                   float sinThetaH, float cosPhiH, float sinPhiH) {
    const Direction3 h{cosPhiH * sinThetaH, sinPhiH * sinThetaH, cosThetaH};
    return reflectionDensity(anisotropicGGXDistribution(alphaX, alphaY, h), cosThetaD, cosThetaH);
}

// wo and wi in the lobe's frame.
template <class V>
inline float anisotropicGGXReflectionPdf(float alphaX, float alphaY, const V& wo, const V& wi) {
    const HalfVector<V> hv = halfVectorOf(wo, wi);
    return reflectionDensity(anisotropicGGXDistributionQuotient(alphaX, alphaY, hv.s, hv.length2).value(), hv);
}

// Half vector in the lobe's frame drawn with density D(h) cos(theta_h): uPolar picks
// theta_h (0 gives the normal), uAzimuth the angle about the normal. The tangential part
// is (alphaX cos, alphaY sin)(2 pi uAzimuth) scaled to tan(theta_h) = alpha(phi)
// sqrt(uPolar / (1 - uPolar)), so an elliptical lobe gets its stretched azimuth too.
// Only for axes that pass hasRoughness; the signs of the axes do not matter.
template <class V>
inline V sampleGGXHalfVector(float alphaX, float alphaY, float uPolar, float uAzimuth) {
    const float phi = kTwoPi * uAzimuth;
    const float r = std::sqrt(std::max(0.0f, uPolar));
    const float x = std::fabs(alphaX) * r * std::cos(phi);
    const float y = std::fabs(alphaY) * r * std::sin(phi);
    const float z = std::sqrt(std::max(0.0f, 1.0f - uPolar));
    const float inv = 1.0f / std::sqrt(x * x + y * y + z * z);
    return V(x * inv, y * inv, z * inv);
}

// u0 picks the polar angle, u1 the azimuth. wi is written in every case; the density is
// the one eval reports for wi, and 0 at or below the horizon.
template <class V>
inline float sampleIsotropicGGX(float alpha, float u0, float u1, const V& wo, V& wi) {
    if (!hasRoughness(alpha, alpha)) {
        wi = V(-wo.x, -wo.y, wo.z);
        return 0.0f;
    }
    wi = reflectAboutUnitHalfVector(sampleGGXHalfVector<V>(alpha, alpha, u0, u1), wo);
    if (!(wi.z > 0.0f)) return 0.0f;
    const HalfVector<V> hv = halfVectorOf(wo, wi);
    return reflectionDensity(ggxDistributionQuotient(alpha * alpha, hv.s, hv.length2).value(), hv);
}

// u0 picks the azimuth, u1 the polar angle; directions in the lobe's frame.
template <class V>
inline float sampleAnisotropicGGX(float alphaX, float alphaY, float u0, float u1, const V& wo, V& wi) {
    if (!hasRoughness(alphaX, alphaY)) {
        wi = V(-wo.x, -wo.y, wo.z);
        return 0.0f;
    }
    wi = reflectAboutUnitHalfVector(sampleGGXHalfVector<V>(alphaX, alphaY, u1, u0), wo);
    return wi.z > 0.0f ? anisotropicGGXReflectionPdf(alphaX, alphaY, wo, wi) : 0.0f;
}

// ---------------------------------------------------------------- Ward

// Half vector (cos phi sin theta, sin phi sin theta, cos theta) and the reflection of wo
// about it; c receives |h . wo|.
template <class V>
inline V reflectAboutSampledHalfVector(float cosPhi, float sinPhi, float cosTheta, float sinTheta, const V& wo,
                                       float& c) {
    return reflectAboutHalfVector(V(cosPhi * sinTheta, sinPhi * sinTheta, cosTheta), wo, c);
}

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

// The density of a half vector the Ward samplers drew from the number u (at least 1e-8): the
// exponent they invert, -tan^2(theta_h) (cos^2(phi_h) / ax^2 + sin^2(phi_h) / ay^2), is ln u, so
// the density's exponential is u itself. alphaArea is ax ay (alpha^2 for the isotropic lobe).
inline float wardSampledDensity(float alphaArea, float u, float c, float cosThetaH) {
    const float absCos = std::fabs(cosThetaH);
    if (!(alphaArea > kMinRoughnessProduct) || !(c > kMinCosine) || !(absCos > kMinCosine)) return 0.0f;
    return wardQuotient(u * 0.25f, alphaArea * kPi * c * absCos * absCos * absCos);
}

// cos(atan(k)) and sin(atan(k)) without the angle: 1 / sqrt(1 + k^2) and k times that. Where k^2
// would overflow (k infinite too), the cosine is 1 / |k| and the sine the sign of k, to single
// precision; a NaN stays NaN.
struct CosSin {
    float cos = 1.0f;
    float sin = 0.0f;
};
inline CosSin cosSinOfArctangent(float k) {
    const float a = std::fabs(k);
    if (a >= 1e18f) return {1.0f / a, std::copysign(1.0f, k)};
    const float r = 1.0f / std::sqrt(1.0f + k * k);
    return {r, k * r};
}

// What a Ward sampler knows of the direction it drew: its density, c = |h . wo| and
// cos(theta_h) of the half vector h it reflected wo about.
struct WardDraw {
    float pdf = 0.0f;
    float c = 0.0f;
    float cosThetaH = 0.0f;
};

// The transcendental part of the anisotropic Ward draw: the sine and cosine of 2 pi u0, and
// u1 clamped to 1e-8 with its logarithm. A caller takes these first and reads the rest of
// its inputs after them, so that little is kept across the calls.
struct WardNumbers {
    float sinAzimuth = 0.0f;
    float cosAzimuth = 1.0f;
    float drawn = 1.0f;
    float logDrawn = 0.0f;
};

inline WardNumbers wardNumbers(float u0, float u1) {
    WardNumbers n;
    const float azimuth = kTwoPi * u0;
    n.sinAzimuth = std::sin(azimuth);
    n.cosAzimuth = std::cos(azimuth);
    n.drawn = std::max(1e-8f, u1);
    n.logDrawn = std::log(n.drawn);
    return n;
}

// u0 picks the azimuth, u1 the polar angle (given as wardNumbers(u0, u1)); directions in the
// lobe's frame; only for axes that pass hasRoughness. The azimuth is uniform in the stretched
// angle and kept in u0's quadrant: atan(tan(2 pi u0) ay / ax), turned by pi in the middle half
// of u0's range; its cosine and sine need no angle, nor do those of the polar angle atan(t).
// The tangent is taken as sine over cosine: one sincos costs less than tan, and the quotient
// equals tan to rounding (poles included).
template <class V>
inline WardDraw drawAnisotropicWard(float alphaX, float alphaY, float u0, const WardNumbers& n, const V& wo, V& wi) {
    WardDraw out;
    CosSin phi = cosSinOfArctangent(n.sinAzimuth / n.cosAzimuth * (alphaY / alphaX));
    if (u0 > 0.25f && u0 < 0.75f) {
        phi.cos = -phi.cos;
        phi.sin = -phi.sin;
    }
    const float cosPhi = phi.cos;
    const float sinPhi = phi.sin;
    const float sy = sinPhi / alphaY;
    const float cx = cosPhi / alphaX;
    const float t = std::sqrt(-n.logDrawn / (sy * sy + cx * cx));
    const CosSin theta = cosSinOfArctangent(t);
    out.cosThetaH = std::max(0.0f, theta.cos);
    wi = reflectAboutSampledHalfVector(cosPhi, sinPhi, out.cosThetaH, theta.sin, wo, out.c);
    out.pdf = wi.z > 0.0f ? wardSampledDensity(alphaX * alphaY, n.drawn, out.c, out.cosThetaH) : 0.0f;
    return out;
}

// The same from u0 and u1, answering the density; a lobe too smooth for the guard draws the
// mirror direction with density 0.
template <class V>
inline float sampleAnisotropicWard(float alphaX, float alphaY, float u0, float u1, const V& wo, V& wi) {
    if (!hasRoughness(alphaX, alphaY)) {
        wi = V(-wo.x, -wo.y, wo.z);
        return 0.0f;
    }
    return drawAnisotropicWard(alphaX, alphaY, u0, wardNumbers(u0, u1), wo, wi).pdf;
}

// ---------------------------------------------------------------- Smith shadowing
//
// Both Smith terms take each direction as its cosine and its stretched tangent
// t = (alphaX d.x)^2 + (alphaY d.y)^2 = alpha(d)^2 sin^2(theta): then
// alpha^2 tan^2(theta) = t / cos^2(theta), and no term divides by sin^2(theta).

// Separable Smith term for GGX, G1(wo) G1(wi) with G1 = 2 cos / (cos + sqrt(cos^2 + t)).
// A direction at or below the horizon is shadowed.
template <class T>
struct GeometrySmithGGX {
    static Quotient quotient(T cosThetaO, T cosThetaI, T stretchedO, T stretchedI) {
        if (!(cosThetaO > T(0)) || !(cosThetaI > T(0))) return {};
        const T lo = cosThetaO + std::sqrt(cosThetaO * cosThetaO + stretchedO);
        const T li = cosThetaI + std::sqrt(cosThetaI * cosThetaI + stretchedI);
        return {T(4) * cosThetaO * cosThetaI, lo * li};
    }
    static T fromStretched(T cosThetaO, T cosThetaI, T stretchedO, T stretchedI) {
        return quotient(cosThetaO, cosThetaI, stretchedO, stretchedI).value();
    }
    // One squared roughness per direction; cos^2 + alpha^2 (1 - cos^2) stays positive for
    // cosines that round to just above 1.
    static T evaluate(T cosThetaO, T cosThetaI, T alpha2O, T alpha2I) {
        return fromStretched(cosThetaO, cosThetaI, alpha2O * (T(1) - cosThetaO * cosThetaO),
                             alpha2I * (T(1) - cosThetaI * cosThetaI));
    }
};

// Height-correlated Smith term for GGX: 1 / (1 + Lambda(wo) + Lambda(wi)) with
// 1 + 2 Lambda(d) = sqrt(cos^2 + t) / cos. A direction on the normal has Lambda = 0, so
// the term tends to the masking of the other one.
template <class T>
struct GeometrySmithGGXHeightCorrelated {
    static Quotient quotient(T cosThetaO, T cosThetaI, T stretchedO, T stretchedI) {
        if (!(cosThetaO > T(0)) || !(cosThetaI > T(0))) return {};
        const T lo = std::sqrt(cosThetaO * cosThetaO + stretchedO);
        const T li = std::sqrt(cosThetaI * cosThetaI + stretchedI);
        return {T(2) * cosThetaO * cosThetaI, cosThetaI * lo + cosThetaO * li};
    }
    static T fromStretched(T cosThetaO, T cosThetaI, T stretchedO, T stretchedI) {
        return quotient(cosThetaO, cosThetaI, stretchedO, stretchedI).value();
    }
    static T evaluate(T cosThetaO, T cosThetaI, T alpha2O, T alpha2I) {
        return fromStretched(cosThetaO, cosThetaI, alpha2O * (T(1) - cosThetaO * cosThetaO),
                             alpha2I * (T(1) - cosThetaI * cosThetaI));
    }
};

// (alphaX d.x)^2 + (alphaY d.y)^2 for d in the lobe's frame.
template <class V>
inline float stretchedTangent2(const V& d, float alphaX, float alphaY) {
    const float x = alphaX * d.x;
    const float y = alphaY * d.y;
    return x * x + y * y;
}

// alpha^2 seen from direction d of the lobe's frame: the stretched tangent over sin^2.
template <class V>
inline float projectedRoughness2(const V& d, float alphaX, float alphaY) {
    if (d.z >= 1.0f) return 1.0f;
    const float sin2 = 1.0f - d.z * d.z;
    if (!(sin2 > 0.0f)) return 1.0f;
    return stretchedTangent2(d, alphaX, alphaY) / sin2;
}

// Anisotropic Smith term with the template's Smith policy; directions in the lobe's frame.
template <class Smith, class V>
inline Quotient anisotropicSmithQuotient(const V& wo, const V& wi, float alphaX, float alphaY) {
    return Smith::quotient(wo.z, wi.z, stretchedTangent2(wo, alphaX, alphaY), stretchedTangent2(wi, alphaX, alphaY));
}

template <class Smith, class V>
inline float anisotropicSmith(const V& wo, const V& wi, float alphaX, float alphaY) {
    return anisotropicSmithQuotient<Smith>(wo, wi, alphaX, alphaY).value();
}

template <class V>
inline float anisotropicSmithGGX(const V& wo, const V& wi, float alphaX, float alphaY) {
    return anisotropicSmith<GeometrySmithGGX<float>>(wo, wi, alphaX, alphaY);
}

template <class V>
inline float anisotropicSmithGGXHeightCorrelated(const V& wo, const V& wi, float alphaX, float alphaY) {
    return anisotropicSmith<GeometrySmithGGXHeightCorrelated<float>>(wo, wi, alphaX, alphaY);
}

// ---------------------------------------------------------------- GGX lobes

// The single-scattering GGX lobe at a pair of directions: its value per unit Fresnel
// factor, D G / (4 cos(theta_o)) (f cos(theta_i) of the white lobe), and the density with
// which the GGX samplers draw wi. One evaluation of D serves both.
struct GGXLobe {
    float value = 0.0f;
    float density = 0.0f;
    float cosThetaD = 0.0f;  // wo . h
};

// Floor of the one denominator a lobe divides by; above it the value and the density,
// each bounded by D / (4 * 1e-8) < 1e22 above the roughness guard, stay finite.
constexpr float kMinLobeDenominator = 1e-30f;

// Value only for both directions above the horizon; the density in every case.
template <class V>
inline GGXLobe ggxLobe(const Quotient& distribution, const Quotient& shadowing, float cosThetaO, float cosThetaI,
                       const HalfVector<V>& hv) {
    GGXLobe lobe;
    lobe.cosThetaD = hv.cosThetaD;
    // value = D G / (4 cos_o) and density = D |s_z| / (4 wo . s) over one denominator. The
    // Smith term is 0 for a direction at or below the horizon, and cos_o cancels from the
    // density whatever its sign.
    const float denominator = 4.0f * distribution.denominator * shadowing.denominator * cosThetaO * hv.woDotS;
    if (hv.cosThetaD >= kMinDensity && std::fabs(denominator) >= kMinLobeDenominator) {
        const float r = 1.0f / denominator;
        lobe.value = distribution.numerator * shadowing.numerator * hv.woDotS * r;
        const float density = distribution.numerator * std::fabs(hv.s.z) * shadowing.denominator * cosThetaO * r;
        lobe.density = density < kMinDensity ? 0.0f : density;
        return lobe;
    }
    const float d = distribution.value();
    lobe.density = reflectionDensity(d, hv);
    if (cosThetaO > 0.0f && cosThetaI > 0.0f && hv.cosThetaD > 0.0f)
        lobe.value = d * shadowing.value() * 0.25f / cosThetaO;
    return lobe;
}

template <class Smith, class V>
inline GGXLobe isotropicGGXLobe(float alpha, const V& wo, const V& wi, const HalfVector<V>& hv) {
    const float alpha2 = alpha * alpha;
    const Quotient shadowing =
        Smith::quotient(wo.z, wi.z, alpha2 * (1.0f - wo.z * wo.z), alpha2 * (1.0f - wi.z * wi.z));
    return ggxLobe(ggxDistributionQuotient(alpha2, hv.s, hv.length2), shadowing, wo.z, wi.z, hv);
}

// wo, wi and the half vector in the lobe's frame.
template <class Smith, class V>
inline GGXLobe anisotropicGGXLobe(float alphaX, float alphaY, const V& wo, const V& wi, const HalfVector<V>& hv) {
    return ggxLobe(anisotropicGGXDistributionQuotient(alphaX, alphaY, hv.s, hv.length2),
                   anisotropicSmithQuotient<Smith>(wo, wi, alphaX, alphaY), wo.z, wi.z, hv);
}

}  // namespace brdf
}  // namespace MARVESK
