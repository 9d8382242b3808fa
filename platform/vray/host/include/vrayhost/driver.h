// The host's sampling driver: stratified first dimension, per-sample random streams derived from
// the shading context's stream, plain averaging.
#pragma once

#include <vray/context.h>
#include <vray/sampler.h>

namespace vrayhost {

class SamplingDriverImpl : public VUtils::SamplingDriver {
public:
    VUtils::simd::Color3f sampleColor(VUtils::AdaptiveColorSampler& sampler, const VUtils::VRayContext& rc,
                                      VUtils::VRayContext& child, int numSamples, int sampleId,
                                      float factor) override;
    float getRandom(const VUtils::VRayContext& rc, int dimension) override;
};

} // namespace vrayhost
