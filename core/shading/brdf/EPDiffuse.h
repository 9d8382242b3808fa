// Lambertian lobe of EPSvbrdfGGX materials, darkened by the energy that the
// energy-preserving specular layer above it reflects (diffuse albedo scaling).
// Same template arguments as the specular models; the Smith term has no effect here.
#pragma once

#include <algorithm>
#include <cmath>

#include "brdf/EPGGX.h"
#include "brdf/HemisphereSampling.h"
#include "brdf/OrvBRDFModel.h"

namespace plugins {
namespace common {
namespace brdf {

template <class V, class C, class F, int FresnelMode, int Revision, class Smith, class Policy>
class EPGGXDiffuseBRDF : public EPGGXBase<V, C, F, FresnelMode, Revision, Smith, Policy>,
                         public OrvBRDFModelT<V, C, F> {
public:
    using Params = ModelParamsT<V, C, F>;

    // Reflectance handed to the policy: f0, or f0 times the strongest specular channel.
    static float policyF0(const Params* p) {
        if (FresnelMode == 1) {
            const C& sc = p->specularColor;
            return largerOf(sc[0], largerOf(sc[1], sc[2])) * p->f0;
        }
        return p->f0;
    }

    // (1 - w) + w * S: the specular amount w fades the scaling in.
    static float blend(const Params* p, float muI, float muO) {
        const float w = p->specularAmount;
        return (1.0f - w) + w * Policy::diffuseScale(muI, muO, p->alpha, policyF0(p));
    }

    void eval(C& result, const Params* p, const V& wo, const V& wi, C& fresnel, F& pdf) const override {
        pdf = cosineHemispherePdf(wi.z);
        fresnel = C(0.0f);
        result = pdf > 0.0f ? p->diffuseColor * (pdf * blend(p, wi.z, wo.z)) : C(0.0f);
    }

    void sample(V& direction, const Params* p, const F* u, const V& wo, C& fresnel, F& pdf,
                C& weight) const override {
        float density = 0.0f;
        direction = sampleCosineHemisphere<V>(u[0], u[1], density);
        pdf = density;
        fresnel = C(0.0f);
        weight = p->diffuseColor * blend(p, direction.z, wo.z);
    }

    void albedo(C& result, const Params* p, const V& wo, const V& wi) const override {
        result = p->diffuseColor * blend(p, wi.z, wo.z);
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
