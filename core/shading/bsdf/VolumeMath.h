// The math of a participating medium: the Henyey-Greenstein phase function with its sampler,
// and free-flight sampling of a spectral medium by a mixture over its bands. Plain functions
// over plain arrays; the volumetric BSDF does the plumbing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <vray/simd.h>

namespace VUtils {

constexpr double kInvFourPi = 0.07957747154594767;
constexpr double kTwoPi = 6.283185307179586;

// |g| = 1 is a delta, whose density has no finite value: the phase function and its sampler
// both take g from [-0.999, 0.999]. Not-a-number means no preference (isotropic).
constexpr double kMaxPhaseAsymmetry = 0.999;

inline double clampPhaseAsymmetry(double g) {
    if (!(g == g)) return 0.0;
    return std::min(kMaxPhaseAsymmetry, std::max(-kMaxPhaseAsymmetry, g));
}

// Below this |g| the sampler's inversion divides by almost zero; the uniform sphere stands in.
constexpr double kIsotropicAsymmetry = 1e-6;

// Henyey-Greenstein density per solid angle of the cosine c between the propagation
// directions before and after scattering, from the prepared constants.
inline double hgPhase(double g, double phaseNorm, double c) {
    const double d = g * g + 1.0 - 2.0 * g * c;
    return phaseNorm / (std::sqrt(d) * d);
}

// cos(theta) of a scattering for a uniform u1; halfInvG is 0.5 / g.
inline double hgSampleCosTheta(double g, double halfInvG, double u1) {
    if (std::fabs(g) < kIsotropicAsymmetry) return 1.0 - 2.0 * u1;
    const double t = (1.0 - g * g) / (2.0 * g * u1 + 1.0 - g);
    return std::min(1.0, std::max(-1.0, (1.0 + g * g - t * t) * halfInvG));
}

// A direction at cos(theta) from the unit vector w, azimuth 2 pi u2.
inline simd::Vector3f directionAround(const simd::Vector3f& w, double cosTheta, double u2) {
    const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
    const double phi = kTwoPi * u2;
    simd::Vector3f u;
    if (std::fabs(w.x) > std::fabs(w.y)) {
        u = simd::Vector3f(-w.z, 0.0f, w.x) * (1.0f / std::sqrt(w.x * w.x + w.z * w.z));
    } else {
        u = simd::Vector3f(0.0f, w.z, -w.y) * (1.0f / std::sqrt(w.y * w.y + w.z * w.z));
    }
    const simd::Vector3f v = simd::cross(w, u);
    return u * float(std::cos(phi) * sinTheta) + v * float(std::sin(phi) * sinTheta) + w * float(cosTheta);
}

// Extinction that a coefficient from a texture may carry: not-a-number and negative values
// (no medium gains light) become 0, infinities a finite opaque value whose sums and products
// with distances stay free of not-a-number.
constexpr float kMaxCoefficient = 1e30f;

inline float cleanCoefficient(float sigma) {
    if (!(sigma > 0.0f)) return 0.0f;
    return std::min(sigma, kMaxCoefficient);
}

// exp(-distance * sigmaT) with 0 * infinity read as no extinction.
inline float transmittance(float distance, float sigmaT) {
    if (sigmaT == 0.0f) return 1.0f;
    return std::exp(-distance * sigmaT);
}

// Smallest band-mixture scattering probability of a medium that scatters at all, so that a
// faintly scattering medium is still explored.
constexpr float kMinScatterProbability = 0.25f;

// Largest single-scattering albedo over the bands that extinguish, raised to the floor above
// when positive; 0 when nothing scatters.
inline float scatterProbabilityOf(const float* sigmaS, const float* sigmaT, std::size_t bands) {
    float p = 0.0f;
    for (std::size_t i = 0; i < bands; ++i)
        if (sigmaT[i] > 0.0f) p = std::max(p, sigmaS[i] / sigmaT[i]);
    return p > 0.0f ? std::max(p, kMinScatterProbability) : 0.0f;
}

// Share of a rough boundary that a ray of direction cosine cosView (to the macro normal) meets
// on the microfacet of normal cosine cosFacet (to the macro normal) and cosine viewDotFacet (to
// the ray's reverse), drawn with density D(m) cos(theta_m): max(0, v.m) G1(v) / (v.n m.n), with
// Smith's GGX masking G1. Its mean over the drawn normals is 1, so a boundary that does not bend
// light (equal indices) passes everything, and a microfacet facing away from the ray gets 0.
inline float visibleFacetWeight(float alpha, float cosView, float cosFacet, float viewDotFacet) {
    if (!(viewDotFacet > 0.0f) || !(cosView > 0.0f) || !(cosFacet > 0.0f)) return 0.0f;
    const double c2 = double(cosView) * cosView;
    const double tan2 = std::max(0.0, 1.0 - c2) / c2;
    const double masking = 2.0 / (1.0 + std::sqrt(1.0 + double(alpha) * alpha * tan2));
    return float(double(viewDotFacet) * masking / (double(cosView) * cosFacet));
}

struct FreeFlight {
    bool scattered = false;
    float distance = 0.0f;  // medium units
    float pdf = 1.0f;       // density of the distance when scattered, else the probability of passing
};

// With probability P a band k is drawn uniformly and a distance from its exponential law,
// otherwise the flight passes; the flight scatters when that distance falls short of tMax.
// pdf is the mixture's: (P / n) sum T_i sigmaT_i when scattered, else the probability of not
// scattering before tMax. transmittanceOut receives T_i at the distance reached, per band.
inline FreeFlight sampleFreeFlight(const float* sigmaT, std::size_t bands, float scatterProbability, float tMax,
                                   float xiBand, float xiDist, float* transmittanceOut) {
    FreeFlight f;
    const float P = bands ? scatterProbability : 0.0f;
    float s = INFINITY;
    if (xiDist < P) {
        std::size_t k = std::size_t(std::max(0.0f, float(bands) * xiBand));
        k = std::min(k, bands - 1);
        if (sigmaT[k] > 0.0f) s = -std::log(1.0f - xiDist / P) / sigmaT[k];
    }
    f.scattered = tMax > s;
    f.distance = std::min(tMax, s);
    double sum = 0.0;
    for (std::size_t i = 0; i < bands; ++i) {
        transmittanceOut[i] = transmittance(f.distance, sigmaT[i]);
        sum += f.scattered ? double(transmittanceOut[i]) * sigmaT[i] : double(transmittanceOut[i]);
    }
    const double share = bands ? double(P) / double(bands) : 0.0;
    f.pdf = f.scattered ? float(share * sum) : float(1.0 - P + share * sum);
    return f;
}

}  // namespace VUtils
