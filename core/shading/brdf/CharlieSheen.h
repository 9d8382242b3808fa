// Charlie sheen lobe: an inverted-sine microfacet distribution with a fitted Smith
// term, coloured by sheenColor and shaped by sheenRoughness; it also tells how much
// light it leaves for the lobes under it.
#pragma once

#include <cmath>

#include <vray/simd.h>

#include "brdf/HemisphereSampling.h"
#include "brdf/LocalFrame.h"
#include "brdf/MicrofacetFunctions.h"
#include "brdf/OrvBRDFModel.h"
#include "math/ScalarMath.h"

namespace plugins {
namespace common {
namespace brdf {

constexpr int kSheenAlbedoRows = 16;
constexpr int kSheenAlbedoColumns = 16;
// Rows, columns, then per roughness row (r = i / 15) and cosine column (mu = j / 15) the
// lobe's directional albedo, raised where the bilinear lookup would otherwise tell less
// than the lobe reflects between nodes (tools/albedo_tables writes it).
extern const float SheenAlbedoTable[2 + kSheenAlbedoRows * kSheenAlbedoColumns];

// Cosines within 0.01 degree of the horizon reflect nothing.
constexpr float kSheenHorizonCosine = 0.00017453292f;
// The distribution's exponent is 1 / roughness; a zero roughness is taken as this.
constexpr float kMinSheenRoughness = 1e-3f;

// Fitted log of the Charlie Lambda for cosine x and roughness r.
inline float charlieLambdaFit(float x, float r) {
    x = MARVESK::brdf::clampf(x, 0.0f, 1.0f);
    const float t = (1.0f - r) * (1.0f - r);
    const float s = 1.0f - t;
    const float a = 21.5473f * s + 25.3245f * t;
    const float b = 3.82987f * s + 3.32435f * t;
    const float c = 0.19823f * s + 0.16801f * t;
    const float d = -1.9776f * s - 1.27393f * t;
    const float e = -4.32054f * s - 4.85967f * t;
    return a / (1.0f + b * std::pow(x, c)) + d * x + e;
}

inline float charlieLambda(float x, float r) {
    if (x < 0.5f) return std::exp(charlieLambdaFit(x, r));
    return std::exp(2.0f * charlieLambdaFit(0.5f, r) - charlieLambdaFit(1.0f - x, r));
}

// Smith's Lambda is what a direction of cosine x sees of the microsurface, less one:
// 1 + Lambda(x) = A(x) / x with A(x) = integral of D(h) max(0, w . h) dh. On the upper
// hemisphere of normals w . h >= sin(theta) sin(theta_h) cos(phi_h), so A(x) is at least
// sin(theta) times the area seen edge-on, A90 = (n + 2) / pi * integral_0^pi/2 sin^(n+2),
// n = 1 / r. The fit above is close to the true Lambda from r = 0.1 on; below it falls
// short of this bound (to 13 % of the true Lambda at the floor), and a grazing view then
// reflected up to six times what it received. The lobe takes the larger of the two: the fit stays wherever
// it respects the bound, which is everywhere from r = 0.094 on except within 0.5 % of
// Lambda near x = 0.018 for r of 0.78 to 0.95.
//
// A90 = sqrt(z / pi) * sqrt(z) Gamma(z + 1/2) / Gamma(z + 1) with z = 1 + 1 / (2r), the
// ratio by its asymptotic series (relative error 3e-4 at r = 1, below 1e-6 for r < 0.1).
inline float charlieEdgeOnArea(float roughness) {
    const float r = std::fmax(roughness, kMinSheenRoughness);
    const float z = 1.0f + 0.5f / r;
    const float iz = 1.0f / z;
    return std::sqrt(z * MARVESK::brdf::kInvPi) * (1.0f + iz * (-0.125f + iz * (0.0078125f + iz * 0.0048828125f)));
}

// Lambda for cosine x, never below the visible-area bound.
inline float charlieShadowingLambda(float x, float roughness, float edgeOnArea) {
    const float c = MARVESK::brdf::clampf(x, kSheenHorizonCosine, 1.0f);
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - c * c));
    return std::fmax(charlieLambda(x, roughness), sinTheta * edgeOnArea / c - 1.0f);
}

// D(h) for sin^2(theta_h) = 1 - mu_h^2; the power runs in double precision because
// the exponent 1 / r gets large for smooth sheen.
inline float charlieDistribution(float cosThetaH, float roughness) {
    const double r = std::fmax(roughness, kMinSheenRoughness);
    const double sin2 = std::fmax(0.0, 1.0 - double(cosThetaH) * double(cosThetaH));
    return float((1.0 / r + 2.0) * double(MARVESK::brdf::kInvTwoPi) * std::pow(sin2, 0.5 / r));
}

// f * cos(wi) of a white sheen lobe.
inline float charlieSheenValue(float cosThetaO, float cosThetaI, float cosThetaH, float roughness) {
    if (!(cosThetaO >= kSheenHorizonCosine) || !(cosThetaI >= kSheenHorizonCosine)) return 0.0f;
    const float area = charlieEdgeOnArea(roughness);
    const float g = 1.0f / (1.0f + charlieShadowingLambda(cosThetaO, roughness, area) +
                            charlieShadowingLambda(cosThetaI, roughness, area));
    return g * charlieDistribution(cosThetaH, roughness) / (4.0f * cosThetaO);
}

// Bilinear lookup of SheenAlbedoTable at roughness r and cosine mu, both clamped to
// [0, 1] so that values just outside the range read the border rows.
inline float sheenAlbedoLookup(float r, float mu) {
    const int rows = int(SheenAlbedoTable[0]);
    const int cols = int(SheenAlbedoTable[1]);
    const float* t = SheenAlbedoTable + 2;
    const float x = float(rows - 1) * MARVESK::brdf::clampf(std::fmax(r, 0.0f), 0.0f, 1.0f);
    const float y = float(cols - 1) * MARVESK::brdf::clampf(std::fmax(mu, 0.0f), 0.0f, 1.0f);
    // x and y are neither negative nor NaN: truncation is the floor.
    const int i0 = int(x);
    const int j0 = int(y);
    const int i1 = std::min(i0 + 1, rows - 1);
    const int j1 = std::min(j0 + 1, cols - 1);
    const float fx = x - float(i0);
    const float fy = y - float(j0);
    return (1.0f - fx) * (1.0f - fy) * t[i0 * cols + j0] + fx * (1.0f - fy) * t[i1 * cols + j0] +
           (1.0f - fx) * fy * t[i0 * cols + j1] + fx * fy * t[i1 * cols + j1];
}

using VUtils::largerOf;

template <class V, class C, class F>
class CharlieSheenBRDF final : public OrvSheenBRDFModelT<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;

