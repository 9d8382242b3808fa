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
#include "math/ScalarMath.h"

namespace plugins {
namespace common {
namespace brdf {

// Fresnel mode 0 divides by f0; below this the normalisation would grow without bound,
// so f0 is taken as this value there (the weight at normal incidence stays exact).
constexpr float kMinNormalisedF0 = 1e-3f;

using VUtils::largerOf;

// What the energy-preserving templates share: the Fresnel weight and the
// multiple-scattering part. Revision 1 is the only one built.
template <class V, class C, class F, int FresnelMode, int Revision, class Smith, class Policy>
class EPGGXBase {
    static_assert(FresnelMode == 0 || FresnelMode == 1, "Fresnel mode is 0 or 1");
    static_assert(Revision == 1, "only revision 1 of the energy-preserving models exists");

public:
    using Params = ModelParamsT<V, C, F>;

    // Per-channel Fresnel weight for cosThetaD = wo . h, specular amount included.
    static C fresnelWeight(const Params* p, float cosThetaD) {
        const C& sc = p->specularColor;
        if (FresnelMode == 1) {
            const float f0 = p->f0;
            return C(schlick(cosThetaD, f0 * sc[0]), schlick(cosThetaD, f0 * sc[1]), schlick(cosThetaD, f0 * sc[2])) *
                   p->specularAmount;
        }
        const float f0 = largerOf(p->f0, kMinNormalisedF0);
        return sc * (schlick(cosThetaD, f0) / f0 * p->specularAmount);
    }

    // Multiple-scattering part, already multiplied by the light cosine (none below the
    // horizon, where the lobe reflects nothing). The policy's albedos are looked up once;
    // only the Fresnel factor differs between channels.
    static C multipleScattering(const Params* p, float cosThetaI, float cosThetaO) {
        const MARVESK::brdf::SingleScatteringLoss loss = Policy::singleScatteringLoss(cosThetaI, cosThetaO, p->alpha);
        const float shape = MARVESK::brdf::multipleScatteringShape(loss) * std::max(0.0f, cosThetaI);
        if (!(shape > 0.0f)) return C(0.0f);
        const C& sc = p->specularColor;
        const float w = p->specularAmount;
        if (FresnelMode == 1) {
            const float f0 = p->f0;
            return C(MARVESK::brdf::multipleScatteringFresnel(loss.average, f0 * sc[0], w),
                     MARVESK::brdf::multipleScatteringFresnel(loss.average, f0 * sc[1], w),
                     MARVESK::brdf::multipleScatteringFresnel(loss.average, f0 * sc[2], w)) *
                   shape;
        }
        return sc * (MARVESK::brdf::multipleScatteringFresnel(loss.average, p->f0, w) * shape);
    }

    // Both parts together: the single-scattering lobe times the Fresnel weight, plus the
    // multiple-scattering part; nothing where the half vector faces away from wo.
    static C combineLobes(const Params* p, const MARVESK::brdf::GGXLobe& lobe, float cosThetaI, float cosThetaO,
                          C& fresnel) {
        if (lobe.cosThetaD < 0.0f) {
            fresnel = C(0.0f);
            return C(0.0f);
        }
        fresnel = fresnelWeight(p, lobe.cosThetaD);
        return fresnel * lobe.value + multipleScattering(p, cosThetaI, cosThetaO);
    }

    // Outputs of a drawn direction: weight = value / density; one at or below the horizon,
    // or without density, is rejected.
    static void finishSample(const V& wi, const C& value, float density, F& pdf, C& weight) {
        if (!(wi.z > 0.0f) || !(density > 0.0f)) {
            pdf = 0.0f;
            weight = C(0.0f);
            return;
        }
        pdf = density;
        weight = value * (1.0f / density);
    }

    // A lobe too smooth for the guard draws nothing.
    static void rejectSample(const V& wo, V& wi, C& fresnel, F& pdf, C& weight) {
        wi = V(-wo.x, -wo.y, wo.z);
        fresnel = C(0.0f);
        pdf = 0.0f;
        weight = C(0.0f);
    }

private:
    static float schlick(float cosThetaD, float f0) { return MARVESK::brdf::schlickFresnel(cosThetaD, f0); }
};

template <class V, class C, class F, int FresnelMode, int Revision, class Smith, class Policy>
class IsotropicEPGGXBRDF : public EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>,
                           public OrvBRDFModelT<V, C, F> {
    using Base = EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>;

public:
    using Params = ModelParamsT<V, C, F>;

    // h is the unit half vector of wo and wi.
    C evaluateLobes(const Params* p, const V& wo, const V& wi, const V& h, C& fresnel) const {
        return Base::combineLobes(
            p, MARVESK::brdf::isotropicGGXLobe<Smith>(p->alpha, wo, wi, MARVESK::brdf::unitHalfVectorOf(h, wo)), wi.z,
            wo.z, fresnel);
    }

    __attribute__((flatten)) void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel,
                                       F& pdf) const override {
        result = evaluate(p, wo, wi, fresnel, pdf);
    }

