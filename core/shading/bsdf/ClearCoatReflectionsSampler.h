// Glossy reflection off the clear coat, one traced ray per sample, driven by the renderer's
// sampling driver: a coat microfacet normal is drawn, the view reflected about it, and the
// child ray traced; the coat tint (which carries the coverage) and the lobe weight scale it.
#pragma once

#include <vray/sampler.h>
#include <vray/simd.h>

#include "bsdf/BSDFParams.h"
#include "bsdf/ChildRay.h"
#include "bsdf/CoatLobe.h"
#include "bsdf/ElementResults.h"
#include "bsdf/OrvBSDFBase.h"

namespace VUtils {

class VRayContext;

class ClearCoatReflectionsSampler : public AdaptiveColorSampler {
public:
    ClearCoatReflectionsSampler(const VRayContext& rc, OrvBSDFBase* bsdf, const simd::Color3f* coatColor,
                                float coatIndex)
        : bsdf(bsdf),
          coatIndex(coatIndex),
          tint(*coatColor),
          elementResults(lightingAllocatorOf(rc)),
          params_(bsdf->params()),
          viewAboveSpawnNormal_(simd::dot(-rc.ray.dir, bsdf->spawnNormal) > 0.0f),
          rough_(!coatIsSmooth(*params_, params_->coatRoughness)),
          roughLobe_(coatLobeTakesLight(*params_)) {
        fixedValue0 = -1.0f;
        fixedValue1 = -1.0f;
        // Only a rough coat's lobe is evaluated in the coat's frame; a mirror's is the same in
        // every frame.
        if (rough_) coatView_ = coatLocalView(*bsdf, rc);
    }
    ~ClearCoatReflectionsSampler() override = default;

    void sample(simd::Color3f& result, const VRayContext& rc, VRayContext& child, float u0) override;
    void scaleResults(float factor) override;

    OrvBSDFBase* bsdf;
    float coatIndex;
    simd::Color3f tint;
    simd::Color3f filterSum;   // sum of coat Fresnel x tint
    simd::Color3f colorSum;    // sum of tint
    ElementResults elementResults;

private:
    // What every sample of the shading point reads: the BSDF's parameter block, the view in the
    // coat frame (found for a rough coat only), whether the view lies above the spawn normal,
    // whether the coat is rough (coatIsSmooth false) and whether its lobe takes light
    // (coatLobeTakesLight).
    const BSDFParams* params_;
    simd::Vector3f coatView_;
    bool viewAboveSpawnNormal_;
    bool rough_;
    bool roughLobe_;
};

}  // namespace VUtils