    // samplingMode: true draws directions uniformly over the upper hemisphere,
    // false cosine-weighted.
    explicit CharlieSheenBRDF(bool samplingMode) : samplingMode(samplingMode) {}

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        fresnel = C(0.0f);
        F scratch = 1.0f;
        CharlieSheenBRDF::evalWithAttenuation(result, params, wo, wi, scratch, pdf);
    }

    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        fresnel = C(1.0f);
        F scratch = 1.0f;
        sampleWithAttenuation(direction, params, u, wo, scratch, pdf, weight);
    }

    void albedo(C& result, const Params* params, const V& /*wo*/, const V& /*wi*/) const override {
        result = params->sheenColor;
    }

    // Share of light the sheen leaves for the lobes under it, in [0, 1].
    F layerAttenuation(const Params* params, const V& wo, const V& wi) const override {
        const float r = params->sheenRoughness;
        const float eo = sheenAlbedoLookup(r, std::max(0.0f, float(wo.z)));
        const float ei = sheenAlbedoLookup(r, std::max(0.0f, float(wi.z)));
        const C& c = params->sheenColor;
        const float m = largerOf(c[0], largerOf(c[1], c[2]));
        return MARVESK::brdf::clampf(1.0f - m * std::max(eo, ei), 0.0f, 1.0f);
    }

    void evalWithAttenuation(C& result, const Params* params, const V& wo, const V& wi, F& /*attenuation*/,
                             F& pdf) const override {
        V h = MARVESK::brdf::halfVectorSum(wo, wi);
        MARVESK::brdf::normalizeInPlace(h);
        const float value = charlieSheenValue(std::max(0.0f, float(wo.z)), std::max(0.0f, float(wi.z)),
                                              std::max(0.0f, float(h.z)), params->sheenRoughness);
        pdf = density(wi);
        result = params->sheenColor * value;
    }

    void sampleWithAttenuation(V& direction, const Params* params, const F* u, const V& wo, F& attenuation,
                               F& pdf, C& weight) const override {
        if (samplingMode) {
            const float z = u[0];
            const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
            const float phi = float(6.283185307179586 * double(u[1]));
            direction = V(std::cos(phi) * s, std::sin(phi) * s, z);
        } else {
            float unused = 0.0f;
            direction = sampleCosineHemisphere<V>(u[0], u[1], unused);
        }
        C value;
        evalWithAttenuation(value, params, wo, direction, attenuation, pdf);
        weight = pdf > 0.0f ? value * (1.0f / pdf) : C(0.0f);
    }

    bool samplingMode;

private:
    // Density of the directions sample() draws: both modes stay above the horizon.
    F density(const V& wi) const {
        if (samplingMode) return wi.z >= 0.0f ? MARVESK::brdf::kInvTwoPi : 0.0f;
        return cosineHemispherePdf(wi.z);
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins

extern template class plugins::common::brdf::CharlieSheenBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
