// The BRDF model interface every lobe implements.
//
// Conventions shared by all models:
// - directions are unit vectors in the local shading frame (z = normal); wo points to
//   the viewer, wi to the light; both point away from the surface;
// - eval answers f(wo, wi) * cos(wi) per channel and the density, per unit solid angle,
//   with which sample() produces wi;
// - sample answers a direction with weight = value / density (0 where the density is 0).
// Models hold no per-point state, so one object serves every render thread.
#pragma once

#include "brdf/ModelParams.h"

namespace plugins {
namespace common {
namespace brdf {

template <class V, class C, class F>
class OrvBRDFModelT {
public:
    using Vector = V;
    using Color = C;
    using Scalar = F;
    using Params = ModelParamsT<V, C, F>;

    virtual ~OrvBRDFModelT() = default;

    virtual void eval(C& result, const Params* params, const V& wo, const V& wi, C& fresnel, F& pdf) const = 0;

    // u points to at least two uniform numbers in [0, 1).
    virtual void sample(V& direction, const Params* params, const F* u, const V& wo, C& fresnel, F& pdf,
                        C& weight) const = 0;

    // The colour that characterises the lobe; the specular lobes share this one.
    virtual void albedo(C& result, const Params* params, const V& /*wo*/, const V& /*wi*/) const {
        result = params->specularColor;
    }

protected:
    OrvBRDFModelT() = default;
    OrvBRDFModelT(const OrvBRDFModelT&) = default;
    OrvBRDFModelT& operator=(const OrvBRDFModelT&) = default;
};

// A lobe that lies on top of the others and attenuates them.
template <class V, class C, class F>
class OrvSheenBRDFModelT : public OrvBRDFModelT<V, C, F> {
public:
    using Params = typename OrvBRDFModelT<V, C, F>::Params;

    // Factor by which the lobes under the sheen are scaled for this pair of directions.
    virtual F layerAttenuation(const Params* params, const V& wo, const V& wi) const = 0;

    // As eval/sample; `attenuation` is an in/out the caller initialises to 1.
    virtual void evalWithAttenuation(C& result, const Params* params, const V& wo, const V& wi, F& attenuation,
                                     F& pdf) const = 0;
    virtual void sampleWithAttenuation(V& direction, const Params* params, const F* u, const V& wo,
                                       F& attenuation, F& pdf, C& weight) const = 0;
};

}  // namespace brdf
}  // namespace common
}  // namespace plugins
