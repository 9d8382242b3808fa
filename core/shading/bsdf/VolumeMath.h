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

// A GGX microfacet normal drawn from the normals visible from direction v (local frame, z the
// macro normal, v.z > 0), with density G1(v) max(0, v.m) D(m) / v.z: the share of the boundary a
// ray from v meets. Drawn by visible area this way, every normal carries weight 1, where normals
// drawn by D(m) m.z would need max(0, v.m) G1(v) / (v.z m.z), unbounded at grazing views.
inline void sampleVisibleGGXNormal(float alpha, const double v[3], float u1, float u2, double m[3]) {
    // The view stretched to unit roughness, and a frame around it.
    double hx = double(alpha) * v[0], hy = double(alpha) * v[1], hz = v[2];
    const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl;
    hy /= hl;
    hz /= hl;
    const double lensq = hx * hx + hy * hy;
    double t1x = 1.0, t1y = 0.0;
    if (lensq > 0.0) {
        const double inv = 1.0 / std::sqrt(lensq);
        t1x = -hy * inv;
        t1y = hx * inv;
    }
    const double t2x = -hz * t1y, t2y = hz * t1x, t2z = hx * t1y - hy * t1x;  // H x T1
    // A point of the unit disk, its far half squeezed to the projected hemisphere's outline.
    const double r = std::sqrt(double(u1));
    const double phi = 2.0 * 3.14159265358979323846 * double(u2);
    const double p1 = r * std::cos(phi);
    const double s = 0.5 * (1.0 + hz);
    const double p2 = (1.0 - s) * std::sqrt(std::max(0.0, 1.0 - p1 * p1)) + s * r * std::sin(phi);
    const double pn = std::sqrt(std::max(0.0, 1.0 - p1 * p1 - p2 * p2));
    // Back to the rough configuration.
    const double ex = double(alpha) * (p1 * t1x + p2 * t2x + pn * hx);
    const double ey = double(alpha) * (p1 * t1y + p2 * t2y + pn * hy);
    const double ez = std::max(0.0, p2 * t2z + pn * hz);
    const double el = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (!(el > 0.0)) {
        m[0] = m[1] = 0.0;
        m[2] = 1.0;
        return;
    }
    m[0] = ex / el;
    m[1] = ey / el;
    m[2] = ez / el;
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
