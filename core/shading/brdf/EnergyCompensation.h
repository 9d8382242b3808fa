// Energy-compensation policies of the energy-preserving GGX models. Each policy has two
// static operations:
// - specularCompensation(muI, muO, alpha, f0, specularAmount): the multiple-scattering
//   GGX lobe for one channel, already divided by pi (the caller multiplies by muI);
// - diffuseScale(muI, muO, alpha, f0): the share of light the compensated specular
//   layer leaves to the diffuse lobe for this pair of directions.
// Both are symmetric in muI and muO. Cosines outside [0, 1] are clamped first: the
// fits are polynomials and powers of the cosine that break down below the horizon.
#pragma once

#include <algorithm>
#include <cmath>

#include "brdf/AlbedoTables.h"
#include "brdf/MicrofacetFunctions.h"

namespace MARVESK {
namespace brdf {

constexpr float kMinCompensationTerm = 1e-5f;

inline float unitCosine(float mu) { return clampf(std::fmax(mu, 0.0f), 0.0f, 1.0f); }

// Kulla-Conty multiple-scattering lobe from the single-scattering albedo at both
// cosines (given as 1 - E) and its average (given as 1 - E_avg).
inline float multipleScatteringLobe(float oneMinusEavg, float oneMinusEi, float oneMinusEo, float f0,
                                    float specularAmount) {
    float first = 0.0f;
    if (!(oneMinusEavg < kMinCompensationTerm)) {
        const float ab = oneMinusEi * oneMinusEo;
        if (!(ab < kMinCompensationTerm)) first = ab / oneMinusEavg * kInvPi;
    }
    // Average Schlick Fresnel 20/21 f0 + 1/21, faded by the specular amount.
    const float fAvg = std::min(1.0f, (f0 * 0.952381f + 0.047619f) * specularAmount);
    const float eAvg = 1.0f - oneMinusEavg;
    const float d = 1.0f - fAvg * oneMinusEavg;
    const float second = d < kMinCompensationTerm ? 0.0f : fAvg * fAvg * eAvg / d;
    return first * second;
}

// Diffuse scale from the compensated specular albedo at both cosines and its average.
inline float diffuseScaleFromAlbedos(float specularAverage, float specularAlbedoI, float specularAlbedoO) {
    const float oneMinusAvg = std::max(0.0f, 1.0f - specularAverage);
    if (oneMinusAvg < kMinCompensationTerm) return 0.0f;  // the specular layer reflects everything
    const float a = std::max(0.0f, 1.0f - specularAlbedoI);
    const float b = std::max(0.0f, 1.0f - specularAlbedoO);
    return a * b / oneMinusAvg;
}

// ---------------------------------------------------------------- fits

// Average albedo of the single-scattering lobe, polynomial in alpha.
inline float dassaultAverageAlbedo(float alpha) {
    return (((2.2268f - 0.83397f * alpha) * alpha - 1.8695f) * alpha - 0.113f) * alpha + 1.0f;
}

// 1 - E(mu) of the single-scattering lobe, polynomial in alpha and mu.
inline float dassaultOneMinusDirectionalAlbedo(float alpha, float mu) {
    mu = unitCosine(mu);
    const float h = ((0.73343f * alpha - 2.6175f) * alpha + 2.772f) * alpha - 0.20277f;
    const float p = (((4.51786f * mu - 13.70343f) * mu + 15.8884f) * mu - 9.11369f) * mu + 3.09507f;
    return clampf(1.4594f * alpha * mu * h * p, 0.0f, 1.0f);
}

// A ratio of the Kulla-Conty fits: 1 where only the denominator vanishes, 0 where both do.
inline float kullaContyRatio(double numerator, double denominator) {
    if (numerator > 1e-5 && denominator < 1e-7) return 1.0f;
    if (!(denominator >= 1e-7)) return 0.0f;
    return std::max(0.0f, float(numerator) / float(denominator));
}

// 1 - E_avg as a rational function of r = sqrt(alpha).
inline float kullaContyOneMinusAverageAlbedo(float r) {
    const float num = 0.592665f * r * r * r;
    const float den = 1.0f - 1.47034f * r + 1.47196f * r * r;
    return kullaContyRatio(num, den);
}

// 1 - E(mu) as a rational function of r = sqrt(alpha) and mu.
inline float kullaContyOneMinusDirectionalAlbedo(float r, float mu) {
    mu = unitCosine(mu);
    const float r2 = r * r;
    const float r3 = r2 * r;
    const float r4 = r2 * r2;
    const float a1 = 0.0632331f * mu + 3.1434f * r - 7.47567f * r2 + 13.0482f * r3 - 7.0401f * r4;
    const float a2 = 4.07985f * r - 0.170718f * std::sqrt(mu) - 11.5295f * r2 + 18.4967f * r3 - 9.23618f * r4;
    const double a1d = a1, a2d = a2, mud = mu;
    const double a1Cubed = a1d * a1d * a1d, a2Cubed = a2d * a2d * a2d;
    const float num = float(a2Cubed * a2Cubed * std::sqrt(mud * std::sqrt(mud)));  // a2^6 mu^0.75
    const float den = float(a1Cubed * a1Cubed + mud * mud);
    return kullaContyRatio(num, den);
}

// Albedo of the compensated specular lobe with Schlick's Fresnel (fit in f0 and alpha).
inline float fittedSpecularAverageAlbedo(float alpha, float f0) {
    return f0 + f0 * (1.0f - f0) * (-0.33263f * alpha - 0.072359f);
}

inline float fittedSpecularDirectionalAlbedo(float alpha, float f0, float mu) {
    mu = unitCosine(mu);
    const float m = 1.0f - mu;
    const float m5 = m * m * m * m * m;
    const float s = 1.0f - alpha;
    const float s5 = s * s * s * s * s;
    return (f0 + (1.0f - f0) * m5) * s5 + (0.95238f * f0 + 0.04762f) * (1.0f - s5);
}

inline float fittedDiffuseScale(float muI, float muO, float alpha, float f0) {
    return diffuseScaleFromAlbedos(fittedSpecularAverageAlbedo(alpha, f0),
                                   fittedSpecularDirectionalAlbedo(alpha, f0, muI),
                                   fittedSpecularDirectionalAlbedo(alpha, f0, muO));
}

// ---------------------------------------------------------------- policies

// No compensation: the plain single-scattering lobe and an unscaled diffuse lobe.
template <class T>
struct EnergyPreservationGGXNone {
    static T specularCompensation(T, T, T, T, T) { return T(0); }
    static T diffuseScale(T, T, T, T) { return T(1); }
};

// Tabulated == 1: E and E_avg from the albedo tables; 0: the polynomial fits.
// Revision 1 is the only one built.
template <class T, int Revision, int Tabulated>
struct EnergyPreservationDSPBR {
    static_assert(Revision == 1, "only revision 1 of the compensation exists");

