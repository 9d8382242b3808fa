// Energy-preserving GGX specular lobes of EPSvbrdfGGX materials: single-scattering GGX
// with Schlick's Fresnel term and a Smith term, plus the multiple-scattering term of an
// energy-compensation policy. The Fresnel mode, the Smith term and the policy are
// template arguments, so the per-sample code carries no switch on the variants.
//
// FresnelMode 0: scalar Schlick term on f0, normalised by f0 and tinted by specularColor.
// FresnelMode 1: Schlick's term per colour channel with F0 = f0 * specularColor.
#pragma once

#include <algorithm>
#include <cmath>

#include "brdf/EnergyCompensation.h"
#include "brdf/LocalFrame.h"
#include "brdf/MicrofacetFunctions.h"
#include "brdf/OrvBRDFModel.h"

namespace plugins {
namespace common {
namespace brdf {

// Fresnel mode 0 divides by f0; below this the normalisation would grow without bound,
// so f0 is taken as this value there (the weight at normal incidence stays exact).
constexpr float kMinNormalisedF0 = 1e-3f;

// What the energy-preserving templates share: the Fresnel weight and the
// multiple-scattering part. Revision 1 is the only one built.
template <class V, class C, class F, int FresnelMode, int Revision, class Smith, class Policy>
class EPGGXBase {
    static_assert(FresnelMode == 0 || FresnelMode == 1, "Fresnel mode is 0 or 1");
    static_assert(Revision == 1, "only revision 1 of the energy-preserving models exists");

public:
    using Params = ModelParamsT<V, C, F>;

    // Per-channel Fresnel weight for c = wo . h, specular amount included.
    static C fresnelWeight(const Params* p, float c) {
        const C& sc = p->specularColor;
        if (FresnelMode == 1) {
            const float f0 = p->f0;
            return C(schlick(c, f0 * sc[0]), schlick(c, f0 * sc[1]), schlick(c, f0 * sc[2])) * p->specularAmount;
        }
        const float f0 = std::fmax(p->f0, kMinNormalisedF0);
        return sc * (MARVESK::brdf::schlickFresnel(c, f0) / f0 * p->specularAmount);
    }

    // Multiple-scattering part, already multiplied by the light cosine (none below the
    // horizon, where the lobe reflects nothing).
    static C multipleScattering(const Params* p, float muI, float muO) {
        const float cosI = std::max(0.0f, muI);
        const C& sc = p->specularColor;
        if (FresnelMode == 1) {
            return C(Policy::specularCompensation(muI, muO, p->alpha, p->f0 * sc[0], p->specularAmount),
                     Policy::specularCompensation(muI, muO, p->alpha, p->f0 * sc[1], p->specularAmount),
                     Policy::specularCompensation(muI, muO, p->alpha, p->f0 * sc[2], p->specularAmount)) *
                   cosI;
        }
        return sc * (Policy::specularCompensation(muI, muO, p->alpha, p->f0, p->specularAmount) * cosI);
    }

