// Energy-compensation policies of the energy-preserving GGX models. Each policy has two
// static operations:
// - specularCompensation(cosThetaI, cosThetaO, alpha, f0, specularAmount): the
//   multiple-scattering GGX lobe for one channel, already divided by pi (the caller
//   multiplies by cosThetaI);
// - diffuseScale(cosThetaI, cosThetaO, alpha, f0): the share of light the compensated
//   specular layer leaves to the diffuse lobe for this pair of directions.
// and singleScatteringLoss, the part of the specular term that does not depend on f0, so
// that a lobe with one f0 per colour channel looks its albedos up once.
// Both operations are symmetric in the two cosines. Cosines outside [0, 1] are clamped
// first: the fits are polynomials and powers of the cosine that break down below the
// horizon (the table lookups clamp their coordinates themselves).
#pragma once

#include <algorithm>
#include <cmath>

#include "brdf/AlbedoTables.h"
#include "brdf/MicrofacetFunctions.h"

namespace MARVESK {
namespace brdf {

constexpr float kMinCompensationTerm = 1e-5f;

inline float unitCosine(float cosTheta) { return cosTheta > 0.0f ? (cosTheta < 1.0f ? cosTheta : 1.0f) : 0.0f; }

// What the single-scattering lobe loses: 1 - E(mu_i), 1 - E(mu_o) and 1 - E_avg.
struct SingleScatteringLoss {
    float atI = 0.0f;
    float atO = 0.0f;
    float average = 0.0f;
};

// (1 - E(mu_i)) (1 - E(mu_o)) / (pi (1 - E_avg)): the multiple-scattering lobe without its
// Fresnel factor; 0 where the lobe loses (almost) nothing.
inline float multipleScatteringShape(const SingleScatteringLoss& loss) {
    if (loss.average < kMinCompensationTerm) return 0.0f;
    const float ab = loss.atI * loss.atO;
    return ab < kMinCompensationTerm ? 0.0f : ab / loss.average * kInvPi;
}

// F_avg^2 E_avg / (1 - F_avg (1 - E_avg)) for one channel's f0, with the average Schlick
// Fresnel term 20/21 f0 + 1/21 faded by the specular amount.
inline float multipleScatteringFresnel(float oneMinusEavg, float f0, float specularAmount) {
    const float fAvg = std::min(1.0f, (f0 * 0.952381f + 0.047619f) * specularAmount);
    const float d = 1.0f - fAvg * oneMinusEavg;
    return d < kMinCompensationTerm ? 0.0f : fAvg * fAvg * (1.0f - oneMinusEavg) / d;
}

// Kulla-Conty multiple-scattering lobe from the single-scattering albedo at both
// cosines (given as 1 - E) and its average (given as 1 - E_avg).
inline float multipleScatteringLobe(float oneMinusEavg, float oneMinusEi, float oneMinusEo, float f0,
                                    float specularAmount) {
    const SingleScatteringLoss loss{oneMinusEi, oneMinusEo, oneMinusEavg};
    return multipleScatteringShape(loss) * multipleScatteringFresnel(oneMinusEavg, f0, specularAmount);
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

// 1 - E(mu) = 1.4594 alpha mu h(alpha) P(mu); roughnessFactor = 1.4594 alpha h(alpha).
inline float dassaultRoughnessFactor(float alpha) {
    return 1.4594f * alpha * (((0.73343f * alpha - 2.6175f) * alpha + 2.772f) * alpha - 0.20277f);
}

inline float dassaultOneMinusDirectionalAlbedoFromFactor(float roughnessFactor, float cosTheta) {
    const float mu = unitCosine(cosTheta);
    const float p = (((4.51786f * mu - 13.70343f) * mu + 15.8884f) * mu - 9.11369f) * mu + 3.09507f;
    return clampf(roughnessFactor * mu * p, 0.0f, 1.0f);
}

// 1 - E(mu) of the single-scattering lobe, polynomial in alpha and mu.
inline float dassaultOneMinusDirectionalAlbedo(float alpha, float cosTheta) {
    return dassaultOneMinusDirectionalAlbedoFromFactor(dassaultRoughnessFactor(alpha), cosTheta);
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

// The parts of the Kulla-Conty directional fit that depend on r = sqrt(alpha) alone.
struct KullaContyRoughness {
    float a1;  // a1 without its 0.0632331 mu term
    float a2;  // a2 without its -0.170718 sqrt(mu) term
};

inline KullaContyRoughness kullaContyRoughness(float r) {
    const float r2 = r * r;
    const float r3 = r2 * r;
    const float r4 = r2 * r2;
    return {3.1434f * r - 7.47567f * r2 + 13.0482f * r3 - 7.0401f * r4,
            4.07985f * r - 11.5295f * r2 + 18.4967f * r3 - 9.23618f * r4};
}

// 1 - E(mu) = a2^6 mu^0.75 / (a1^6 + mu^2); the sixth powers in double precision.
inline float kullaContyOneMinusDirectionalAlbedo(const KullaContyRoughness& k, float cosTheta) {
    const float mu = unitCosine(cosTheta);
    const float sqrtMu = std::sqrt(mu);
    const double a1 = double(0.0632331f * mu + k.a1);
    const double a2 = double(k.a2 - 0.170718f * sqrtMu);
    const double a1Cubed = a1 * a1 * a1, a2Cubed = a2 * a2 * a2;
    const float muPow075 = std::sqrt(mu * sqrtMu);
    return kullaContyRatio(double(float(a2Cubed * a2Cubed) * muPow075), double(float(a1Cubed * a1Cubed + mu * mu)));
}

// 1 - E(mu) as a rational function of r = sqrt(alpha) and mu.
inline float kullaContyOneMinusDirectionalAlbedo(float r, float cosTheta) {
    return kullaContyOneMinusDirectionalAlbedo(kullaContyRoughness(r), cosTheta);
}

// Albedo of the compensated specular lobe with Schlick's Fresnel (fit in f0 and alpha).
inline float fittedSpecularAverageAlbedo(float alpha, float f0) {
    return f0 + f0 * (1.0f - f0) * (-0.33263f * alpha - 0.072359f);
}

// The fit's directional albedo, (f0 + (1 - f0)(1 - mu)^5) s + fAvg (1 - s), with
// s = (1 - alpha)^5 and fAvg = 0.95238 f0 + 0.04762.
struct FittedSpecularAlbedo {
    float f0, s, fAvgTerm;

    FittedSpecularAlbedo(float alpha, float f0) : f0(f0) {
        const float t = 1.0f - alpha;
        s = t * t * t * t * t;
        fAvgTerm = (0.95238f * f0 + 0.04762f) * (1.0f - s);
    }

    float at(float cosTheta) const {
        const float m = 1.0f - unitCosine(cosTheta);
        const float m2 = m * m;
        return (f0 + (1.0f - f0) * (m2 * m2 * m)) * s + fAvgTerm;
    }
};

inline float fittedSpecularDirectionalAlbedo(float alpha, float f0, float cosTheta) {
    return FittedSpecularAlbedo(alpha, f0).at(cosTheta);
}

inline float fittedDiffuseScale(float cosThetaI, float cosThetaO, float alpha, float f0) {
    const FittedSpecularAlbedo albedo(alpha, f0);
    return diffuseScaleFromAlbedos(fittedSpecularAverageAlbedo(alpha, f0), albedo.at(cosThetaI), albedo.at(cosThetaO));
}

// ---------------------------------------------------------------- policies

// No compensation: the plain single-scattering lobe and an unscaled diffuse lobe.
template <class T>
struct EnergyPreservationGGXNone {
    static SingleScatteringLoss singleScatteringLoss(T, T, T) { return {}; }
    static T specularCompensation(T, T, T, T, T) { return T(0); }
    static T diffuseScale(T, T, T, T) { return T(1); }
};

// Tabulated == 1: E and E_avg from the albedo tables; 0: the polynomial fits.
// Revision 1 is the only one built.
template <class T, int Revision, int Tabulated>
struct EnergyPreservationDSPBR {
    static_assert(Revision == 1, "only revision 1 of the compensation exists");

    static SingleScatteringLoss singleScatteringLoss(T cosThetaI, T cosThetaO, T alpha) {
        SingleScatteringLoss loss;
        if (Tabulated) {
            const AxisPosition r = axisPosition(std::sqrt(std::max(alpha, T(0))), kGGXAlbedoSize);
            loss.average = T(1) - std::min(T(1), lookupLinear(r));
            loss.atI = clampf(
                T(1) - lookupBilinear(GGXDirectionalAlbedo, r, axisPosition(cosThetaI, kGGXAlbedoSize)),
                0.0f, 1.0f);
            loss.atO = clampf(
                T(1) - lookupBilinear(GGXDirectionalAlbedo, r, axisPosition(cosThetaO, kGGXAlbedoSize)),
                0.0f, 1.0f);
            return loss;
        }
        const float roughnessFactor = dassaultRoughnessFactor(alpha);
        loss.average = T(1) - std::min(T(1), dassaultAverageAlbedo(alpha));
        loss.atI = dassaultOneMinusDirectionalAlbedoFromFactor(roughnessFactor, cosThetaI);
        loss.atO = dassaultOneMinusDirectionalAlbedoFromFactor(roughnessFactor, cosThetaO);
        return loss;
    }

    static T specularCompensation(T cosThetaI, T cosThetaO, T alpha, T f0, T specularAmount) {
        const SingleScatteringLoss loss = singleScatteringLoss(cosThetaI, cosThetaO, alpha);
        return multipleScatteringShape(loss) * multipleScatteringFresnel(loss.average, f0, specularAmount);
    }

    static T diffuseScale(T cosThetaI, T cosThetaO, T alpha, T f0) {
        if (Tabulated) {
            const AxisPosition pf = axisPosition(f0, kSpecularAlbedoSize);
            const AxisPosition pr = axisPosition(std::sqrt(std::max(alpha, T(0))), kSpecularAlbedoSize);
            return diffuseScaleFromAlbedos(
                lookupBilinear(SpecularAverageAlbedo, pf, pr),
                lookupTrilinear(SpecularDirectionalAlbedo, pf, pr, axisPosition(cosThetaI, kSpecularAlbedoSize)),
                lookupTrilinear(SpecularDirectionalAlbedo, pf, pr, axisPosition(cosThetaO, kSpecularAlbedoSize)));
        }
        return fittedDiffuseScale(cosThetaI, cosThetaO, alpha, f0);
    }
};

// Kulla-Conty's rational fits in r = sqrt(alpha) for the specular term; the diffuse
// scale is the same fit as the Dassault policy.
template <class T, int Revision>
struct EnergyPreservationGGXKullaConty {
    static_assert(Revision == 1, "only revision 1 of the compensation exists");

    static SingleScatteringLoss singleScatteringLoss(T cosThetaI, T cosThetaO, T alpha) {
        const T r = std::sqrt(std::max(alpha, T(0)));
        const KullaContyRoughness k = kullaContyRoughness(r);
        return {kullaContyOneMinusDirectionalAlbedo(k, cosThetaI), kullaContyOneMinusDirectionalAlbedo(k, cosThetaO),
                kullaContyOneMinusAverageAlbedo(r)};
    }

    static T specularCompensation(T cosThetaI, T cosThetaO, T alpha, T f0, T specularAmount) {
        const SingleScatteringLoss loss = singleScatteringLoss(cosThetaI, cosThetaO, alpha);
        return multipleScatteringShape(loss) * multipleScatteringFresnel(loss.average, f0, specularAmount);
    }

    static T diffuseScale(T cosThetaI, T cosThetaO, T alpha, T f0) {
        return fittedDiffuseScale(cosThetaI, cosThetaO, alpha, f0);
    }
};

}  // namespace brdf
}  // namespace MARVESK
