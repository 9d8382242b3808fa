// The math the BSDFs share: Schlick's Fresnel term from an index of refraction, the dielectric
// Fresnel reflectance, and the clear coat's GGX lobe in its local frame (z = coat normal).
// The GGX distribution, its reflection density and the Smith term are the BRDF models' own.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

#include <vray/simd.h>

#include "brdf/MicrofacetFunctions.h"
#include "bsdf/ShadingFrame.h"

namespace VUtils {

// Density per solid angle of a direction reflected about a GGX half vector drawn with
// density D(h) cos(theta_h): (alpha^2, wo . h, unit half vector h).
using MARVESK::brdf::ggxReflectionPdf;

inline float schlickFromIor(float c, float eta) {
    const float r = (1.0f - eta) / (1.0f + eta);
    return MARVESK::brdf::schlickFresnel(c, r * r);
}

// Unpolarised reflectance of a smooth dielectric boundary for direction d travelling towards
// it; etaA is the index beyond the boundary and etaB the index d travels in when d . n < 0
// (the two swap when d comes from the other side). Double precision throughout.
inline float fresnelDielectric(const simd::Vector3f& d, const simd::Vector3f& n, float etaA, float etaB) {
    if (etaA == etaB) return 0.0f;
    double c = -(double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z);
    double far = etaA, near = etaB;
    if (c < 0.0) {
        c = -c;
        std::swap(far, near);
    }
    const double ratio = near / far;
    const double g = 1.0 - (1.0 - c * c) * ratio * ratio;
    if (g < 0.0) return 1.0f;  // total internal reflection
    const double ct = std::sqrt(g);
    const double r1 = (ct * near - c * far) / (c * far + ct * near);
    const double r2 = (c * near - ct * far) / (ct * far + c * near);
    return float(0.5 * (r1 * r1 + r2 * r2));
}

// A GGX half vector around +z drawn with density D(h) cos(theta_h) per solid angle (u1 picks
// the polar angle, u2 the azimuth).
inline simd::Vector3f sampleGGXHalfVector(float alpha, float u1, float u2) {
    const float alpha2 = alpha * alpha;
    const float cos2 = std::min(1.0f, std::max(0.0f, (1.0f - u1) / ((alpha2 - 1.0f) * u1 + 1.0f)));
    const float cosTheta = squareRoot(cos2);
    const float sinTheta = squareRoot(1.0f - cos2);
    const float phi = MARVESK::brdf::kTwoPi * u2;
    return simd::Vector3f(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta);
}

// The density per solid angle with which sampleGGXHalfVector draws h.
inline float ggxHalfVectorDensity(float alpha, const simd::Vector3f& h) {
    return MARVESK::brdf::ggxDistribution(alpha * alpha, h) * h.z;
}

// d / |d|; a direction already of unit length (to float rounding) is taken as it is.
inline simd::Vector3f unitDirection(const simd::Vector3f& d) {
    const float len2 = simd::dot(d, d);
    if (std::fabs(len2 - 1.0f) <= 4e-7f) return d;
    return len2 > 0.0f ? d * (1.0f / squareRoot(len2)) : d;
}

struct CoatLobeValue {
    float weight = 0.0f;   // value / pdf
    float pdf = 0.0f;      // density per solid angle of the light direction
    float fresnel = 1.0f;
};

// Smooth coat: the weight is the Fresnel term alone and the density 1 (a mirror).
inline CoatLobeValue smoothCoatLobe(const simd::Vector3f& view, const simd::Vector3f& light, float eta) {
    const simd::Vector3f h = simd::normalize(view + light);
    CoatLobeValue r;
    r.fresnel = schlickFromIor(simd::dot(h, view), eta);
    r.pdf = 1.0f;
    r.weight = r.fresnel;
    return r;
}

// Rough coat: the lobe D F G / (4 cos_view) with the height-correlated Smith term over the
// density of the half-vector sampler; nothing for directions below the coat.
inline CoatLobeValue roughCoatLobe(const simd::Vector3f& view, const simd::Vector3f& light, float alpha, float eta) {
    const simd::Vector3f h = simd::normalize(view + light);
    const float m = simd::dot(h, view);
    CoatLobeValue r;
    if (!(light.z > 0.0f) || !(view.z > 0.0f) || !(m > 0.0f)) return r;
    const float alpha2 = alpha * alpha;
    // Height-correlated Smith G = 2 cos_light cos_view / q.
    const float q = MARVESK::brdf::GeometrySmithGGXHeightCorrelated<float>::quotient(
                        light.z, view.z, alpha2 * (1.0f - light.z * light.z), alpha2 * (1.0f - view.z * view.z))
                        .denominator;
    r.fresnel = schlickFromIor(m, eta);
    const float cosH = MARVESK::brdf::clampf(h.z, -1.0f, 1.0f);
    r.pdf = ggxReflectionPdf(alpha2, m, h);
    // value / pdf with value = D F G / (4 cos_view) and pdf = D cos_h / (4 m): D cancels, and so
    // does cos_view with G's numerator, leaving F 2 cos_light m / (q cos_h).
    const float w = r.pdf > 0.0f ? r.fresnel * (2.0f * light.z) * m / (q * cosH) : 0.0f;
    r.weight = std::isfinite(w) ? w : 0.0f;
    return r;
}

}  // namespace VUtils