    // Both parts together: s * fresnel + m, where s is the single-scattering value.
    static C combineLobes(const Params* p, float c, float single, float muI, float muO, C& fresnel) {
        if (c < 0.0f) {
            fresnel = C(0.0f);
            return C(0.0f);
        }
        fresnel = fresnelWeight(p, c);
        return fresnel * single + multipleScattering(p, muI, muO);
    }

private:
    static float schlick(float c, float f0) { return MARVESK::brdf::schlickFresnel(c, f0); }
};

// D(h) G / (4 mu_o) of the isotropic lobe with alpha^2 = alpha2.
template <class Smith>
inline float isotropicSingleScattering(float alpha2, float muO, float muI, float cosThetaH) {
    if (!(muI > 0.0f) || !(cosThetaH >= 0.0f) || !(muO > 0.0f) || !(alpha2 > MARVESK::brdf::kRoughnessEpsilon))
        return 0.0f;
    const float h2 = cosThetaH * cosThetaH;
    float dn = 1.0f;
    if (h2 < 1.0f) {
        const float q = alpha2 / (h2 * alpha2 + (1.0f - h2));
        dn = q * q;
    }
    const float g = Smith::evaluate(muO, muI, alpha2, alpha2);
    return dn * g / alpha2 * 0.25f / muO * MARVESK::brdf::kInvPi;
}

// The same for the anisotropic lobe; directions in the lobe's frame.
template <class Smith, class V>
inline float anisotropicSingleScattering(float alphaX, float alphaY, const V& wo, const V& wi, const V& h) {
    if (!(wi.z > 0.0f) || !(h.z >= 0.0f) || !(wo.z > 0.0f)) return 0.0f;
    const float shape = MARVESK::brdf::anisotropicGGXDistributionShape(h.z, h.x, h.y, alphaX, alphaY);
    if (shape == 0.0f) return 0.0f;
    const float g = MARVESK::brdf::anisotropicSmith<Smith>(wo, wi, alphaX, alphaY);
    return g * shape / (alphaX * alphaY) * 0.25f / wo.z * MARVESK::brdf::kInvPi;
}

template <class V, class C, class F, int FresnelMode, int Revision, class Smith, class Policy>
class IsotropicEPGGXBRDF : public EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>,
                           public OrvBRDFModelT<V, C, F> {
    using Base = EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>;

public:
    using Params = ModelParamsT<V, C, F>;

    C evaluateLobes(const Params* p, const V& wo, const V& wi, const V& h, C& fresnel) const {
        const float c = MARVESK::brdf::dot3(wo, h);
        const float single = isotropicSingleScattering<Smith>(p->alpha * p->alpha, wo.z, wi.z, h.z);
        return Base::combineLobes(p, c, single, wi.z, wo.z, fresnel);
    }

    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        V h = MARVESK::brdf::halfVectorSum(wo, wi);
        MARVESK::brdf::normalizeInPlace(h);
        pdf = MARVESK::brdf::ggxReflectionPdf(p->alpha * p->alpha, MARVESK::brdf::dot3(wo, h),
                                              MARVESK::brdf::clampf(h.z, -1.0f, 1.0f));
        result = evaluateLobes(p, wo, wi, h, fresnel);
    }

    void sample(V& direction, const Params* p, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        pdf = MARVESK::brdf::sampleIsotropicGGX(p->alpha, u[0], u[1], wo, direction);
        V h = MARVESK::brdf::halfVectorSum(wo, direction);
        MARVESK::brdf::normalizeInPlace(h);
        const C value = evaluateLobes(p, wo, direction, h, fresnel);
        weight = pdf > 0.0f ? value * (1.0f / pdf) : C(0.0f);
    }
};

template <class V, class C, class F, int FresnelMode, int Revision, class Smith, class Policy>
class AnisotropicEPGGXBRDF : public EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>,
                             public OrvBRDFModelT<V, C, F> {
    using Base = EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>;

public:
    using Params = ModelParamsT<V, C, F>;

    // wo, wi and h in the lobe's frame.
    C evaluateLobes(const Params* p, const V& wo, const V& wi, const V& h, C& fresnel) const {
        const float c = MARVESK::brdf::dot3(wo, h);
        const float single = anisotropicSingleScattering<Smith>(p->alphaX, p->alphaY, wo, wi, h);
        return Base::combineLobes(p, c, single, wi.z, wo.z, fresnel);
    }

    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        V h = MARVESK::brdf::halfVectorSum(wo, wi);
        MARVESK::brdf::normalizeInPlace(h);
        const MARVESK::brdf::LobeRotation rot(p->anisoRotation);
        const V woL = rot.toLobe(wo);
        const V wiL = rot.toLobe(wi);
        result = evaluateLobes(p, woL, wiL, rot.toLobe(h), fresnel);
        pdf = MARVESK::brdf::anisotropicGGXReflectionPdf(p->alphaX, p->alphaY, woL, wiL);
    }

    void sample(V& direction, const Params* p, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const MARVESK::brdf::LobeRotation rot(p->anisoRotation);
        const V woL = rot.toLobe(wo);
        V wiL;
        pdf = MARVESK::brdf::sampleAnisotropicGGX(p->alphaX, p->alphaY, u[0], u[1], woL, wiL);
        V h = MARVESK::brdf::halfVectorSum(woL, wiL);
        MARVESK::brdf::normalizeInPlace(h);
        const C value = evaluateLobes(p, woL, wiL, h, fresnel);
        weight = pdf > 0.0f ? value * (1.0f / pdf) : C(0.0f);
        direction = rot.fromLobe(wiL);
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