    // u0 picks the polar angle, u1 the azimuth. Flattened as the anisotropic lobe's sample is.
    __attribute__((flatten)) void sample(V& direction, const Params* p, const F* u, const V& wo, C& fresnel, F& pdf,
                                         C& weight) const override {
        const float alpha = p->alpha;
        if (!MARVESK::brdf::hasRoughness(alpha, alpha)) {
            Base::rejectSample(wo, direction, fresnel, pdf, weight);
            return;
        }
        direction = MARVESK::brdf::reflectAboutUnitHalfVector(
            MARVESK::brdf::sampleGGXHalfVector<V>(alpha, alpha, u[0], u[1]), wo);
        float density = 0.0f;
        const C value = evaluate(p, wo, direction, fresnel, density);
        Base::finishSample(direction, value, density, pdf, weight);
    }

private:
    __attribute__((flatten)) static C evaluate(const Params* p, const V& wo, const V& wi, C& fresnel, F& pdf) {
        const MARVESK::brdf::GGXLobe lobe =
            MARVESK::brdf::isotropicGGXLobe<Smith>(p->alpha, wo, wi, MARVESK::brdf::halfVectorOf(wo, wi));
        pdf = lobe.density;
        return Base::combineLobes(p, lobe, wi.z, wo.z, fresnel);
    }
};

template <class V, class C, class F, int FresnelMode, int Revision, class Smith, class Policy>
class AnisotropicEPGGXBRDF : public EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>,
                             public OrvBRDFModelT<V, C, F> {
    using Base = EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>;

public:
    using Params = ModelParamsT<V, C, F>;

    // wo, wi and their unit half vector h in the lobe's frame.
    C evaluateLobes(const Params* p, const V& wo, const V& wi, const V& h, C& fresnel) const {
        return Base::combineLobes(p,
                                  MARVESK::brdf::anisotropicGGXLobe<Smith>(p->alphaX, p->alphaY, wo, wi,
                                                                           MARVESK::brdf::unitHalfVectorOf(h, wo)),
                                  wi.z, wo.z, fresnel);
    }

    // Flattened: the lobe's terms inline here, as in sample, rather than behind a second call.
    __attribute__((flatten)) void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel,
                                       F& pdf) const override {
        result = evaluate(p, MARVESK::brdf::LobeRotation(p->anisoRotation), wo, wi, fresnel, pdf);
    }

    // u0 picks the azimuth, u1 the polar angle, in the lobe's frame. Flattened, as evaluate is:
    // the drawing and the lobe's terms inline into the one call the BSDF makes.
    __attribute__((flatten)) void sample(V& direction, const Params* p, const F* u, const V& wo, C& fresnel, F& pdf,
                                         C& weight) const override {
        if (!MARVESK::brdf::hasRoughness(p->alphaX, p->alphaY)) {
            Base::rejectSample(wo, direction, fresnel, pdf, weight);
            return;
        }
        const MARVESK::brdf::LobeRotation rot(p->anisoRotation);
        const V drawn = MARVESK::brdf::sampleGGXHalfVector<V>(p->alphaX, p->alphaY, u[1], u[0]);
        const V h = rot.turns ? rot.fromLobe(drawn) : drawn;
        direction = MARVESK::brdf::reflectAboutUnitHalfVector(h, wo);
        float density = 0.0f;
        const C value = evaluate(p, rot, wo, direction, fresnel, density);
        Base::finishSample(direction, value, density, pdf, weight);
    }

private:
    // The half vector is formed in the shading frame and then turned into the lobe's, which
    // keeps the precision of its small tangential part near the mirror direction. Without a
    // rotation the shading frame is the lobe's. The turn leaves the cosines as they are.
    // Flattened: the distribution, Smith and albedo terms inline here rather than being
    // called, which the compiler would not choose for terms shared with other lobes.
    __attribute__((flatten)) static C evaluate(const Params* p, const MARVESK::brdf::LobeRotation& rot, const V& wo,
                                               const V& wi, C& fresnel, F& pdf) {
        MARVESK::brdf::HalfVector<V> hv = MARVESK::brdf::halfVectorOf(wo, wi);
        MARVESK::brdf::GGXLobe lobe;
        if (rot.turns) {
            hv.s = rot.toLobe(hv.s);
            lobe = MARVESK::brdf::anisotropicGGXLobe<Smith>(p->alphaX, p->alphaY, rot.toLobe(wo), rot.toLobe(wi), hv);
        } else {
            lobe = MARVESK::brdf::anisotropicGGXLobe<Smith>(p->alphaX, p->alphaY, wo, wi, hv);
        }
        pdf = lobe.density;
        return Base::combineLobes(p, lobe, wi.z, wo.z, fresnel);
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
