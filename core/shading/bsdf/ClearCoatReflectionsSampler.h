// Glossy reflection off the clear coat, one traced ray per sample, driven by the renderer's
// sampling driver: a coat microfacet normal is drawn, the view reflected about it, and the
// child ray traced; the coat tint (which carries the coverage) and the lobe weight scale it.
#pragma once

#include <vray/sampler.h>
#include <vray/simd.h>

#include "bsdf/ElementResults.h"

namespace VUtils {

class OrvBSDFBase;
class VRayContext;
struct BSDFParams;

class ClearCoatReflectionsSampler : public AdaptiveColorSampler {
public:
    ClearCoatReflectionsSampler(const VRayContext& rc, OrvBSDFBase* bsdf, const simd::Color3f* coatColor,
                                float coatIndex);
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
    // coat frame (found for a rough coat only), and whether the view lies above the spawn normal.
    const BSDFParams* params_;
    simd::Vector3f coatView_;
    bool viewAboveSpawnNormal_;
};

}  // namespace VUtils
