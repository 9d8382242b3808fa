// GGX specular lobes (isotropic and anisotropic) of SvbrdfGGX materials: single
// scattering with the separable Smith term and Schlick's Fresnel term on f0.
//
// sample() draws a half vector, reflects wo about it and then reports the value and
// density of the returned direction exactly as eval() does, so eval = weight * density
// holds for every drawn direction, down to the smoothest lobe the guard admits.
#pragma once

#include "brdf/LocalFrame.h"
#include "brdf/MicrofacetFunctions.h"
#include "brdf/OrvBRDFModel.h"

namespace plugins {
namespace common {
namespace brdf {

template <class V, class C, class F>
class GGXBase : public OrvBRDFModelT<V, C, F> {};

// Outputs of a drawn direction: one at or below the horizon, or without density, is
// rejected with density 0 and no weight.
template <class V, class C, class F, class Params>
inline void finishGGXSample(const Params* params, const V& wi, float value, float fresnelFactor, float density,
                            C& fresnel, F& pdf, C& weight) {
    if (!(wi.z > 0.0f) || !(density > 0.0f)) {
        pdf = 0.0f;
        weight = C(0.0f);
        fresnel = C(0.0f);
        return;
    }
    pdf = density;
    weight = params->specularColor * (value / density);
    fresnel = C(fresnelFactor);
}

template <class V, class C, class F>
class IsotropicGGXBRDF : public GGXBase<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;
    using Smith = MARVESK::brdf::GeometrySmithGGX<float>;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        float value = 0.0f, fr = 0.0f;
        pdf = evaluate(params, wo, wi, value, fr);
        result = params->specularColor * value;
        fresnel = C(fr);
    }

    // u0 picks the polar angle, u1 the azimuth.
    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const float alpha = params->alpha;
        if (!MARVESK::brdf::hasRoughness(alpha, alpha)) {
            direction = V(-wo.x, -wo.y, wo.z);
            finishGGXSample(params, direction, 0.0f, 0.0f, 0.0f, fresnel, pdf, weight);
            return;
        }
        direction = MARVESK::brdf::reflectAboutUnitHalfVector(
            MARVESK::brdf::sampleGGXHalfVector<V>(alpha, alpha, u[0], u[1]), wo);
        float value = 0.0f, fr = 0.0f;
        const float density = evaluate(params, wo, direction, value, fr);
        finishGGXSample(params, direction, value, fr, density, fresnel, pdf, weight);
    }

private:
    // f cos(wi) of the white lobe with its Fresnel factor; answers the density.
    static float evaluate(const Params* params, const V& wo, const V& wi, float& value, float& fresnel) {
        const MARVESK::brdf::GGXLobe lobe =
            MARVESK::brdf::isotropicGGXLobe<Smith>(params->alpha, wo, wi, MARVESK::brdf::halfVectorOf(wo, wi));
        fresnel = MARVESK::brdf::schlickFresnel(lobe.cosThetaD, params->f0);
        value = lobe.value * fresnel;
        return lobe.density;
    }
};

template <class V, class C, class F>
class AnisotropicGGXBRDF : public GGXBase<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;
    using Smith = MARVESK::brdf::GeometrySmithGGX<float>;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        float value = 0.0f, fr = 0.0f;
        pdf = evaluate(params, rot, wo, wi, value, fr);
        result = params->specularColor * value;
        fresnel = C(fr);
    }

    // u0 picks the azimuth, u1 the polar angle, in the lobe's frame. Flattened: the drawing and
    // the lobe's terms inline into the one call the BSDF makes.
    __attribute__((flatten)) void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel,
                                         F& pdf, C& weight) const override {
        const float ax = params->alphaX, ay = params->alphaY;
        if (!MARVESK::brdf::hasRoughness(ax, ay)) {
            direction = V(-wo.x, -wo.y, wo.z);
            finishGGXSample(params, direction, 0.0f, 0.0f, 0.0f, fresnel, pdf, weight);
            return;
        }
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        const V drawn = MARVESK::brdf::sampleGGXHalfVector<V>(ax, ay, u[1], u[0]);
        const V h = rot.turns ? rot.fromLobe(drawn) : drawn;
        direction = MARVESK::brdf::reflectAboutUnitHalfVector(h, wo);
        float value = 0.0f, fr = 0.0f;
        const float density = evaluate(params, rot, wo, direction, value, fr);
        finishGGXSample(params, direction, value, fr, density, fresnel, pdf, weight);
    }

private:
    // The half vector is formed in the shading frame and then turned: near the mirror
    // direction its tangential part is small, and turning it keeps its precision, where
    // turning wo and wi first would round each of them to the same absolute error. Without a
    // rotation the shading frame is the lobe's.
    static float evaluate(const Params* params, const MARVESK::brdf::LobeRotation& rot, const V& wo, const V& wi,
                          float& value, float& fresnel) {
        MARVESK::brdf::HalfVector<V> hv = MARVESK::brdf::halfVectorOf(wo, wi);
        MARVESK::brdf::GGXLobe lobe;
        if (rot.turns) {
            hv.s = rot.toLobe(hv.s);
            lobe = MARVESK::brdf::anisotropicGGXLobe<Smith>(params->alphaX, params->alphaY, rot.toLobe(wo),
                                                            rot.toLobe(wi), hv);
        } else {
            lobe = MARVESK::brdf::anisotropicGGXLobe<Smith>(params->alphaX, params->alphaY, wo, wi, hv);
        }
        fresnel = MARVESK::brdf::schlickFresnel(lobe.cosThetaD, params->f0);
        value = lobe.value * fresnel;
        return lobe.density;
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