    static T specularCompensation(T muI, T muO, T alpha, T f0, T specularAmount) {
        if (Tabulated) {
            const T r = std::sqrt(std::fmax(alpha, T(0)));
            const T oneMinusEavg = T(1) - std::min(T(1), lookupLinear(r));
            const T a = clampf(T(1) - lookupBilinear(GGXDirectionalAlbedo, r, unitCosine(muI)), 0.0f, 1.0f);
            const T b = clampf(T(1) - lookupBilinear(GGXDirectionalAlbedo, r, unitCosine(muO)), 0.0f, 1.0f);
            return multipleScatteringLobe(oneMinusEavg, a, b, f0, specularAmount);
        }
        const T oneMinusEavg = T(1) - std::min(T(1), dassaultAverageAlbedo(alpha));
        return multipleScatteringLobe(oneMinusEavg, dassaultOneMinusDirectionalAlbedo(alpha, muI),
                                      dassaultOneMinusDirectionalAlbedo(alpha, muO), f0, specularAmount);
    }

    static T diffuseScale(T muI, T muO, T alpha, T f0) {
        if (Tabulated) {
            const T r = std::sqrt(std::fmax(alpha, T(0)));
            return diffuseScaleFromAlbedos(lookupBilinear(SpecularAverageAlbedo, f0, r),
                                           lookupTrilinear(SpecularDirectionalAlbedo, f0, r, unitCosine(muI)),
                                           lookupTrilinear(SpecularDirectionalAlbedo, f0, r, unitCosine(muO)));
        }
        return fittedDiffuseScale(muI, muO, alpha, f0);
    }
};

// Kulla-Conty's rational fits in r = sqrt(alpha) for the specular term; the diffuse
// scale is the same fit as the Dassault policy.
template <class T, int Revision>
struct EnergyPreservationGGXKullaConty {
    static_assert(Revision == 1, "only revision 1 of the compensation exists");

    static T specularCompensation(T muI, T muO, T alpha, T f0, T specularAmount) {
        const T r = std::sqrt(std::fmax(alpha, T(0)));
        return multipleScatteringLobe(kullaContyOneMinusAverageAlbedo(r),
                                      kullaContyOneMinusDirectionalAlbedo(r, muI),
                                      kullaContyOneMinusDirectionalAlbedo(r, muO), f0, specularAmount);
    }

    static T diffuseScale(T muI, T muO, T alpha, T f0) { return fittedDiffuseScale(muI, muO, alpha, f0); }
};

}  // namespace brdf
}  // namespace MARVESK
