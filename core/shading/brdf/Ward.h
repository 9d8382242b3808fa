// Ward specular lobes (isotropic and anisotropic) of SvbrdfWard materials.
// The lobe is the energy-bounded form f = exp(-slope^2 terms) * (s . s) / (pi ax ay s_z^4)
// with s = wo + wi, times Schlick's Fresnel term on f0.
#pragma once

#include <cmath>

#include <vray/simd.h>

#include "brdf/LocalFrame.h"
#include "brdf/MicrofacetFunctions.h"
#include "brdf/OrvBRDFModel.h"

namespace plugins {
namespace common {
namespace brdf {

struct WardLobeValue {
    float value = 0.0f;    // f * cos(wi)
    float fresnel = 0.0f;  // 0 where the lobe is not evaluated
};

// The lobe value and its sampling density for one pair of directions, from one exponential.
struct WardLobeTerms {
    float value = 0.0f;    // f * cos(wi)
    float fresnel = 0.0f;  // 0 where the lobe value is not evaluated
    float pdf = 0.0f;      // density of wi as the sampler draws it
};

// With the unit half vector h = s / |s|, the density's exponent
// -tan^2(theta_h) (cos^2(phi_h) / ax^2 + sin^2(phi_h) / ay^2) is -((h_x / ax)^2 + (h_y / ay)^2) / h_z^2,
// the value's exponent: both take exp once, and the density needs no angles. The value and the
// density keep their own guards (the value's on s, the density's on h and wo . h).
template <class V>
inline WardLobeTerms wardValueAndDensity(float alphaX, float alphaY, float f0, const V& wi, const V& wo) {
    WardLobeTerms out;
    if (!MARVESK::brdf::hasRoughness(alphaX, alphaY)) return out;
    const V s = MARVESK::brdf::halfVectorSum(wo, wi);
    if (!(s.z != 0.0f)) return out;  // a horizontal half vector: neither value nor density
    // Slopes over roughness, divided before squaring: alpha^2 of an axis of 1e-25
    // underflows to 0, and a zero slope over it would be 0 / 0.
    const float qx = s.x / s.z / alphaX;
    const float qy = s.y / s.z / alphaY;
    const float e = -(qx * qx + qy * qy);
    const float exponential = std::exp(e);
    const float s2 = MARVESK::brdf::dot3(s, s);
    const float invLength = 1.0f / std::sqrt(s2);
    // The lobe is even in s.z (a view below the horizon can turn it negative).
    if (wi.z > 0.0f && std::fabs(s.z) > MARVESK::brdf::kMinCosine) {
        const float sz2 = s.z * s.z;
        float v = MARVESK::brdf::wardQuotient(exponential * s2, MARVESK::brdf::kPi * alphaX * alphaY * sz2 * sz2);
        if (f0 < 1.0f) {
            const float k = std::max(0.0f, MARVESK::brdf::dot3(s, wo) * invLength);
            out.fresnel = MARVESK::brdf::schlickFresnel(k, f0);
            v *= out.fresnel;
        } else {
            out.fresnel = 1.0f;
        }
        out.value = v * wi.z;
    }
    const float c = MARVESK::brdf::dot3(wo, s) * invLength;
    const float absCos = std::fabs(MARVESK::brdf::clampf(s.z * invLength, -1.0f, 1.0f));
    if (!(c > MARVESK::brdf::kMinCosine) || !(absCos > MARVESK::brdf::kMinCosine)) return out;
    // The sampler never draws exponents below -kWardExponentLimit; e is never positive.
    const float factor = e >= -MARVESK::brdf::kWardExponentLimit ? exponential : 0.0f;
    out.pdf = MARVESK::brdf::wardQuotient(factor * 0.25f, alphaX * MARVESK::brdf::kPi * alphaY * c * absCos * absCos * absCos);
    return out;
}

// The lobe value of a direction the samplers drew from the number u (at least 1e-8): the
// exponent they invert is ln u, so the value's exponential is u itself, as the density's is.
// The value keeps its own guards on s = wo + wi.
template <class V>
inline WardLobeValue wardSampledValue(float alphaX, float alphaY, float f0, float u, const V& wi, const V& wo) {
    WardLobeValue out;
    if (!(wi.z > 0.0f) || !MARVESK::brdf::hasRoughness(alphaX, alphaY)) return out;
    const V s = MARVESK::brdf::halfVectorSum(wo, wi);
    if (!(std::fabs(s.z) > MARVESK::brdf::kMinCosine)) return out;
    const float s2 = MARVESK::brdf::dot3(s, s);
    const float sz2 = s.z * s.z;
    float v = MARVESK::brdf::wardQuotient(u * s2, MARVESK::brdf::kPi * alphaX * alphaY * sz2 * sz2);
    if (f0 < 1.0f) {
        const float k = std::max(0.0f, MARVESK::brdf::dot3(s, wo) / std::sqrt(s2));
        out.fresnel = MARVESK::brdf::schlickFresnel(k, f0);
        v *= out.fresnel;
    } else {
        out.fresnel = 1.0f;
    }
    out.value = v * wi.z;
    return out;
}

// Weight and Fresnel factor of a direction drawn from u; a rejected one (density 0) carries none.
template <class V, class C, class F, class Params>
inline void finishWardSample(const Params* params, const V& wo, const V& wi, float alphaX, float alphaY, float u,
                             F& pdf, C& fresnel, C& weight) {
    if (pdf > 0.0f) {
        const WardLobeValue lobe = wardSampledValue(alphaX, alphaY, params->f0, u, wi, wo);
        weight = params->specularColor * (lobe.value / pdf);
        fresnel = C(lobe.fresnel);
    } else {
        weight = C(0.0f);
        fresnel = C(0.0f);
        pdf = 0.0f;
    }
}

template <class V, class C, class F>
class WardBase : public OrvBRDFModelT<V, C, F> {};

template <class V, class C, class F>
class OrvIsotropicWardBRDF : public WardBase<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        const float alpha = params->alpha;
        const WardLobeTerms lobe = wardValueAndDensity(alpha, alpha, params->f0, wi, wo);
        pdf = lobe.pdf;
        result = params->specularColor * lobe.value;
        fresnel = C(lobe.fresnel);
    }

