#include <vrayhost/driver.h>

#include <algorithm>

namespace vrayhost {

using VUtils::simd::Color3f;

Color3f SamplingDriverImpl::sampleColor(VUtils::AdaptiveColorSampler& sampler, const VUtils::VRayContext& rc,
                                        VUtils::VRayContext& child, int numSamples, int sampleId, float factor) {
    (void)rc;
    const int n = std::max(numSamples, 1);
    const VUtils::RandomState base = child.rng;
    Color3f sum(0.0f);
    for (int i = 0; i < n; ++i) {
        // Each sample has its own stream, a function of the child's stream, the id and the index.
        child.rng = base.child(VUtils::hashCombine(uint64_t(uint32_t(sampleId)), uint64_t(i)));
        // A sampler that sets no probability leaves a ray not drawn from a density.
        child.ray.rayProbability = VUtils::kDeltaRayProbability;
        float u0 = sampler.fixedValue0 >= 0.0f ? sampler.fixedValue0 : (float(i) + child.rng.valueAt(0)) / float(n);
        u0 = std::min(u0, 0.99999994f);
        Color3f r(0.0f);
        sampler.sample(r, rc, child, u0);
        sum += r;
    }
    child.rng = base;
    const float scale = factor / float(n);
    sampler.scaleResults(scale);
    return sum * scale;
}

float SamplingDriverImpl::getRandom(const VUtils::VRayContext& rc, int dimension) { return rc.rng.valueAt(dimension); }

} // namespace vrayhost
