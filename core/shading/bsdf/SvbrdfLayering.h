// The scalar rules the SVBRDF BSDF layers its lobes with, kept apart from the plumbing so that
// light evaluation, the queries and the tests share one definition of each.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <vray/simd.h>

namespace VUtils {

// Light probabilities below this turn a weighted lobe off.
constexpr float kMinLightProbability = 1e-12f;
// Floor of the transmission factor's denominators.
constexpr double kMinTransmissionDenominator = 1e-10;

// Power-heuristic weight of a light sample against the BSDF's own sample of the same
// direction, from the ratio p/P of the BSDF's ray probability for it (2 pi times the lobe
// density, times the coat's scale) to the light's. Written as 1 / (1 + (p/P)^2): the textbook
// P^2 / (P^2 + p^2) overflows single precision once P or p passes 1.8e19. An undefined or
// overwhelming ratio gives 0.
inline float powerHeuristic(float ratio) {
    if (!(ratio < 1e18f)) return 0.0f;
    return 1.0f / (1.0f + ratio * ratio);
}

// The same from the two probabilities; a light probability below the smallest turns the lobe off.
inline float lightWeight(float lightProbability, float bsdfRayProbability) {
    if (!(lightProbability >= kMinLightProbability)) return 0.0f;
    return powerHeuristic(bsdfRayProbability * (1.0f / lightProbability));
}

// An index of refraction below 1 is read as the inverse ratio, capped at 1e4; other values
// (0 = no dielectric, indices >= 1) stay.
inline float indexAboveOne(float ior) {
    if (ior > 0.0f && ior < 1.0f) return std::min(std::max(1.0f / ior, 1.0f), 1e4f);
    return ior;
}

inline float maxChannel(const simd::Color3f& c) { return std::max(c.r, std::max(c.g, c.b)); }

// Share k of the specular reflectance that the transmission colour leaves to reflect:
// min((1 - max T) / f0, max specular). A zero or negative f0 is floored, so that a surface
// without specular reflectance keeps its whole specular share rather than dividing by 0.
inline double transmissionSpecularShare(float f0, float maxTransmission, float maxSpecular) {
    const double f = std::max(double(f0), kMinTransmissionDenominator);
    return std::min((1.0 - double(maxTransmission)) / f, double(maxSpecular));
}

// Per channel T / (1 - f0 k) without the coverage: the light a transmissive surface passes
// at normal incidence. 1 - f0 k is at least max T, so the factor stays within [0, 1] for T and
// f0 in [0, 1]; a black transmission colour passes nothing. Textures may hold any value, so the
// denominator is floored and the factor clamped to [0, 1] all the same.
inline simd::Color3f transmissionFactor(float f0, const simd::Color3f& T, const simd::Color3f& specular,
                                        double* share = nullptr) {
    const float maxT = maxChannel(T);
    const double k = transmissionSpecularShare(f0, maxT, maxChannel(specular));
    if (share) *share = k;
    if (!(maxT > 0.0f)) return simd::Color3f(0.0f);
    const double d = std::max(1.0 - double(f0) * k, kMinTransmissionDenominator);
    simd::Color3f out;
    for (int i = 0; i < 3; ++i) out.f[i] = float(std::min(std::max(double(T.f[i]) / d, 0.0), 1.0));
    out.f[3] = out.f[2];
    return out;
}

}  // namespace VUtils
