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

// Weight (value over density) and Fresnel factor of a direction wi that a sampler drew by
// reflecting wo about the unit half vector h, with c = |h . wo| and h_z = cos(theta_h). Then
// s = wo + wi = 2 c h, and the value u (s . s) / (pi ax ay s_z^4) F wi_z over the density
// u / (4 pi ax ay c h_z^3) is F wi_z / (c h_z), with Fresnel's cosine s . wo / |s| = c: no
// exponential, no length of s. The value's own guards on s stay (a density above 0 leaves
// c h_z above 1e-16, while s_z = 2 c h_z may still fall below them).
template <class V, class C, class Params>
inline void wardSampleWeight(const Params* params, float alphaX, float alphaY, const V& wo, const V& wi, float c,
                             float cosThetaH, C& fresnel, C& weight) {
    const float sz = wo.z + wi.z;
    const float sz2 = sz * sz;
    if (!(wi.z > 0.0f) || !(std::fabs(sz) > MARVESK::brdf::kMinCosine) ||
        !(MARVESK::brdf::kPi * alphaX * alphaY * sz2 * sz2 >= MARVESK::brdf::kMinWardDenominator)) {
        weight = C(0.0f);
        fresnel = C(0.0f);
        return;
    }
    const float f0 = params->f0;
    const float f = f0 < 1.0f ? MARVESK::brdf::schlickFresnel(c, f0) : 1.0f;
    weight = params->specularColor * (f * wi.z / (c * cosThetaH));
    fresnel = C(f);
}

// Weight and Fresnel factor of a drawn direction; a rejected one (density 0) carries none.
template <class V, class C, class F, class Params>
inline void finishWardSample(const Params* params, const V& wo, const V& wi, float alphaX, float alphaY,
                             const MARVESK::brdf::WardDraw& draw, F& pdf, C& fresnel, C& weight) {
    pdf = draw.pdf;
    if (pdf > 0.0f) {
        wardSampleWeight(params, alphaX, alphaY, wo, wi, draw.c, draw.cosThetaH, fresnel, weight);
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
        MARVESK::brdf::WardDraw draw;
        draw.cosThetaH = cosTheta;
        direction = MARVESK::brdf::reflectAboutSampledHalfVector(std::cos(phi), std::sin(phi), cosTheta, theta.sin,
                                                                 wo, draw.c);
        draw.pdf = direction.z > 0.0f ? MARVESK::brdf::wardSampledDensity(alpha2, drawn, draw.c, cosTheta) : 0.0f;
        finishWardSample(params, wo, direction, alpha, alpha, draw, pdf, fresnel, weight);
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

    // u0 picks the azimuth, u1 the polar angle. The sampler's sine, cosine and logarithm come
    // first; the directions and the lobe's parameters are read after them.
    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        if (!MARVESK::brdf::hasRoughness(params->alphaX, params->alphaY)) {
            const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
            const V woL = rot.turns ? rot.toLobe(wo) : wo;
            const V mirror(-woL.x, -woL.y, woL.z);
            direction = rot.turns ? rot.fromLobe(mirror) : mirror;
            weight = C(0.0f);
            fresnel = C(0.0f);
            pdf = 0.0f;
            return;
        }
        const MARVESK::brdf::WardNumbers numbers = MARVESK::brdf::wardNumbers(u[0], u[1]);
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        const V woL = rot.turns ? rot.toLobe(wo) : wo;
        const float alphaX = params->alphaX, alphaY = params->alphaY;
        V wiL;
        const MARVESK::brdf::WardDraw draw = MARVESK::brdf::drawAnisotropicWard(alphaX, alphaY, u[0], numbers, woL, wiL);
        finishWardSample(params, woL, wiL, alphaX, alphaY, draw, pdf, fresnel, weight);
        direction = rot.turns ? rot.fromLobe(wiL) : wiL;
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins

extern template class plugins::common::brdf::WardBase<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::OrvIsotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::OrvAnisotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