    // u0 picks the polar angle, u1 the azimuth.
    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const float alpha = params->alpha;
        const float alpha2 = alpha * alpha;
        const float drawn = std::max(1e-8f, u[0]);
        const float t = std::sqrt(-std::log(drawn) * alpha2);
        // The polar angle atan(t) through its cosine and sine alone.
        const MARVESK::brdf::CosSin theta = MARVESK::brdf::cosSinOfArctangent(t);
        const float cosTheta = std::max(0.0f, theta.cos);
        const float phi = MARVESK::brdf::kTwoPi * u[1];
        float k = 0.0f;
        direction = MARVESK::brdf::reflectAboutSampledHalfVector(std::cos(phi), std::sin(phi), cosTheta, theta.sin,
                                                                 wo, k);
        pdf = direction.z > 0.0f ? MARVESK::brdf::wardSampledDensity(alpha2, drawn, k, cosTheta) : 0.0f;
        finishWardSample(params, wo, direction, alpha, alpha, drawn, pdf, fresnel, weight);
    }

};

template <class V, class C, class F>
class OrvAnisotropicWardBRDF : public WardBase<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        // An unrotated lobe (the common case) takes the directions as they are.
        const WardLobeTerms lobe =
            rot.turns ? wardValueAndDensity(params->alphaX, params->alphaY, params->f0, rot.toLobe(wi), rot.toLobe(wo))
                      : wardValueAndDensity(params->alphaX, params->alphaY, params->f0, wi, wo);
        pdf = lobe.pdf;
        result = params->specularColor * lobe.value;
        fresnel = C(lobe.fresnel);
    }

    // u0 picks the azimuth, u1 the polar angle.
    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        const V woL = rot.turns ? rot.toLobe(wo) : wo;
        V wiL;
        pdf = MARVESK::brdf::sampleAnisotropicWard(params->alphaX, params->alphaY, u[0], u[1], woL, wiL);
        // The number the sampler drew the polar angle from, as it clamps it.
        const float drawn = std::max(1e-8f, u[1]);
        finishWardSample(params, woL, wiL, params->alphaX, params->alphaY, drawn, pdf, fresnel, weight);
        direction = rot.turns ? rot.fromLobe(wiL) : wiL;
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins

extern template class plugins::common::brdf::WardBase<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::OrvIsotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::OrvAnisotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
