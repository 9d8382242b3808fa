// GGX specular lobes (isotropic and anisotropic) of SvbrdfGGX materials: single
// scattering with the separable Smith term and Schlick's Fresnel term on f0.
#pragma once

#include <cmath>

#include <vray/simd.h>

#include "brdf/LocalFrame.h"
#include "brdf/MicrofacetFunctions.h"
#include "brdf/OrvBRDFModel.h"

namespace plugins {
namespace common {
namespace brdf {

// value / density of a drawn GGX direction: (F G D / (4 mu_o)) / (D mu_h / (4 c)).
inline float ggxSampleWeight(float fresnel, float shadowing, float c, float cosThetaO, float cosThetaH) {
    if (!(cosThetaO > 0.0f) || !(cosThetaH > 0.0f)) return 0.0f;
    return shadowing * fresnel * c / (cosThetaO * cosThetaH);
}

// F G D(h) / (4 mu_o) of the isotropic lobe, written as in the shading code:
// D = q^2 / (pi a) with q = a / (mu_h^2 a + 1 - mu_h^2).
inline float isotropicGGXValue(float alpha2, float cosThetaO, float cosThetaH, float fresnel, float shadowing) {
    if (!(alpha2 > MARVESK::brdf::kRoughnessEpsilon) || !(cosThetaO > 0.0f)) return 0.0f;
    const float muH2 = cosThetaH * cosThetaH;
    const float q = alpha2 / (muH2 * alpha2 + (1.0f - muH2));
    const float d = muH2 < 1.0f ? q * q : 1.0f;
    return MARVESK::brdf::kInvFourPi / (alpha2 * cosThetaO) * (d * fresnel * shadowing);
}

template <class V, class C, class F>
class GGXBase : public OrvBRDFModelT<V, C, F> {};

template <class V, class C, class F>
class IsotropicGGXBRDF : public GGXBase<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;
    using Smith = MARVESK::brdf::GeometrySmithGGX<float>;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        const float alpha2 = params->alpha * params->alpha;
        V h = MARVESK::brdf::halfVectorSum(wo, wi);
        MARVESK::brdf::normalizeInPlace(h);
        const float c = MARVESK::brdf::dot3(wo, h);
        float value = 0.0f;
        float fr = 0.0f;
        if (wi.z > 0.0f && wo.z > 0.0f && c > 0.0f) {
            fr = MARVESK::brdf::schlickFresnel(c, params->f0);
            const float g = Smith::evaluate(wo.z, wi.z, alpha2, alpha2);
            value = isotropicGGXValue(alpha2, wo.z, h.z, fr, g);
        }
        pdf = MARVESK::brdf::ggxReflectionPdf(alpha2, c, MARVESK::brdf::clampf(h.z, -1.0f, 1.0f));
        result = params->specularColor * value;
        fresnel = C(fr);
    }

    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const float alpha2 = params->alpha * params->alpha;
        pdf = MARVESK::brdf::sampleIsotropicGGX(params->alpha, u[0], u[1], wo, direction);
        V h = MARVESK::brdf::halfVectorSum(wo, direction);
        MARVESK::brdf::normalizeInPlace(h);
        const float c = MARVESK::brdf::dot3(h, wo);
        if (c < 0.0f) {
            weight = C(0.0f);
            fresnel = C(0.0f);
            return;
        }
        const float fr = MARVESK::brdf::schlickFresnel(c, params->f0);
        const float g = Smith::evaluate(wo.z, direction.z, alpha2, alpha2);
        weight = pdf > 0.0f ? params->specularColor * ggxSampleWeight(fr, g, c, wo.z, h.z) : C(0.0f);
        fresnel = C(fr);
    }
};

template <class V, class C, class F>
class AnisotropicGGXBRDF : public GGXBase<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        const V woL = rot.toLobe(wo);
        const V wiL = rot.toLobe(wi);
        const float ax = params->alphaX;
        const float ay = params->alphaY;
        float value = 0.0f;
        float fr = 0.0f;
        if (wi.z > 0.0f && wo.z > 0.0f) {
            V h = MARVESK::brdf::halfVectorSum(woL, wiL);
            MARVESK::brdf::normalizeInPlace(h);
            const float c = MARVESK::brdf::dot3(woL, h);
            if (c > 0.0f) {
                fr = MARVESK::brdf::schlickFresnel(c, params->f0);
                if (MARVESK::brdf::hasRoughness(ax, ay)) {
                    const float g = MARVESK::brdf::anisotropicSmithGGX(woL, wiL, ax, ay);
                    const float shape = MARVESK::brdf::anisotropicGGXDistributionShape(h.z, h.x, h.y, ax, ay);
                    value = g * (shape * fr) * MARVESK::brdf::kInvFourPi / (woL.z * ax * ay);
                }
            }
        }
        pdf = MARVESK::brdf::anisotropicGGXReflectionPdf(ax, ay, woL, wiL);
        result = params->specularColor * value;
        fresnel = C(fr);
    }

    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        const V woL = rot.toLobe(wo);
        const float ax = params->alphaX;
        const float ay = params->alphaY;
        V wiL;
        pdf = MARVESK::brdf::sampleAnisotropicGGX(ax, ay, u[0], u[1], woL, wiL);
        direction = rot.fromLobe(wiL);
        V h = MARVESK::brdf::halfVectorSum(wiL, woL);
        MARVESK::brdf::normalizeInPlace(h);
        const float c = MARVESK::brdf::dot3(h, woL);
        if (c < 0.0f) {
            weight = C(0.0f);
            fresnel = C(0.0f);
            return;
        }
        const float fr = MARVESK::brdf::schlickFresnel(c, params->f0);
        const float g = MARVESK::brdf::anisotropicSmithGGX(woL, wiL, ax, ay);
        weight = pdf > 0.0f ? params->specularColor * ggxSampleWeight(fr, g, c, woL.z, h.z) : C(0.0f);
        fresnel = C(fr);
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins

extern template class plugins::common::brdf::GGXBase<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::IsotropicGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::AnisotropicGGXBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
