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

// The Ward lobe shared by both models; the isotropic one passes alphaX = alphaY.
template <class V>
inline WardLobeValue wardValue(float alphaX, float alphaY, float f0, const V& wi, const V& wo) {
    WardLobeValue out;
    if (!(wi.z > 0.0f) || !MARVESK::brdf::hasRoughness(alphaX, alphaY)) return out;
    const V s = MARVESK::brdf::halfVectorSum(wo, wi);
    // The lobe is even in s.z (a view below the horizon can turn it negative); only a
    // half vector in the tangent plane, which has no slope, leaves the lobe empty.
    if (!(std::fabs(s.z) > MARVESK::brdf::kMinCosine)) return out;
    // Slopes over roughness, divided before squaring: alpha^2 of an axis of 1e-25
    // underflows to 0, and a zero slope over it would be 0 / 0.
    const float qx = s.x / s.z / alphaX;
    const float qy = s.y / s.z / alphaY;
    const float e = -(qx * qx + qy * qy);
    const float s2 = MARVESK::brdf::dot3(s, s);
    const float sz2 = s.z * s.z;
    float v = MARVESK::brdf::wardQuotient(std::exp(e) * s2, MARVESK::brdf::kPi * alphaX * alphaY * sz2 * sz2);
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

// Angles of the unit half vector h that the Ward densities take.
struct HalfVectorAngles {
    float cosTheta = 0.0f;
    float sinTheta = 0.0f;
    float tanTheta = 0.0f;
};

template <class V>
inline HalfVectorAngles halfVectorAngles(const V& h) {
    HalfVectorAngles a;
    a.cosTheta = MARVESK::brdf::clampf(h.z, -1.0f, 1.0f);
    a.sinTheta = std::sqrt(std::max(0.0f, 1.0f - a.cosTheta * a.cosTheta));
    // The densities are 0 for a horizontal half vector; keep tan finite there.
    a.tanTheta = std::fabs(a.cosTheta) > MARVESK::brdf::kMinCosine ? a.sinTheta / a.cosTheta : 0.0f;
    return a;
}

// Weight and Fresnel factor of a drawn direction; a rejected one (density 0) carries none.
template <class V, class C, class F, class Params>
inline void finishWardSample(const Params* params, const V& wo, const V& wi, float alphaX, float alphaY, F& pdf,
                             C& fresnel, C& weight) {
    if (pdf > 0.0f) {
        const WardLobeValue lobe = wardValue(alphaX, alphaY, params->f0, wi, wo);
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
        const WardLobeValue lobe = wardValue(alpha, alpha, params->f0, wi, wo);
        V h = MARVESK::brdf::halfVectorSum(wi, wo);
        MARVESK::brdf::normalizeInPlace(h);
        const HalfVectorAngles a = halfVectorAngles(h);
        pdf = MARVESK::brdf::wardReflectionPdf(alpha * alpha, MARVESK::brdf::dot3(wo, h), a.cosTheta, a.tanTheta);
        result = params->specularColor * lobe.value;
        fresnel = C(lobe.fresnel);
    }

    // u0 picks the polar angle, u1 the azimuth.
    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const float alpha = params->alpha;
        const float alpha2 = alpha * alpha;
        const float t = std::sqrt(-std::log(std::max(1e-8f, u[0])) * alpha2);
        const float theta = std::atan(t);
        const float cosTheta = std::max(0.0f, std::cos(theta));
        const float phi = MARVESK::brdf::kTwoPi * u[1];
        float k = 0.0f;
        direction = MARVESK::brdf::reflectAboutSampledHalfVector(std::cos(phi), std::sin(phi), cosTheta,
                                                                 std::sin(theta), wo, k);
        pdf = direction.z > 0.0f ? MARVESK::brdf::wardReflectionPdf(alpha2, k, cosTheta, t) : 0.0f;
        finishWardSample(params, wo, direction, alpha, alpha, pdf, fresnel, weight);
    }

};

template <class V, class C, class F>
class OrvAnisotropicWardBRDF : public WardBase<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;

    void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        const V woL = rot.toLobe(wo);
        const V wiL = rot.toLobe(wi);
        const WardLobeValue lobe = wardValue(params->alphaX, params->alphaY, params->f0, wiL, woL);
        V h = MARVESK::brdf::halfVectorSum(wiL, woL);
        MARVESK::brdf::normalizeInPlace(h);
        const HalfVectorAngles a = halfVectorAngles(h);
        const float phiH = std::atan2(h.y, h.x);
        pdf = MARVESK::brdf::anisotropicWardReflectionPdf(params->alphaX, params->alphaY,
                                                          MARVESK::brdf::dot3(woL, h), a.cosTheta, a.tanTheta,
                                                          std::cos(phiH), std::sin(phiH));
        result = params->specularColor * lobe.value;
        fresnel = C(lobe.fresnel);
    }

    // u0 picks the azimuth, u1 the polar angle.
    void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        const MARVESK::brdf::LobeRotation rot(params->anisoRotation);
        const V woL = rot.toLobe(wo);
        V wiL;
        pdf = MARVESK::brdf::sampleAnisotropicWard(params->alphaX, params->alphaY, u[0], u[1], woL, wiL);
        finishWardSample(params, woL, wiL, params->alphaX, params->alphaY, pdf, fresnel, weight);
        direction = rot.fromLobe(wiL);
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins

extern template class plugins::common::brdf::WardBase<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::OrvIsotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
extern template class plugins::common::brdf::OrvAnisotropicWardBRDF<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
