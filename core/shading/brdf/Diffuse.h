// Lambertian lobe under the Ward and GGX specular lobes.
#pragma once

#include <vray/simd.h>

#include "brdf/HemisphereSampling.h"
#include "brdf/OrvBRDFModel.h"

namespace plugins {
namespace common {
namespace brdf {

// Lambertian lobe whose eval returns diffuseColor times the density of the directions sample
// draws. That makes value / pdf equal to diffuseColor, which is the weight sample reports without
// calling eval.
template <class V, class C, class F>
class OrvDiffuseBRDFT final : public OrvBRDFModelT<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;

    // The BRDF times the light cosine equals the colour times this density, so one call to the
    // density gives both pdf and result.
    void eval(C& result, const Params* params, const V& /*wo*/, const V& wi, C& fresnel, F& pdf) const override {
        pdf = cosineHemispherePdf(wi.z);
        fresnel = C(0.0f);
        result = params->diffuseColor * pdf;
    }

    void sample(V& direction, const Params* params, const F* u, const V& /*wo*/, C& fresnel, F& pdf,
                C& weight) const override {
        // The draw writes its own density into pdf, so pdf matches what eval reports for the same
        // direction.
        direction = sampleCosineHemisphere<V>(u[0], u[1], pdf);
        fresnel = C(0.0f);
        // This is eval's value divided by pdf, in which the density cancels.
        weight = params->diffuseColor;
    }

    void albedo(C& result, const Params* params, const V& /*wo*/, const V& /*wi*/) const override {
        result = params->diffuseColor;
    }
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins

extern template class plugins::common::brdf::OrvDiffuseBRDFT<VUtils::simd::Vector3f, VUtils::simd::Color3f, float>;
