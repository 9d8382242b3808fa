// Sampling driver and the sampler objects it drives: the driver calls a sampler once per sample
// with a stratified first random number and averages the answers.
#pragma once

#include <vray/simd.h>

namespace VUtils {

class VRayContext;

class AdaptiveColorSampler {
public:
    virtual ~AdaptiveColorSampler() = default;
    // One sample: rc is the shading context, child the prepared child ray, u0 in [0, 1).
    virtual void sample(simd::Color3f& result, const VRayContext& rc, VRayContext& child, float u0) = 0;
    // The driver scales accumulated side results by this factor after the last sample.
    virtual void scaleResults(float) {}

    // When not negative: the first replaces the driver's u0 of every sample; the second is for
    // the sampler to use in place of its own second random number.
    float fixedValue0 = -1.0f;
    float fixedValue1 = -1.0f;
};

class SamplingDriver {
public:
    virtual ~SamplingDriver() = default;
    // Runs max(numSamples, 1) samples, each with its own random stream for the child, and answers
    // factor times their mean; calls sampler.scaleResults(factor / count) once at the end.
    virtual simd::Color3f sampleColor(AdaptiveColorSampler& sampler, const VRayContext& rc, VRayContext& child,
                                      int numSamples, int sampleId, float factor) = 0;
    // A random number of rc's current sample for the given dimension (0 is the driver's own u0).
    virtual float getRandom(const VRayContext& rc, int dimension) = 0;
};

} // namespace VUtils
